// Clock alignment against the in-process simulated tracker, whose clock runs 50 ppm fast, set
// against the truth the simulator knows (its clock at any instant of the host's steady clock,
// which is the clock the library reads). Prints:
//   - the floor: a plain UDP datagram's one-way latency on the same loopback, p50 and p99;
//   - the error of the estimated offset against the true one right after each alignment
//     (median and worst), with the uncertainty the estimate claims and how often the truth lay
//     within it, and the ratio of the median error to the floor's p50;
//   - the drift error after the run (60 s unless an argument gives the seconds);
//   - how long one alignment of 16 requests takes;
//   - the estimate right after the tracker's clock jumps 5 ms.
//
// It opens sockets, so it runs only inside a private network namespace:
//   tests/net/isolated build/bench/bench_clock_alignment [seconds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "support/figures.h"
#include "support/network.h"
#include "tracker_sim.h"

namespace {

using Steady = std::chrono::steady_clock;
using ocutrax_bench::bound_socket;
using ocutrax_bench::figures;

constexpr double drift_ppm = 50.0;
constexpr uint16_t exchanges = 16;

// One-way latencies of plain datagrams from one socket to another, received by a thread that
// blocks in recvfrom (as the library's receive thread does), each stamped with its send time.
bool udp_one_way(int count, std::vector<double>* out) {
    const int receiver = bound_socket("127.0.0.2", 5990);
    const int sender = bound_socket("127.0.0.1", 5991);
    if (receiver < 0 || sender < 0) {
        std::perror("bind");
        return false;
    }
    std::vector<double> latencies;
    std::thread receive([&] {
        for (int i = 0; i < count; ++i) {
            int64_t sent_ns = 0;
            if (recv(receiver, &sent_ns, sizeof sent_ns, 0) != sizeof sent_ns) {
                return;
            }
            const int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       Steady::now().time_since_epoch())
                                       .count();
            latencies.push_back(static_cast<double>(now_ns - sent_ns) / 1000.0);
        }
    });
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5990);
    inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
    for (int i = 0; i < count; ++i) {
        // Paced like an alignment's requests, so that the receiver sleeps between them.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        const int64_t now_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
                .count();
        sendto(sender, &now_ns, sizeof now_ns, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    receive.join();
    close(receiver);
    close(sender);
    *out = latencies;
    return static_cast<int>(latencies.size()) == count;
}

// The estimate's error now: the tracker's time it gives for this instant of the library's clock
// against the truth at the same instant, in microseconds.
double offset_error_us(const ocutrax_sim::Simulator& sim) {
    const ocutrax_sim::ClockTruth truth = sim.clock_truth();
    const Steady::time_point at = Steady::now();
    micro_time now{};
    current_micro(&now);
    double tracker_ms = 0;
    ocutrax_tracker_time_of(now.msec + now.usec / 1000.0, &tracker_ms);
    return tracker_ms * 1000.0 - truth.tracker_us_at(at);
}

void print_figures(const char* what, std::vector<double> values, const char* unit) {
    for (double& v : values) {
        v = std::abs(v);
    }
    const ocutrax_bench::Figures f = figures(values);
    std::printf("  %-34s median %8.1f %s   p99 %8.1f %s   worst %8.1f %s\n", what, f.median_us,
                unit, f.p99_us, unit, *std::max_element(values.begin(), values.end()), unit);
}

}  // namespace

int main(int argc, char** argv) {
    if (!ocutrax_bench::in_private_network("bench_clock_alignment", "[seconds]")) {
        return 2;
    }
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;

    std::vector<double> one_way;
    if (!udp_one_way(2000, &one_way)) {
        return 1;
    }
    const ocutrax_bench::Figures floor = figures(one_way);

    ocutrax_sim::Options options;
    options.clock_drift_ppm = drift_ppm;
    ocutrax_sim::Simulator sim(options);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    if (open_ocutrax_system(0, nullptr) != OCUTRAX_OPEN_SUCCESS || ocutrax_open() != 0) {
        std::fprintf(stderr, "could not connect to the simulated tracker\n");
        close_ocutrax_system();
        return 1;
    }
    // Opening without a data queue leaves the clock on its millisecond tick; a reset puts it on
    // the microsecond counter, as open_ocutrax_connection does.
    ocutrax_reset_clock(1);

    // One alignment a second, as the background service would, for the whole run.
    std::vector<double> errors;
    std::vector<double> uncertainties;
    std::vector<double> durations;
    int within = 0;
    ocutrax_clock_estimate e{};
    const Steady::time_point end = Steady::now() + std::chrono::seconds(seconds);
    while (Steady::now() < end) {
        const Steady::time_point started = Steady::now();
        const int16_t r = ocutrax_align_clocks(exchanges, &e);
        durations.push_back(
            std::chrono::duration<double, std::micro>(Steady::now() - started).count());
        if (r != 0) {
            std::fprintf(stderr, "alignment failed: %d\n", r);
            close_ocutrax_system();
            return 1;
        }
        const double err = offset_error_us(sim);
        errors.push_back(err);
        uncertainties.push_back(e.uncertainty_usec);
        within += std::abs(err) <= e.uncertainty_usec ? 1 : 0;
        std::this_thread::sleep_until(started + std::chrono::seconds(1));
    }
    ocutrax_read_clock_estimate(&e);
    const double drift_error = e.drift_ppm - drift_ppm;

    // The tracker's clock set 5 ms forward: the next alignment finds it.
    sim.jump_clock_us(5000);
    ocutrax_clock_estimate after_jump{};
    ocutrax_align_clocks(exchanges, &after_jump);
    const double jump_error = offset_error_us(sim);
    close_ocutrax_system();

    std::printf(
        "clock alignment against the simulated tracker (%d s, clock %.0f ppm fast, %u "
        "requests an alignment, %zu alignments)\n",
        seconds, drift_ppm, unsigned{exchanges}, errors.size());
    print_figures("plain UDP one-way latency", one_way, "us");
    print_figures("offset error after an alignment", errors, "us");
    print_figures("uncertainty claimed", uncertainties, "us");
    std::printf("  truth within the uncertainty      %zu of %zu alignments\n",
                static_cast<size_t>(within), errors.size());
    std::vector<double> sorted_errors = errors;
    for (double& v : sorted_errors) {
        v = std::abs(v);
    }
    std::printf("  ratio of the median error to the one-way p50   %.2f\n",
                figures(sorted_errors).median_us / floor.median_us);
    std::printf(
        "  drift after %d s                    %+.3f ppm (error %+.3f ppm, claimed +-%.3f)\n",
        seconds, e.drift_ppm, drift_error, e.drift_uncertainty_ppm);
    print_figures("one alignment takes", durations, "us");
    std::printf("  after a 5 ms jump                  error %+.1f us, uncertainty %.1f us, %s\n",
                jump_error, after_jump.uncertainty_usec,
                (after_jump.flags & OCUTRAX_CLOCK_JUMPED) != 0 ? "jump found" : "jump NOT found");
    return 0;
}
