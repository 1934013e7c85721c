// The library's own version text, as ocutrax_dll_version reports it.
#pragma once

namespace ocutrax::experiment {

constexpr char library_version_text[] = "Version 2.10";

}  // namespace ocutrax::experiment
