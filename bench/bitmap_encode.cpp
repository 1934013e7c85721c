// The backdrop's encoding and transfer. Encoding: a 1920 x 1080 picture reduced to a 640 x 480
// backdrop in each of the four codes, against the floor of one plain pass over the source (a
// memcpy of its bytes). Transfer: the 125-colour backdrop sent to the simulated tracker (a
// process of its own) as its credits allow, against the credit-limited floor: the same packets
// sent over plain UDP to a peer that grants credits the same way (16 at first, one for each
// packet that arrives).
//
// The transfer opens sockets, so it runs only inside a private network namespace:
//   tests/net/isolated build/bench/bench_bitmap_encode [rounds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bitmaps/encoder.h"
#include "bitmaps/transfer.h"
#include "ocutrax/ocutrax.h"
#include "sim_process.h"
#include "support/network.h"

namespace {

using ocutrax_bench::bound_socket;

using Clock = std::chrono::steady_clock;
namespace bm = ocutrax::bitmaps;

constexpr int32_t source_width = 1920;
constexpr int32_t source_height = 1080;
constexpr int32_t source_stride = (3 * source_width + 3) / 4 * 4;
constexpr uint16_t credit_window = 16;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A stimulus-like picture: smooth gradients, a few flat shapes and some noise.
std::vector<uint8_t> make_picture() {
    std::vector<uint8_t> p(static_cast<size_t>(source_stride) * source_height);
    std::minstd_rand noise(7);
    for (int32_t y = 0; y < source_height; ++y) {
        uint8_t* row = p.data() + static_cast<size_t>(y) * source_stride;
        for (int32_t x = 0; x < source_width; ++x) {
            const bool disc = (x - 960) * (x - 960) + (y - 540) * (y - 540) < 300 * 300;
            row[3 * x] = static_cast<uint8_t>(disc ? 40 : x * 255 / source_width);
            row[3 * x + 1] = static_cast<uint8_t>(disc ? 200 : y * 255 / source_height);
            row[3 * x + 2] = static_cast<uint8_t>((x + y) / 12 + noise() % 16);
        }
    }
    return p;
}

struct EncodeFigures {
    double floor_ms = 0;
    double encode_ms[4] = {};
    int64_t length[4] = {};
};

const int levels_of[4] = {2, 4, 5, 32};

EncodeFigures measure_encoding(const std::vector<uint8_t>& source, int rounds) {
    EncodeFigures out;
    std::vector<uint8_t> work(source.size());
    std::vector<double> floor;
    std::vector<double> times[4];
    bm::EncoderTables tables;
    for (int i = 0; i < rounds; ++i) {
        for (int code = 0; code < 4; ++code) {
            auto start = Clock::now();
            std::memcpy(work.data(), source.data(), source.size());
            floor.push_back(ms_since(start));
            bm::Picture picture{work.data(), source_width, source_height, source_stride};
            const bm::BackdropReply reply{640, 480, 0, 0, levels_of[code], 0};
            start = Clock::now();
            out.length[code] = bm::encode_bitmap(tables, picture, reply, 0);
            times[code].push_back(ms_since(start));
        }
    }
    out.floor_ms = median(floor);
    for (int code = 0; code < 4; ++code) {
        out.encode_ms[code] = median(times[code]);
    }
    return out;
}

// The library sends the encoded backdrop to the simulated tracker, announced each time.
bool library_transfers(const std::vector<uint8_t>& code, int rounds, std::vector<double>* out) {
    ocutrax_test::SimProcess sim({});
    if (!sim.listening()) {
        std::fprintf(stderr, "the simulated tracker did not start\n");
        return false;
    }
    if (open_ocutrax_system(0, nullptr) != OCUTRAX_OPEN_SUCCESS || ocutrax_open() != 0) {
        std::fprintf(stderr, "could not connect to the simulated tracker\n");
        close_ocutrax_system();
        return false;
    }
    bool ok = true;
    for (int i = 0; i < rounds && ok; ++i) {
        const auto reply = bm::start_backdrop_transfer(false, 0, 0, 1024, 768);
        ok = reply && reply->width == 640 && reply->height == 480 && reply->levels == 5;
        if (!ok) {
            std::fprintf(stderr, "the simulated tracker did not answer 640 x 480 in 5 levels\n");
            break;
        }
        const auto start = Clock::now();
        ok = bm::send_bitmap_data(code.data(), code.size(), bm::packet_size_for(5)) == 0;
        out->push_back(ms_since(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the tracker reads it back
    }
    close_ocutrax_system();
    sim.stop();
    return ok;
}

sockaddr_in address_of(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return a;
}

// The same packets over plain UDP: a peer thread grants the window, then one credit for each
// packet, and the sender sends whenever it holds a credit, the empty packet last.
bool floor_transfers(size_t length, int rounds, std::vector<double>* out) {
    const int peer = bound_socket("127.0.0.3");
    const int sender = bound_socket("127.0.0.4");
    if (peer < 0 || sender < 0) {
        std::perror("bind");
        return false;
    }
    const sockaddr_in peer_address = address_of(peer);
    const sockaddr_in sender_address = address_of(sender);
    const uint16_t packet_size = bm::packet_size_for(5);
    const int packets = static_cast<int>((length + packet_size - 1) / packet_size) + 1;
    std::atomic<bool> stop{false};
    std::thread granting([&] {
        uint8_t buffer[600];
        uint8_t ack[33] = {3};
        while (!stop.load()) {
            pollfd p{peer, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
            if (n <= 1) {
                continue;
            }
            ack[23] = buffer[0] == 1 ? credit_window : 1;  // a start, or one packet
            sendto(peer, ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(&sender_address),
                   sizeof sender_address);
        }
    });
    std::vector<uint8_t> packet(bm::max_bitmap_packet, 6);
    uint8_t start_message[2] = {1, 1};
    uint8_t ack[64];
    bool ok = true;
    for (int i = 0; i < rounds && ok; ++i) {
        sendto(sender, start_message, sizeof start_message, 0,
               reinterpret_cast<const sockaddr*>(&peer_address), sizeof peer_address);
        int credits = 0;
        const auto start = Clock::now();
        for (int sent = 0; sent < packets && ok;) {
            while (recv(sender, ack, sizeof ack, credits > 0 ? MSG_DONTWAIT : 0) > 0) {
                credits += ack[23];
            }
            if (credits > 0) {
                const size_t n = sent + 1 == packets ? 25 : packet_size + 25;
                ok = sendto(sender, packet.data(), n, 0,
                            reinterpret_cast<const sockaddr*>(&peer_address),
                            sizeof peer_address) == static_cast<ssize_t>(n);
                --credits;
                ++sent;
            }
        }
        out->push_back(ms_since(start));
        // The grants of the last packets, before the next round begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (recv(sender, ack, sizeof ack, MSG_DONTWAIT) > 0) {
        }
    }
    stop.store(true);
    granting.join();
    close(peer);
    close(sender);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
    const std::vector<uint8_t> source = make_picture();

    const EncodeFigures e = measure_encoding(source, rounds);
    std::printf("backdrop encoding, 1920 x 1080 to 640 x 480 (median of %d, one core)\n", rounds);
    std::printf("  floor: one pass over the source (memcpy of %zu bytes)  %7.2f ms\n",
                source.size(), e.floor_ms);
    const char* names[4] = {"8 colours, bit planes", "4 greys, bit planes",
                            "125 colours, 7-bit codes", "32 greys, 5-bit codes"};
    for (int code = 0; code < 4; ++code) {
        std::printf("  L = %2d  %-26s %7.2f ms  (%.1f x the floor, %lld bytes)\n", levels_of[code],
                    names[code], e.encode_ms[code], e.encode_ms[code] / e.floor_ms,
                    static_cast<long long>(e.length[code]));
    }

    const char* netns = std::getenv("OCUTRAX_NETNS");
    if (netns == nullptr || std::strcmp(netns, "1") != 0) {
        std::printf(
            "transfer: skipped (it opens sockets; run it in a private network namespace:\n"
            "  tests/net/isolated build/bench/bench_bitmap_encode)\n");
        return 0;
    }
    std::vector<uint8_t> work(source);
    bm::Picture picture{work.data(), source_width, source_height, source_stride};
    bm::EncoderTables tables;
    const int64_t length = bm::encode_bitmap(tables, picture, {640, 480, 0, 0, 5, 0}, 0);
    const std::vector<uint8_t> code(work.begin(), work.begin() + length);
    std::vector<double> library;
    std::vector<double> floor;
    if (!library_transfers(code, rounds, &library) ||
        !floor_transfers(code.size(), rounds, &floor)) {
        return 1;
    }
    const double l = median(library);
    const double f = median(floor);
    std::printf("backdrop transfer, %zu bytes in %zu packets and the empty one (median of %d)\n",
                code.size(), (code.size() + 510) / 511, rounds);
    std::printf("  to the simulated tracker          %7.2f ms\n", l);
    std::printf("  credit-limited plain UDP floor    %7.2f ms\n", f);
    std::printf("  ratio                             %7.2f\n", l / f);
    return 0;
}
