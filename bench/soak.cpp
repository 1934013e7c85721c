// An hour at 2000 Hz through the library: the simulated tracker (a process of its own) records
// with both eyes into its data file and over the link, while this process reads every item as
// an experiment's loop does (draining the queue once a millisecond) and sends ten messages a
// second. At the start (after a warm-up), every few minutes and at the end it prints the samples
// read, the loss reports, both processes' resident memory and this process's heap in use, and at
// the end the growth of each and the data file's size.
//
//   tests/net/isolated build/bench/bench_soak [seconds] [--check]
//
// seconds: 3600 by default (a session). --check, the suite's short run: fails when either
// process's memory grew by more than a loose bound after the warm-up, or when no samples came;
// it sets no goal for time or loss. (Under a sanitizer resident memory follows the runtime, not
// the program, and only this process's heap in use is held to its bound.)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "memory_use.h"
#include "ocutrax/ocutrax.h"
#include "sim_process.h"
#include "support/network.h"

namespace {

using Clock = std::chrono::steady_clock;

// The loose bounds of --check, on growth after the warm-up.
constexpr long resident_bound_kb = 8 * 1024;
constexpr long heap_bound_kb = 1024;

struct Memory {
    long reader_resident_kb = 0;
    long reader_heap_kb = 0;
    long tracker_resident_kb = 0;
};

Memory measure(pid_t tracker) {
    return {ocutrax_test::resident_bytes() / 1024, ocutrax_test::heap_in_use_bytes() / 1024,
            ocutrax_test::resident_bytes(tracker) / 1024};
}

struct Counts {
    unsigned long samples = 0;
    unsigned long lost = 0;
    unsigned messages = 0;
};

void report(const char* when, long long seconds, const Counts& counts, const Memory& m) {
    std::printf(
        "  %-7s %5lld s: %10lu samples, %4lu loss reports; reader %7ld kB resident, heap %6ld "
        "kB; tracker %7ld kB resident\n",
        when, seconds, counts.samples, counts.lost, m.reader_resident_kb, m.reader_heap_kb,
        m.tracker_resident_kb);
    std::fflush(stdout);
}

// One bound of --check: false, with the reason printed, when the growth passes it.
bool within(const char* what, long growth_kb, long bound_kb) {
    if (growth_kb <= bound_kb) {
        return true;
    }
    std::printf("FAIL: %s grew by %ld kB, more than %ld kB\n", what, growth_kb, bound_kb);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 3600;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long value = std::strtol(argv[i], &end, 10);
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (end != argv[i] && *end == '\0' && value > 0 && value <= 7 * 24 * 3600) {
            seconds = std::max(10, static_cast<int>(value));
        } else {
            const bool help = std::strcmp(argv[i], "--help") == 0;
            std::fprintf(help ? stdout : stderr,
                         "usage: bench_soak [SECONDS] [--check]\n"
                         "  SECONDS  how long to record at 2000 Hz (3600 by default, at least 10)\n"
                         "  --check  fail when memory grows past loose bounds (the suite's run)\n");
            return help ? 0 : 2;
        }
    }
    if (!ocutrax_bench::in_private_network("bench_soak", "[SECONDS] [--check]")) {
        return 2;
    }
    const int warm_up = std::min(10, seconds / 3);
    char pattern[] = "/tmp/ocutrax-soak-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path data_dir = pattern;
    bool ok = true;
    {
        ocutrax_test::SimProcess tracker({"--data-dir", data_dir.string()});
        if (!tracker.listening()) {
            std::fprintf(stderr, "the simulated tracker did not start\n");
            std::filesystem::remove_all(data_dir);
            return 1;
        }
        if (open_ocutrax_system(OCUTRAX_STANDARD_QUEUE_SIZE, nullptr) != OCUTRAX_OPEN_SUCCESS ||
            ocutrax_open() != 0) {
            std::fprintf(stderr, "could not connect to the simulated tracker\n");
            close_ocutrax_system();
            std::filesystem::remove_all(data_dir);
            return 1;
        }
        eyecmd_printf("sample_rate = 2000");
        eyecmd_printf("binocular_enabled = YES");
        eyecmd_printf("open_data_file 'soak.trk'");
        std::printf(
            "%d s at 2000 Hz, both eyes: the simulated tracker records to its file and the link, "
            "this process reads every item and sends ten messages a second\n",
            seconds);
        const Memory idle = measure(tracker.pid());
        report("idle", 0, Counts{}, idle);
        ocutrax_data_start(0x000F, 0);

        const auto start = Clock::now();
        auto elapsed = [&] {
            return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        };
        auto next_report = start + std::chrono::seconds(warm_up);
        const auto report_every = std::chrono::seconds(std::max(5, seconds / 12));
        auto next_message = start;
        Memory after_warm_up;
        bool warmed = false;
        Counts counts;
        uint8_t item[268];
        while (Clock::now() - start < std::chrono::seconds(seconds)) {
            int16_t type = 0;
            while ((type = ocutrax_get_next_data(item)) != 0) {
                counts.samples += type == OCUTRAX_SAMPLE_TYPE ? 1 : 0;
                counts.lost += type == OCUTRAX_LOST_DATA_EVENT ? 1 : 0;
            }
            if (Clock::now() >= next_message) {
                eyemsg_printf("TRIALID %u", ++counts.messages);
                next_message += std::chrono::milliseconds(100);
            }
            if (Clock::now() >= next_report) {
                const Memory now = measure(tracker.pid());
                report(warmed ? "" : "start", elapsed(), counts, now);
                if (!warmed) {
                    after_warm_up = now;
                    warmed = true;
                }
                next_report += report_every;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const Memory end = measure(tracker.pid());
        report("end", elapsed(), counts, end);
        ocutrax_data_stop();
        eyecmd_printf("set_idle_mode");
        eyecmd_printf("close_data_file");
        close_ocutrax_system();

        const double span = seconds - warm_up;
        const long reader_resident = end.reader_resident_kb - after_warm_up.reader_resident_kb;
        const long reader_heap = end.reader_heap_kb - after_warm_up.reader_heap_kb;
        const long tracker_resident = end.tracker_resident_kb - after_warm_up.tracker_resident_kb;
        std::printf(
            "  growth over the %.0f s after the %d s warm-up: reader %+ld kB resident (%+.2f "
            "kB/s), heap %+ld kB; tracker %+ld kB resident (%+.2f kB/s)\n",
            span, warm_up, reader_resident, static_cast<double>(reader_resident) / span,
            reader_heap, tracker_resident, static_cast<double>(tracker_resident) / span);
        std::printf("  %lu samples read, %lu loss reports, %u messages sent\n", counts.samples,
                    counts.lost, counts.messages);
        std::error_code ignored;
        const auto size = std::filesystem::file_size(data_dir / "soak.trk", ignored);
        std::printf("  data file on disk: %.1f MB\n",
                    ignored ? 0.0 : static_cast<double>(size) / 1e6);
        ok = tracker.stop() == 0;
        if (!ok) {
            std::printf("FAIL: the simulated tracker did not end cleanly\n");
        }
        if (check) {
            if (counts.samples == 0) {
                std::printf("FAIL: no samples were read\n");
                ok = false;
            }
            ok = within("this process's heap in use", reader_heap, heap_bound_kb) && ok;
            if (ocutrax_test::resident_memory_follows_the_program) {
                ok = within("this process's resident memory", reader_resident, resident_bound_kb) &&
                     ok;
                ok = within("the tracker's resident memory", tracker_resident, resident_bound_kb) &&
                     ok;
            }
        }
    }
    std::filesystem::remove_all(data_dir);
    return ok ? 0 : 1;
}
