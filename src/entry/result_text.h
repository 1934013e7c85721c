// Short English texts for the result codes of the library's calls, for experiment programs that
// report a failure to a person (ocutrax_result_text) and for the library's own notices. The
// table names no other part of the library, so any layer may use it.
#pragma once

#include <cstdint>

namespace ocutrax {

// The text for a code: never null, static, safe from any thread.
const char* result_text(std::int32_t code) noexcept;

}  // namespace ocutrax
