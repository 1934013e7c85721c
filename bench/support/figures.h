// The figures the latency benchmarks print: the median and the 99th percentile of a run.
#pragma once

#include <algorithm>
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

}  // namespace ocutrax_bench
