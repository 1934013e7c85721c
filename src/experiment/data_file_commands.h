// The tracker's data file, opened and closed by command around an experiment. The file's name
// travels inside the command between single quotes, so a name that could end the quotes or break
// the line is refused before anything is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ocutrax/ocutrax.h"

namespace ocutrax::experiment {

// The longest name the command takes: its text, "open_data_file '" + name + "'", fits the
// 100 bytes the tracker reads it into.
constexpr std::size_t max_data_file_name = OCUTRAX_MAX_DATA_FILE_NAME;
// How long the file commands wait for the tracker's answer.
constexpr uint32_t file_command_timeout_ms = 10000;

// The command that opens the file, or nothing when the name is missing, too long, or holds a
// quote (' or ") or a control character.
std::optional<std::string> open_data_file_command(const char* name);

// The result of the timed command (0 done, 1000 no answer within 10 s, the tracker's negated
// code), or OCUTRAX_FILE_NAME_REFUSED, with nothing sent, for a name the command cannot carry.
int16_t open_tracker_data_file(const char* name);
int16_t close_tracker_data_file();

}  // namespace ocutrax::experiment
