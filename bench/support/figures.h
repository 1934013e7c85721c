// The figures the latency benchmarks print: the median and the 99th percentile of a run, set
// against the same figures of a plain exchange (the floor) measured in the same run, and the
// processor time a thread or the whole process spent.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// The table of a comparison: one row per condition (quiet, loaded, ...), the library's median
// and 99th percentile, the floor's, and the ratios of the library's to the floor's.
inline void print_comparison_header(const char* library, const char* floor) {
    std::printf("  %-28s %-25s %-25s %s\n", "", library, floor, "ratio");
    std::printf("  %-28s %-12s %-12s %-12s %-12s %-8s %s\n", "", "median us", "p99 us", "median us",
                "p99 us", "median", "p99");
}

inline void print_comparison_row(const char* condition, Figures library, Figures floor) {
    std::printf("  %-28s %-12.1f %-12.1f %-12.1f %-12.1f %-8.2f %.2f\n", condition,
                library.median_us, library.p99_us, floor.median_us, floor.p99_us,
                library.median_us / floor.median_us, library.p99_us / floor.p99_us);
}

// Processor time in milliseconds: of the calling thread, and of the whole process (all its
// threads, the library's receive thread among them).
inline double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline double process_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& v) {
        return static_cast<double>(v.tv_sec) * 1e3 + static_cast<double>(v.tv_usec) / 1e3;
    };
    return ms(u.ru_utime) + ms(u.ru_stime);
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
