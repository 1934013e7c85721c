// The simulated tracker's memory over a long recording: the program runs as a child, records at
// 2000 Hz with both eyes into an open data file and over the link (samples and events both
// ways) while the library reads every item and sends a message ten times a second, and its
// resident memory (from /proc/PID/statm) is printed every few seconds, with the growth after a
// warm-up and the data file's size at the end.
//
//   tests/net/isolated build/bench/bench_sim_memory_soak [seconds]   (60 by default; 3600 is
//                                                                     the hour of a session)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ocutrax/ocutrax.h"
#include "sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Resident memory of a process in kB, from the second field of /proc/PID/statm; -1 if gone.
long resident_kb(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long size = 0;
    long resident = 0;
    if (!(statm >> size >> resident)) {
        return -1;
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;
    const int warm_up = std::min(10, seconds / 3);
    char pattern[] = "/tmp/ocutrax-soak-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path data_dir = pattern;
    int status = 0;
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
        const long before = resident_kb(tracker.pid());
        ocutrax_data_start(0x000F, 0);
        std::printf(
            "simulated tracker recording at 2000 Hz, both eyes, to its file and the link, "
            "%d s:\n  resident memory before recording: %ld kB\n",
            seconds, before);
        const auto start = Clock::now();
        auto next_report = start + std::chrono::seconds(warm_up);
        auto next_message = start;
        long after_warm_up = -1;
        long highest = 0;
        unsigned long samples = 0;
        unsigned long lost = 0;
        unsigned messages = 0;
        uint8_t item[268];
        while (Clock::now() - start < std::chrono::seconds(seconds)) {
            int16_t type = 0;
            while ((type = ocutrax_get_next_data(item)) != 0) {
                samples += type == OCUTRAX_SAMPLE_TYPE ? 1 : 0;
                lost += type == OCUTRAX_LOST_DATA_EVENT ? 1 : 0;
            }
            if (Clock::now() >= next_message) {
                eyemsg_printf("TRIALID %u", ++messages);
                next_message += std::chrono::milliseconds(100);
            }
            if (Clock::now() >= next_report) {
                const long now = resident_kb(tracker.pid());
                highest = std::max(highest, now);
                if (after_warm_up < 0) {
                    after_warm_up = now;
                }
                std::printf("  at %4lld s: %ld kB resident\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                                       Clock::now() - start)
                                                       .count()),
                            now);
                std::fflush(stdout);
                next_report += std::chrono::seconds(std::max(5, seconds / 12));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const long end = resident_kb(tracker.pid());
        ocutrax_data_stop();
        eyecmd_printf("set_idle_mode");
        eyecmd_printf("close_data_file");
        close_ocutrax_system();
        const double span = seconds - warm_up;
        std::printf(
            "  after the %d s warm-up: %ld kB, at the end: %ld kB (highest %ld kB): "
            "%+.1f kB/s over %.0f s\n",
            warm_up, after_warm_up, end, std::max(highest, end),
            static_cast<double>(end - after_warm_up) / span, span);
        std::printf("  %lu samples read, %lu loss reports, %u messages sent\n", samples, lost,
                    messages);
        std::error_code ignored;
        const auto size = std::filesystem::file_size(data_dir / "soak.trk", ignored);
        std::printf("  data file on disk: %.1f MB\n",
                    ignored ? 0.0 : static_cast<double>(size) / 1e6);
        status = tracker.stop();
    }
    std::filesystem::remove_all(data_dir);
    return status == 0 ? 0 : 1;
}
