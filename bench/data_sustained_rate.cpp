// Sustained sample rates without loss, the reader draining the standard 30000-byte queue once a
// millisecond as an experiment's loop does:
//  1. the simulated tracker (its own process) at its highest rate, 2000 Hz with both eyes;
//  2. the library's own ceiling: a feeder that plays a tracker (it answers the connection and
//     then streams binocular samples, 16 to a packet) at rising rates until the first loss.
// Each run lasts the given seconds (30 by default). Loss is anything reported as type 63 or a
// sample count short of what was sent.
//
//   tests/net/isolated build/bench/bench_data_sustained_rate [seconds]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "sim_process.h"
#include "support/feeder.h"
#include "support/network.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
    unsigned long samples = 0;
    unsigned long lost = 0;
};

// Reads for the given time, draining the queue once a millisecond.
Outcome drain_for(std::chrono::milliseconds length, const std::atomic<bool>* sending = nullptr) {
    Outcome out;
    uint8_t item[268];
    const auto end = Clock::now() + length;
    for (;;) {
        int16_t type = 0;
        while ((type = ocutrax_get_next_data(item)) != 0) {
            if (type == OCUTRAX_SAMPLE_TYPE) {
                ++out.samples;
            } else if (type == OCUTRAX_LOST_DATA_EVENT) {
                ++out.lost;
            }
        }
        const bool still_sending = sending != nullptr && sending->load();
        if (Clock::now() >= end && !still_sending) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
}

bool run_simulated_tracker(int seconds) {
    ocutrax_test::SimProcess tracker({});
    if (!tracker.listening()) {
        std::fprintf(stderr, "the simulated tracker did not start\n");
        return false;
    }
    if (open_ocutrax_system(OCUTRAX_STANDARD_QUEUE_SIZE, nullptr) != OCUTRAX_OPEN_SUCCESS ||
        ocutrax_open() != 0) {
        std::fprintf(stderr, "could not connect to the simulated tracker\n");
        close_ocutrax_system();
        return false;
    }
    eyecmd_printf("sample_rate = 2000");
    eyecmd_printf("binocular_enabled = YES");
    ocutrax_data_start(0x000F, 0);
    const uint32_t start = current_time();
    Outcome o = drain_for(std::chrono::seconds(seconds));
    ocutrax_data_stop();
    const Outcome rest = drain_for(std::chrono::milliseconds(300));
    o.samples += rest.samples;
    o.lost += rest.lost;
    const double elapsed = (current_time() - start) / 1000.0;
    close_ocutrax_system();
    tracker.stop();
    std::printf(
        "  simulated tracker, 2000 Hz, both eyes: %lu samples in %.1f s (%.0f per s), "
        "%lu loss reports\n",
        o.samples, elapsed, static_cast<double>(o.samples) / elapsed, o.lost);
    return true;
}

Outcome feed_at(unsigned rate, int seconds, unsigned long* sent_samples) {
    Outcome none;
    ocutrax_bench::Feeder feeder;
    if (!feeder.connect_library()) {
        close_ocutrax_system();
        return none;
    }
    std::atomic<bool> sending{true};
    std::atomic<unsigned long> sent{0};
    std::thread stream([&] {
        uint32_t time = 1;
        double owed = 0;
        auto tick = Clock::now();
        const auto end = tick + std::chrono::seconds(seconds);
        while (tick < end) {
            owed += rate / 1000.0;
            while (owed >= 1) {
                const int count = owed >= 16 ? 16 : static_cast<int>(owed);
                feeder.send_samples(time, count);
                time += static_cast<uint32_t>(count);
                owed -= count;
                sent += static_cast<unsigned long>(count);
            }
            tick += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(tick);
        }
        sending = false;
    });
    Outcome o = drain_for(std::chrono::seconds(seconds), &sending);
    stream.join();
    const Outcome rest = drain_for(std::chrono::milliseconds(200));
    o.samples += rest.samples;
    o.lost += rest.lost;
    *sent_samples = sent.load();
    close_ocutrax_system();
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (!ocutrax_bench::in_private_network("bench_data_sustained_rate", "[SECONDS]")) {
        return 2;
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::printf(
        "sustained rate, reader draining the %d-byte queue once a millisecond, %d s each:\n",
        OCUTRAX_STANDARD_QUEUE_SIZE, seconds);
    if (!run_simulated_tracker(seconds)) {
        return 1;
    }
    unsigned highest = 0;
    for (unsigned rate : {2000u, 4000u, 8000u, 16000u, 32000u, 64000u, 128000u, 256000u, 512000u,
                          1024000u, 2048000u}) {
        unsigned long sent = 0;
        const Outcome o = feed_at(rate, seconds, &sent);
        const bool clean = o.lost == 0 && o.samples == sent && sent > 0;
        std::printf("  feeder %6u samples/s: %lu sent, %lu read, %lu loss reports%s\n", rate, sent,
                    o.samples, o.lost, clean ? "" : "  <- loss");
        if (!clean) {
            break;
        }
        highest = rate;
    }
    std::printf("  highest rate taken without loss: %u samples/s\n", highest);
    return 0;
}
