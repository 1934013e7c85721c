#include "experiment/data_file_commands.h"

#include <cstring>
#include <string_view>

#include "ocutrax/ocutrax.h"
#include "tracker/commands.h"

namespace ocutrax::experiment {

namespace {

// A character that would change what the command says: a quote ends the name early (the
// tracker takes either kind), a control character breaks the line or hides in it.
bool changes_the_command(char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '\'' || c == '"' || u < 0x20 || u == 0x7F;
}

}  // namespace

std::optional<std::string> open_data_file_command(const char* name) {
    if (name == nullptr) {
        return std::nullopt;
    }
    const std::string_view n(name, strnlen(name, max_data_file_name + 1));
    if (n.size() > max_data_file_name) {
        return std::nullopt;
    }
    for (const char c : n) {
        if (changes_the_command(c)) {
            return std::nullopt;
        }
    }
    return "open_data_file '" + std::string(n) + "'";
}

int16_t open_tracker_data_file(const char* name) {
    const std::optional<std::string> command = open_data_file_command(name);
    if (!command) {
        return OCUTRAX_FILE_NAME_REFUSED;
    }
    return tracker::timed_command(file_command_timeout_ms, command->c_str());
}

int16_t close_tracker_data_file() {
    return tracker::timed_command(file_command_timeout_ms, "close_data_file");
}

}  // namespace ocutrax::experiment
