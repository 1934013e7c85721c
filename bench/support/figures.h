// The figures the latency benchmarks print: the median and the 99th percentile of a run.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace ocutrax_bench {

struct Figures {
    double median_us = 0;
    double p99_us = 0;
};

// Of a non-empty run of measurements in microseconds.
inline Figures figures(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2],
            samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]};
}

// The figures of a step run rounds times, each timed on its own.
template <typename Step>
Figures timed(int rounds, Step step) {
    std::vector<double> us;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step();
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return figures(us);
}

}  // namespace ocutrax_bench
