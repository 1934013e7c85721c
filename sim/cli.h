// The program's command line, its manual page and its operator console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tracker_sim.h"

namespace ocutrax_sim {

struct CommandLine {
    Options options;
    std::string log_path;  // empty: no log; "-": standard error
    std::uint32_t reply_delay_ms = 0;
    bool help = false;
    std::string error;  // non-empty: the arguments are wrong, and this says how
};

CommandLine parse_command_line(const std::vector<std::string>& arguments);

std::string manual_page();

// One line typed at the operator console: acts on the simulator and says what it did.
std::string console_line(Simulator& simulator, const std::string& line);

}  // namespace ocutrax_sim
