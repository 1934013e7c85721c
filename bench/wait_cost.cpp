// What the library's waits cost, and how soon they end. For each wait (data, a command's result,
// a mode change, the connection handshake), against a stand-in tracker (the feeder):
//
// - the processor time of a wait that runs its whole 2 s and times out: of the waiting thread,
//   and of the whole process (the receive thread included);
// - how soon the wait returns after the packet that ends it, the packet sent a few milliseconds
//   after the wait began, set against the floor: a plain blocking recvfrom woken by a datagram
//   sent as long after it began to wait.
//
// Each is measured on a quiet machine and under a load of spinning processes on all but two
// cores.
//
//   tests/net/isolated build/bench/bench_wait_cost [rounds]
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "support/feeder.h"
#include "support/figures.h"
#include "support/load.h"
#include "support/network.h"

namespace {

using Clock = std::chrono::steady_clock;
using ocutrax_bench::Feeder;
using ocutrax_bench::figures;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// How long after the wait begins the packet that ends it is sent: long enough for any first
// phase of a wait to be over.
constexpr int gap_ms = 5;

struct Cost {
    double thread_ms = 0;
    double process_ms = 0;
    int16_t result = 0;
};

Cost cost_of(const std::function<int16_t()>& wait) {
    const double thread_before = ocutrax_bench::thread_cpu_ms();
    const double process_before = ocutrax_bench::process_cpu_ms();
    Cost c;
    c.result = wait();
    c.thread_ms = ocutrax_bench::thread_cpu_ms() - thread_before;
    c.process_ms = ocutrax_bench::process_cpu_ms() - process_before;
    return c;
}

// One wait ended by a packet: tracker_side() runs on a thread of its own and returns the time
// the ending packet went out (or -1), wait() runs the wait and returns the time it returned (or
// -1 when it did not end as it should); the latency is from the one to the other.
bool woken(int rounds, const std::function<int64_t()>& tracker_side,
           const std::function<int64_t()>& wait, std::vector<double>* out) {
    for (int i = 0; i < rounds; ++i) {
        std::atomic<int64_t> sent{0};
        std::thread tracker([&] { sent.store(tracker_side()); });
        const int64_t returned = wait();
        tracker.join();
        if (returned < 0 || sent.load() < 0) {
            return false;
        }
        out->push_back(static_cast<double>(returned - sent.load()) / 1000.0);
    }
    return true;
}

// The time now if ok, else -1.
int64_t returned_if(bool ok) {
    return ok ? now_ns() : -1;
}

bool plain_floor(int rounds, std::vector<double>* out) {
    ocutrax_bench::PlainPair pair;
    if (!pair.open()) {
        return false;
    }
    std::array<uint8_t, 64> datagram{};
    return woken(
        rounds,
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
            const int64_t at = now_ns();
            pair.send(datagram.data(), datagram.size());
            return at;
        },
        [&] {
            std::array<uint8_t, 580> buffer{};
            return returned_if(
                recvfrom(pair.rx, buffer.data(), buffer.size(), 0, nullptr, nullptr) > 0);
        },
        out);
}

struct WaitFigures {
    const char* name;
    Cost cost;
    std::vector<double> wake;
};

void drain() {
    while (ocutrax_get_next_data(nullptr) != 0) {
    }
}

