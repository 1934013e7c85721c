// The operator console: lines that act on the simulator as the tracker's operator would. Its
// commands are one table (name, arguments, help, action), from which the console reads a line,
// the manual page and the README describe it, and which an operator page can offer as well.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tracker_sim.h"

namespace ocutrax_sim {

struct ConsoleCommand {
    std::string_view name;       // the line's first word
    std::string_view arguments;  // as the help shows them ("N", "on|off"); empty: none
    std::string_view help;
    std::size_t min_arguments = 0;
    std::size_t max_arguments = 0;
    // Acts on the simulator and says what it did, in one line.
    std::string (*run)(Simulator& simulator, const std::vector<std::string>& arguments);
};

std::span<const ConsoleCommand> console_commands();

// One line typed at the console: acts on the simulator and says what it did.
std::string console_line(Simulator& simulator, const std::string& line);

// The OPERATOR CONSOLE section's lines, and the README's console table (Markdown).
std::string console_manual();
std::string console_markdown();

}  // namespace ocutrax_sim
