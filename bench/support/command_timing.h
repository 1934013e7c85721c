// The command round trip as the benchmarks time it: eyecmd_printf against a connected tracker,
// switching the heuristic filter on and off, a tenth more rounds first to warm up.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ocutrax/ocutrax.h"

namespace ocutrax_bench {

inline double micros_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

// Appends the round trips in microseconds; false (with a message) when a command fails.
inline bool time_commands(int rounds, std::vector<double>* out) {
    for (int i = 0; i < rounds + rounds / 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int16_t r = eyecmd_printf("heuristic_filter = %s", (i & 1) != 0 ? "ON" : "OFF");
        const double us = micros_since(start);
        if (r != 0) {
            std::fprintf(stderr, "command failed: %d\n", r);
            return false;
        }
        if (i >= rounds / 10) {
            out->push_back(us);
        }
    }
    return true;
}

}  // namespace ocutrax_bench
