// The program's manual page (--help), put together from the option table, the sections the
// features write about themselves, the commands and read variables they registered, and the
// console's table.
#pragma once

#include <string>

namespace ocutrax_sim {

std::string manual_page();

// The README's generated tables, each between its markers: what --help-markdown prints.
std::string readme_tables();

}  // namespace ocutrax_sim
