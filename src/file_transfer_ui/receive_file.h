// Copying the tracker's data file to this computer with one call: the tracker goes offline, the
// transfer starts, the local file is chosen (the caller's name, a directory of the caller's with
// the tracker's name for the file, or the operator's choice in the save-as dialog), a progress
// dialog with Cancel is shown while the blocks are fetched and written, and every failure is
// reported in the error box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ocutrax::file_transfer_ui {

// The room of the names the copy works with, each with its NUL.
constexpr size_t tracker_base_name_size = 52;
constexpr size_t local_name_size = 136;

// The results beyond a byte count (n >= 0).
constexpr int32_t receive_not_possible = -1;    // not connected, or the break state
constexpr int32_t receive_write_failed = -4;    // the local file could not be written
constexpr int32_t receive_name_refused = -114;  // the local file's name cannot be used
constexpr int32_t receive_cancelled = 0x7FFF;   // the operator cancelled

// Whether a tracker's base name can name a file in a local directory: it cannot when it is
// empty, "." or "..", which would name the directory itself or the one above it.
bool names_a_file(const std::string& base_name);

// The local name for the copy from the caller's text (not empty): the text itself, or with the
// directory flag the text as a directory (a '/' added when it lacks one) with the tracker's base
// name in it. Nothing when the name, or its file's part, does not fit its room, or when the
// tracker's name is needed and cannot name a file.
std::optional<std::string> local_name_for(const std::string& local_text, bool is_directory,
                                          const std::string& base_name);

int32_t receive_data_file(const char* tracker_name, const char* local_text, bool is_directory);

}  // namespace ocutrax::file_transfer_ui
