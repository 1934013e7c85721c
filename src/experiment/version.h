// The library's own version text, as ocutrax_dll_version reports it.
#pragma once

namespace ocutrax::experiment {

constexpr char library_version_text[] = "Version 2.10";

// Copies the text with its NUL (13 bytes) into the buffer, when one is given.
void copy_library_version(char* buffer);

}  // namespace ocutrax::experiment
