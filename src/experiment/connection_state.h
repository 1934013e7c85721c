// What the connection routines know about the tracker they opened: whether the link system is
// theirs to close, the tracker's version text and whether it is a second-generation tracker. The
// camera display reads these and refreshes them from the link when it needs the current tracker.
#pragma once

#include <cstddef>
#include <string>

namespace ocutrax::experiment {

// Room for the version text, its NUL included, as the link keeps it.
constexpr size_t version_text_size = 40;
// What the connection routines report as the tracker in dummy mode.
constexpr const char* dummy_version_text = "OCUTRAX II 0.0";

// open_ocutrax_connection opened the link system and close_ocutrax_connection has not closed it.
bool connection_opened();
void set_connection_opened(bool opened);

// The tracker's version text as last read (at most 39 characters).
std::string connection_version_text();
void set_connection_version_text(const std::string& text);

// The tracker is a second-generation one, or the library runs without a tracker.
bool connection_tracker_is_v2();
void set_connection_tracker_is_v2(bool is_v2);

// The text and the generation for dummy mode, or for a link opened without a connection.
void set_dummy_tracker();
// Reads the version text and generation from the link: the text is empty and the tracker not
// second-generation when the library has never connected.
void refresh_tracker_version();

}  // namespace ocutrax::experiment
