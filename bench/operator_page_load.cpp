// Whether an open operator page slows the tracker's link: the same two figures of the in-process
// simulated tracker are measured without the operator page and then with it served (the
// tracker's thread making a view every 20 ms) and read (an event-stream client taking every
// frame, as a browser does):
//
// - command round trip: eyecmd_printf against the tracker, as bench_command_roundtrip does;
// - sample lateness: the tracker records at 1000 Hz and the application reads each sample with
//   ocutrax_get_next_data. A sample is due on the tracker's schedule, one a millisecond, so its
//   arrival less its time (in ms) is its latency plus a constant that changes from recording
//   to recording; less the run's smallest such value, it is how much later than the fastest
//   sample of the run it came. A page that held up the tracker's thread would show here.
//
// The runs alternate (without, with, without, with), so that a change in the machine's load
// falls on both alike. Prints the medians and 99th percentiles of both, their ratios, the frames
// a second the page's reader received (the page needs 30 or more while recording) and how long
// the tracker's thread takes to make one view.
//
//   tests/net/isolated build/bench/bench_operator_page_load [rounds] [samples]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "operator_page/operator_page.h"
#include "operator_view.h"
#include "support/command_timing.h"
#include "support/figures.h"
#include "support/network.h"
#include "tracker_sim.h"

namespace {

using Clock = std::chrono::steady_clock;
using ocutrax_bench::Figures;
using ocutrax_bench::figures;
using ocutrax_bench::micros_since;

bool sample_lateness(int count, std::vector<double>* out) {
    if (ocutrax_data_start(OCUTRAX_LINK_SAMPLES, 0) != 0 ||
        ocutrax_wait_for_mode_ready(2000) != 1) {
        std::fprintf(stderr, "the tracker did not start recording\n");
        return false;
    }
    std::vector<double> raw;
    raw.reserve(static_cast<std::size_t>(count));
    uint8_t item[268];
    const auto give_up = Clock::now() + std::chrono::milliseconds(count + 3000);
    std::optional<uint32_t> first;
    while (static_cast<int>(raw.size()) < count && Clock::now() < give_up) {
        if (ocutrax_get_next_data(item) != OCUTRAX_SAMPLE_TYPE) {
            continue;
        }
        const double arrival_us =
            std::chrono::duration<double, std::micro>(Clock::now().time_since_epoch()).count();
        uint32_t t = 0;
        std::memcpy(&t, item, sizeof t);
        // The first 50 ms settle in (the recording's start, the queue filling); they are left
        // out.
        if (!first) {
            first = t;
        }
        if (t - *first < 50) {
            continue;
        }
        raw.push_back(arrival_us - 1000.0 * t);
    }
    ocutrax_data_stop();
    ocutrax_wait_for_mode_ready(1000);
    if (static_cast<int>(raw.size()) < count) {
        std::fprintf(stderr, "only %zu of %d samples arrived\n", raw.size(), count);
        return false;
    }
    const double fastest = *std::min_element(raw.begin(), raw.end());
    for (const double r : raw) {
        out->push_back(r - fastest);
    }
    return true;
}

// An event-stream client reading every frame, as an open page does.
class PageReader {
  public:
    explicit PageReader(std::uint16_t port)
        : thread_([this, port] {
              httplib::Client client("127.0.0.1", port);
              client.Get("/api/events", [this](const char* data, std::size_t length) {
                  const std::string_view chunk(data, length);
                  for (std::size_t at = chunk.find("event: state"); at != std::string_view::npos;
                       at = chunk.find("event: state", at + 1)) {
                      frames_.fetch_add(1);
                  }
                  return !stop_.load();
              });
          }) {}
    ~PageReader() {
        stop_ = true;
        thread_.join();
    }
    std::uint64_t frames() const { return frames_.load(); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> frames_{0};
    std::thread thread_;
};

struct Run {
    std::vector<double> commands;
    std::vector<double> lateness;
};

bool measure(int rounds, int samples, Run* run) {
    return ocutrax_bench::time_commands(rounds, &run->commands) &&
           sample_lateness(samples, &run->lateness);
}

// How long making one view takes (what the tracker's thread does every 20 ms while the page is
// served), timed through Simulator::operator_view with the tracker idle, so that no wait for
// its lock is counted, and with one log entry new, as in a frame.
bool view_times(ocutrax_sim::Simulator& sim, std::vector<double>* out) {
    std::uint64_t last = sim.operator_view().log.back().number;
    for (int i = 0; i < 500; ++i) {
        ocutrax_send_message("a frame's worth of log");
        const auto start = Clock::now();
        const auto view = sim.operator_view(last);
        out->push_back(micros_since(start));
        last = view.log.empty() ? last : view.log.back().number;
    }
    return true;
}

void print_pair(const char* what, const std::vector<double>& without,
                const std::vector<double>& with) {
    const Figures a = figures(without);
    const Figures b = figures(with);
    std::printf("%s\n", what);
    std::printf("  no page             median %8.1f us   p99 %8.1f us\n", a.median_us, a.p99_us);
    std::printf("  page open, read     median %8.1f us   p99 %8.1f us\n", b.median_us, b.p99_us);
    std::printf("  ratio (with/without) median %7.2f      p99 %8.2f\n", b.median_us / a.median_us,
                b.p99_us / a.p99_us);
}

}  // namespace

int main(int argc, char** argv) {
    if (!ocutrax_bench::in_private_network("bench_operator_page_load", "[rounds] [samples]")) {
        return 2;
    }
    const int rounds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 4000;
    const int samples = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 10000;

    ocutrax_sim::Simulator sim;
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    if (open_ocutrax_system(20000, nullptr) != OCUTRAX_OPEN_SUCCESS || ocutrax_open() != 0) {
        std::fprintf(stderr, "could not connect to the simulated tracker\n");
        close_ocutrax_system();
        return 1;
    }

    Run without;
    Run with;
    bool ok = true;
    std::uint64_t frames = 0;
    double reading_us = 0;
    for (int pass = 0; pass < 2 && ok; ++pass) {
        ok = measure(rounds / 2, samples / 2, &without);
        ocutrax_sim::OperatorPage page(sim, ocutrax_sim::PageSettings{});
        ok = ok && page.start(&error);
        if (ok) {
            PageReader reader(page.port());
            const auto start = Clock::now();
            const std::uint64_t first = reader.frames();
            ok = measure(rounds / 2, samples / 2, &with);
            frames += reader.frames() - first;
            reading_us += micros_since(start);
        }
    }
    std::vector<double> views;
    ok = ok && view_times(sim, &views);
    close_ocutrax_system();
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf(
        "the operator page's load on the tracker's link (%d commands, %d samples at "
        "1000 Hz)\n",
        rounds, samples);
    print_pair("command round trip (eyecmd_printf)", without.commands, with.commands);
    print_pair("sample lateness (behind the run's fastest sample)", without.lateness,
               with.lateness);
    std::printf("frames the page's reader received: %.1f a second\n",
                static_cast<double>(frames) / (reading_us / 1e6));
    const Figures v = figures(views);
    std::printf("making one view on the tracker's thread: median %.1f us, p99 %.1f us\n",
                v.median_us, v.p99_us);
    return 0;
}