bool measure_waits(int rounds, std::vector<WaitFigures>* out) {
    Feeder feeder;
    if (!feeder.connect_library()) {
        close_ocutrax_system();
        return false;
    }
    bool ok = true;

    WaitFigures data{"ocutrax_wait_for_data", {}, {}};
    data.cost = cost_of([] { return ocutrax_wait_for_data(2000, 1, 1); });
    ok = ok && data.cost.result == 0 &&
         woken(
             rounds,
             [&] {
                 std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
                 const int64_t at = now_ns();
                 feeder.send_samples(static_cast<uint32_t>(at / 1000000), 1);
                 return at;
             },
             [] {
                 const int64_t at = returned_if(ocutrax_wait_for_data(1000, 1, 1) == 1);
                 drain();
                 return at;
             },
             &data.wake);
    out->push_back(data);

    WaitFigures command{"ocutrax_timed_command", {}, {}};
    {
        // Nobody answers: the wait runs out.
        std::thread swallow([&] {
            uint32_t number = 0;
            feeder.receive_request(&number, 3000);
        });
        command.cost = cost_of([] { return ocutrax_timed_command(2000, "record_status_message"); });
        swallow.join();
    }
    ok = ok && command.cost.result == OCUTRAX_NO_RESULT &&
         woken(
             rounds,
             [&]() -> int64_t {
                 uint32_t number = 0;
                 if (!feeder.receive_request(&number, 2000)) {
                     return -1;
                 }
                 std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
                 const int64_t at = now_ns();
                 feeder.send_command_result(number, 0);
                 return at;
             },
             [] { return returned_if(ocutrax_timed_command(1000, "record_status_message") == 0); },
             &command.wake);
    out->push_back(command);

    WaitFigures mode{"ocutrax_wait_for_mode_ready", {}, {}};
    {
        // The command is accepted at once, but the mode never changes.
        std::thread accept([&] {
            uint32_t number = 0;
            if (feeder.receive_request(&number, 2000)) {
                feeder.send_command_result(number, 0);
            }
        });
        mode.cost = cost_of([] {
            ocutrax_send_command("set_idle_mode");
            return ocutrax_wait_for_mode_ready(2000);
        });
        accept.join();
    }
    ok = ok && mode.cost.result == 0 &&
         woken(
             rounds,
             [&]() -> int64_t {
                 uint32_t number = 0;
                 if (!feeder.receive_request(&number, 2000)) {
                     return -1;
                 }
                 feeder.send_command_result(number, 0);
                 feeder.send_mode(1, 1);
                 std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
                 const int64_t at = now_ns();
                 feeder.send_mode(1, 0);
                 return at;
             },
             [] {
                 ocutrax_send_command("set_idle_mode");
                 return returned_if(ocutrax_wait_for_mode_ready(1000) == 1);
             },
             &mode.wake);
    out->push_back(mode);

    WaitFigures handshake{"ocutrax_open (handshake)", {}, {}};
    ocutrax_close(1);
    // The feeder does not answer: the handshake runs its 2 s out.
    handshake.cost = cost_of([] { return ocutrax_open(); });
    uint32_t unanswered = 0;
    feeder.receive_request(&unanswered, 10);  // takes the unanswered request out of the way
    ok = ok && handshake.cost.result == OCUTRAX_CONNECT_TIMEOUT &&
         woken(
             rounds, [&] { return feeder.answer_connection(2000, gap_ms); },
             [] {
                 const int64_t at = returned_if(ocutrax_open() == 0);
                 ocutrax_close(1);
                 return at;
             },
             &handshake.wake);
    out->push_back(handshake);

    close_ocutrax_system();
    if (!ok) {
        std::fprintf(stderr, "a wait did not end as it should\n");
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (!ocutrax_bench::in_private_network("bench_wait_cost", "[rounds]")) {
        return 2;
    }
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    bool ok = true;
    ocutrax_bench::quiet_then_loaded([&](const char* condition) {
        std::vector<WaitFigures> waits;
        std::vector<double> floor;
        if (!ok || !measure_waits(rounds, &waits) || !plain_floor(rounds, &floor)) {
            ok = false;
            return;
        }
        std::printf(
            "%s: a 2 s wait that runs out (processor time of the waiting thread, of the "
            "process)\n",
            condition);
        for (const WaitFigures& w : waits) {
            std::printf("  %-28s %8.2f ms (%5.2f %% of a core)  %8.2f ms\n", w.name,
                        w.cost.thread_ms, w.cost.thread_ms / 20.0, w.cost.process_ms);
        }
        std::printf(
            "%s: from the packet that ends the wait to its return (%d rounds, the packet "
            "%d ms after the wait began)\n",
            condition, rounds, gap_ms);
        ocutrax_bench::print_comparison_header("the wait", "plain recvfrom (floor)");
        for (const WaitFigures& w : waits) {
            ocutrax_bench::print_comparison_row(w.name, figures(w.wake), figures(floor));
        }
        std::fflush(stdout);
    });
    return ok ? 0 : 1;
}
