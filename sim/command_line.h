// The program's command line. Every option is written once, in the option table: the parser,
// the manual page's OPTIONS and the README's option table are all made from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tracker_sim.h"

namespace ocutrax_sim {

// The program's data directory unless --data-dir names another: a folder of the directory it
// is started in.
inline constexpr const char* default_data_dir = "ocutrax-sim-data";

struct CommandLine {
    Options options;
    std::string log_path;  // empty: no log; "-": standard error
    std::uint32_t reply_delay_ms = 0;
    // --http: serve the operator page there (a port of 0: any free one).
    bool http = false;
    std::string http_address = "127.0.0.1";
    std::uint16_t http_port = 0;
    bool help = false;
    bool help_markdown = false;
    bool version = false;
    std::string error;  // non-empty: the arguments are wrong, and this says how
};

struct OptionSpec {
    std::string_view name;          // "--port"
    std::string_view also;          // another spelling ("-h"), or empty
    std::string_view value;         // what follows it ("N"); empty for a switch
    std::string_view default_text;  // empty: none worth showing
    std::string_view help;          // what it does
    // Takes the value (empty for a switch) into the command line; returns what is wrong with
    // it, to follow the option's name ("needs a whole number from 0 to 65535, not \"x\""), or
    // an empty text.
    std::string (*apply)(const std::string& value, CommandLine& out);
};

std::span<const OptionSpec> option_table();

CommandLine parse_command_line(const std::vector<std::string>& arguments);

// The OPTIONS section's lines, and the README's option table (Markdown, between its markers).
std::string options_manual();
std::string options_markdown();

}  // namespace ocutrax_sim
