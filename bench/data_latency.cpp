// Latency of one sample from the tracker's send to the application: the feeder (a stand-in
// tracker) sends one sample a millisecond and notes when; the reader polls
// ocutrax_get_next_data and notes when each sample comes out. In the same run the same
// datagrams go through a plain socket pair read with a blocking recvfrom: the floor that the
// library's receive thread, lock and queue add to. Both are measured on a quiet machine, under
// a load of spinning processes on all but two cores, and under that load in real-time mode
// (begin_realtime_mode, which the floor's reader enters too). The two paths take turns in
// rounds of 100 samples (the library staying connected), so that a change in the machine's own
// load falls on both alike. Prints medians, 99th percentiles and ratios.
//
//   tests/net/isolated build/bench/bench_data_latency [samples]
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "support/feeder.h"
#include "support/figures.h"
#include "support/load.h"
#include "support/network.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

using ocutrax_bench::figures;

// Send times by sample time, written by the sending thread before each send.
struct SendLog {
    explicit SendLog(size_t n) : times(new std::atomic<int64_t>[n + 1]), size(n + 1) {}
    std::unique_ptr<std::atomic<int64_t>[]> times;
    size_t size;
};

bool library_path(ocutrax_bench::Feeder& feeder, int count, std::vector<double>* out) {
    SendLog log(static_cast<size_t>(count));
    std::thread sender([&] {
        auto tick = Clock::now();
        for (uint32_t t = 1; t <= static_cast<uint32_t>(count); ++t) {
            tick += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(tick);
            log.times[t].store(now_ns(), std::memory_order_release);
            feeder.send_samples(t, 1);
        }
    });
    uint8_t item[268];
    int received = 0;
    const auto give_up = Clock::now() + std::chrono::milliseconds(count + 2000);
    while (received < count && Clock::now() < give_up) {
        if (ocutrax_get_next_data(item) != OCUTRAX_SAMPLE_TYPE) {
            continue;
        }
        const int64_t at = now_ns();
        uint32_t t = 0;
        std::memcpy(&t, item, sizeof t);
        if (t >= 1 && t < log.size) {
            out->push_back(static_cast<double>(at - log.times[t].load(std::memory_order_acquire)) /
                           1000.0);
        }
        ++received;
    }
    sender.join();
    return received == count;
}

bool plain_path(int count, std::vector<double>* out) {
    ocutrax_bench::PlainPair pair;
    if (!pair.open()) {
        return false;
    }
    SendLog log(static_cast<size_t>(count));
    std::thread sender([&] {
        std::array<uint8_t, 64> datagram{};
        auto tick = Clock::now();
        for (uint32_t t = 1; t <= static_cast<uint32_t>(count); ++t) {
            tick += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(tick);
            std::memcpy(datagram.data(), &t, sizeof t);
            log.times[t].store(now_ns(), std::memory_order_release);
            pair.send(datagram.data(), datagram.size());
        }
    });
    std::array<uint8_t, 580> buffer{};
    int received = 0;
    for (; received < count; ++received) {
        if (recvfrom(pair.rx, buffer.data(), buffer.size(), 0, nullptr, nullptr) < 4) {
            break;
        }
        const int64_t at = now_ns();
        uint32_t t = 0;
        std::memcpy(&t, buffer.data(), sizeof t);
        if (t >= 1 && t < log.size) {
            out->push_back(static_cast<double>(at - log.times[t].load(std::memory_order_acquire)) /
                           1000.0);
        }
    }
    sender.join();
    return received == count;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
    std::printf("sample latency, send to the application (%d samples, one a millisecond):\n",
                count);
    ocutrax_bench::print_comparison_header("ocutrax_get_next_data", "plain recvfrom (floor)");
    bool ok = true;
    constexpr int round = 100;
    const auto measure = [&](const char* condition) {
        std::vector<double> library;
        std::vector<double> plain;
        ocutrax_bench::Feeder feeder;
        ok = ok && feeder.connect_library();
        for (int done = 0; done < count && ok; done += round) {
            const int n = std::min(round, count - done);
            if (!library_path(feeder, n, &library) || !plain_path(n, &plain)) {
                std::fprintf(stderr, "%s: a path lost samples\n", condition);
                ok = false;
            }
        }
        close_ocutrax_system();
        if (!ok) {
            return;
        }
        ocutrax_bench::print_comparison_row(condition, figures(library), figures(plain));
        std::fflush(stdout);
    };
    measure("quiet");
    {
        ocutrax_bench::SpinLoad load;
        measure("loaded");
        begin_realtime_mode(0);
        measure("loaded, real-time");
        set_normal_priority();
    }
    return ok ? 0 : 1;
}
