// The data file's copy: its throughput set against the floor, 512 bytes per plain UDP round trip
// (a 32-byte request answered at once with a 540-byte datagram) between the same addresses and
// through the same kind of answering thread. Two figures for the library: the transfer alone
// (the start and its name block, then every block asked for by its offset and taken, into
// memory), and receive_data_file writing the file to disk, which adds its fixed costs (the
// tracker taken offline, half a second for the progress dialog to settle, the file flushed to
// the disk before it takes its name). The tracker is a lean stand-in that answers from memory,
// so that what is measured is the library's work, not a simulator's.
//
// It opens sockets, so it runs only inside a private network namespace:
//   tests/net/isolated build/bench/bench_file_transfer [megabytes]
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "packets.h"
#include "scripted_tracker.h"
#include "tracker/file_transfer.h"
#include "udp_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace tr = ocutrax::tracker;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<uint8_t> file_of(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    }
    return bytes;
}

// The transfer alone: seconds for the whole file, or a negative value when it failed.
double transfer_alone(const std::vector<uint8_t>& file) {
    const auto start = Clock::now();
    const tr::TransferStart begun = tr::start_transfer_and_wait("BENCH.TRK", false);
    if (!begun.announced || begun.result != static_cast<int32_t>(file.size())) {
        std::fprintf(stderr, "the transfer did not start: %d\n", begun.result);
        return -1;
    }
    std::vector<uint8_t> copy;
    copy.reserve(file.size());
    std::array<uint8_t, tr::file_block_buffer_size> block{};
    while (copy.size() < file.size()) {
        const int16_t r = tr::fetch_file_block(static_cast<uint32_t>(copy.size()), block);
        if (r <= 0) {
            std::fprintf(stderr, "block at %zu failed: %d\n", copy.size(), r);
            return -1;
        }
        copy.insert(copy.end(), block.begin(), block.begin() + r);
    }
    const double s = seconds_since(start);
    tr::end_file_transfer();
    return copy == file ? s : -1;
}

// The times of receive_data_file's first and last block, told through its progress hook.
Clock::time_point first_block;
Clock::time_point last_block;
void note_block(uint32_t received, int32_t /*size*/) {
    if (received == 0) {
        return;
    }
    last_block = Clock::now();
    if (received <= 512) {
        first_block = last_block;
    }
}

// Seconds in all, and (in *loop_s) from its first block to its last.
double receive_to_disk(const std::vector<uint8_t>& file, const std::string& path, double* loop_s) {
    ocutrax_set_transfer_progress_hook(note_block);
    const auto start = Clock::now();
    const int32_t r = receive_data_file("BENCH.TRK", path.c_str(), 0);
    const double s = seconds_since(start);
    ocutrax_set_transfer_progress_hook(nullptr);
    *loop_s = std::chrono::duration<double>(last_block - first_block).count();
    if (r != static_cast<int32_t>(file.size())) {
        std::fprintf(stderr, "receive_data_file: %d\n", r);
        return -1;
    }
    return s;
}

// The floor: rounds of a 32-byte request answered with a 540-byte datagram, beside the link (the
// tracker's address and the display computer's, on ports of their own).
double udp_floor(int rounds) {
    ocutrax_test::UdpPeer server("127.0.0.2", 590);
    ocutrax_test::UdpPeer client("127.0.0.1", 4001);
    if (!server.ok() || !client.ok()) {
        std::fprintf(stderr, "cannot bind the floor's sockets\n");
        return -1;
    }
    std::atomic<bool> stop{false};
    const std::vector<uint8_t> answer =
        ocutrax_sim::build_file_block(0, 512, std::vector<uint8_t>(512, 0x5A));
    std::thread echo([&] {
        while (!stop.load()) {
            if (const auto d = server.receive(std::chrono::milliseconds(10))) {
                server.send_to(d->from_ip, d->from_port, answer);
            }
        }
    });
    const std::vector<uint8_t> request(32, 1);
    const auto start = Clock::now();
    bool ok = true;
    for (int i = 0; i < rounds && ok; ++i) {
        ok = client.send_to("127.0.0.2", 590, request) &&
             client.receive(std::chrono::milliseconds(1000)).has_value();
    }
    const double s = seconds_since(start);
    stop.store(true);
    echo.join();
    return ok ? s : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const char* netns = std::getenv("OCUTRAX_NETNS");
    if (netns == nullptr || std::strcmp(netns, "1") != 0) {
        std::fprintf(stderr,
                     "This benchmark opens sockets and runs only in a private network namespace:\n"
                     "  tests/net/isolated build/bench/bench_file_transfer [megabytes]\n");
        return 2;
    }
    const int megabytes = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 1000) : 4;
    const std::vector<uint8_t> file = file_of(static_cast<size_t>(megabytes) << 20);
    const int blocks = static_cast<int>((file.size() + 511) / 512);
    constexpr int runs = 5;

    ocutrax_test::ScriptedTracker tracker;
    tracker.serve(file, "C:\\DATA\\BENCH.TRK");
    if (!tracker.start() || open_ocutrax_system(0, nullptr) != OCUTRAX_OPEN_SUCCESS ||
        ocutrax_open() != 0) {
        std::fprintf(stderr, "could not set up the link\n");
        return 1;
    }
    // The floor and the transfer by turns, so that a busy moment of the machine weighs on both.
    std::vector<double> floor_runs;
    std::vector<double> alone_runs;
    for (int i = 0; i < runs; ++i) {
        floor_runs.push_back(udp_floor(blocks));
        alone_runs.push_back(transfer_alone(file));
    }
    char dir[] = "/tmp/ocutrax-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    double loop_s = 0;
    const double disk_s = receive_to_disk(file, std::string(dir) + "/BENCH.TRK", &loop_s);
    ocutrax_close(1);
    close_ocutrax_system();
    tracker.stop();
    std::filesystem::remove_all(dir);
    if (*std::min_element(floor_runs.begin(), floor_runs.end()) < 0 ||
        *std::min_element(alone_runs.begin(), alone_runs.end()) < 0 || disk_s < 0) {
        return 1;
    }

    const double floor_s = median(floor_runs);
    const double alone_s = median(alone_runs);
    const double mb = static_cast<double>(file.size()) / 1e6;
    const double floor_mb_s = 512.0 * blocks / 1e6 / floor_s;
    // The first block's bytes arrived before the loop's clock started.
    const double loop_mb = mb - 512.0 / 1e6;
    std::printf("data file copy of %d MiB (%d blocks of 512 bytes); medians of %d runs by turns\n",
                megabytes, blocks, runs);
    std::printf("  transfer alone         %8.2f MB/s   %6.1f us a block\n", mb / alone_s,
                alone_s * 1e6 / blocks);
    std::printf("  plain UDP floor        %8.2f MB/s   %6.1f us a round trip\n", floor_mb_s,
                floor_s * 1e6 / blocks);
    std::printf(
        "  receive_data_file      %8.2f MB/s   %6.2f s in all (one run, fixed costs "
        "included)\n",
        mb / disk_s, disk_s);
    std::printf("    its block loop       %8.2f MB/s   %6.1f us a block (dialog, keys, disk)\n",
                loop_mb / loop_s, loop_s * 1e6 / (blocks - 1));
    std::printf(
        "  ratio to the floor: transfer alone %.2f (goal 0.8 or more); receive_data_file's "
        "block loop %.2f, in all %.2f\n",
        mb / alone_s / floor_mb_s, loop_mb / loop_s / floor_mb_s, mb / disk_s / floor_mb_s);
    return 0;
}
