/*
 * Plays the tracker's end of the link over one UDP socket, so that a benchmark decides which
 * packets the library receives and when. connect_library comes first: it binds the socket and
 * answers the library's connect request from a second thread. That exchange stores the library's
 * address in display_, which the send methods use as their destination. After it, requests can be
 * read and answered, and mode changes or sample packets sent at will.
 */
#include "support/feeder.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "link/packets.h"
#include "ocutrax/ocutrax.h"

namespace ocutrax_bench {

namespace {

namespace pk = ocutrax::link::packet;

// High byte first, the network's order: 0x1234 is stored as 0x12, 0x34.
void put16(std::array<uint8_t, 580>& p, size_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v >> 8);
    p[at + 1] = static_cast<uint8_t>(v);
}

void put32(std::array<uint8_t, 580>& p, size_t at, uint32_t v) {
    put16(p, at, static_cast<uint16_t>(v >> 16));
    put16(p, at + 2, static_cast<uint16_t>(v));
}

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Splits the time into whole seconds and microseconds: 2500 ms becomes 2 s and 500000 us. A time
// of 0 makes the socket wait without limit.
void receive_timeout(int fd, int ms) {
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

}  // namespace

Feeder::~Feeder() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool Feeder::connect_library() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_port = htons(589);
    inet_pton(AF_INET, "127.0.0.2", &own.sin_addr);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
        std::perror("feeder socket");
        return false;
    }
    bool answered = false;
    // The answer needs its own thread because ocutrax_open waits for it on this one.
    std::thread answer([&] { answered = answer_connection(2000) >= 0; });
    const bool opened =
        open_ocutrax_system(OCUTRAX_STANDARD_QUEUE_SIZE, nullptr) == OCUTRAX_OPEN_SUCCESS;
    const int16_t connected = opened ? ocutrax_open() : OCUTRAX_LINK_NOT_OPEN;
    // The join comes before answered is read, and also when opening failed; the thread then ends
    // once its 2000 ms receive times out.
    answer.join();
    if (!answered || connected != 0) {
        std::fprintf(stderr, "the feeder could not be connected: %d\n", connected);
        return false;
    }
    ocutrax_reset_data(1);
    ocutrax_data_switch(OCUTRAX_LINK_SAMPLES | OCUTRAX_LINK_EVENTS);
    return true;
}

// Returns the steady-clock time in ns taken just before the reply is sent, after any delay, or -1
// on a timeout or failed send. The timeout applies to each receive, so an unrelated packet starts
// the wait afresh.
int64_t Feeder::answer_connection(int timeout_ms, int delay_ms) {
    std::array<uint8_t, 580> in{};
    receive_timeout(fd_, timeout_ms);
    for (;;) {
        socklen_t length = sizeof display_;
        const ssize_t n =
            recvfrom(fd_, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&display_), &length);
        if (n < 1) {
            return -1;
        }
        if (in[0] == pk::control && in[pk::off_control_subtype] == pk::control_connect) {
            break;
        }
    }
    std::array<uint8_t, 580> out{};
    ocutrax::link::build_control(out, pk::control_accepted, "Feeder", "");
    // The version text starts with the identification's last word, which it overlaps.
    const char version[] = "OCUTRAX 4.2 (feeder)";
    std::memcpy(out.data() + pk::off_control_version_text, version, sizeof version);
    if (delay_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    }
    const int64_t at = now_ns();
    if (sendto(fd_, out.data(), pk::control_size, 0, reinterpret_cast<sockaddr*>(&display_),
               sizeof display_) != static_cast<ssize_t>(pk::control_size)) {
        return -1;
    }
    return at;
}

bool Feeder::receive_request(uint32_t* number, int timeout_ms) {
    std::array<uint8_t, 580> in{};
    receive_timeout(fd_, timeout_ms);
    for (;;) {
        // The number fills bytes 4 to 7, so a shorter packet ends the wait as a timeout does.
        const ssize_t n = recv(fd_, in.data(), in.size(), 0);
        if (n < 8) {
            return false;
        }
        if (in[0] == pk::request) {
            *number = static_cast<uint32_t>(in[4]) << 24 | static_cast<uint32_t>(in[5]) << 16 |
                      static_cast<uint32_t>(in[6]) << 8 | in[7];
            return true;
        }
    }
}

long Feeder::send_command_result(uint32_t number, uint16_t code) {
    std::array<uint8_t, 580> p{};
    p[0] = pk::reply;
    put32(p, pk::off_number, number);
    put16(p, pk::off_reply_subtype, pk::reply_command);
    put16(p, pk::off_reply_a, code);
    return sendto(fd_, p.data(), pk::off_reply_text, 0,
                  reinterpret_cast<const sockaddr*>(&display_), sizeof display_);
}

long Feeder::send_mode(uint8_t mode, uint8_t changing) {
    // A reply of a subtype that carries nothing: only its header is applied.
    std::array<uint8_t, 580> p{};
    p[0] = pk::reply;
    p[pk::off_mode] = mode;
    p[pk::off_mode_change] = changing;
    return sendto(fd_, p.data(), pk::off_reply_text, 0,
                  reinterpret_cast<const sockaddr*>(&display_), sizeof display_);
}

// Packs count samples into one packet. The first takes 20 bytes and each later one 17, after a
// 44-byte header, so at most 31 fit in the 580 bytes (574 used).
long Feeder::send_samples(uint32_t time, int count) {
    std::array<uint8_t, 580>& p = packet_;
    p.fill(0);
    p[0] = pk::data;
    p[2] = 14;  // recording
    put32(p, 4, number_++);
    put32(p, 8, time);
    put16(p, 30, 10);
    put16(p, 32, 10);
    put16(p, 36, 0xC000);
    size_t at = 44;
    for (int i = 0; i < count; ++i) {
        const bool whole = i == 0;
        const size_t length = whole ? 2 + 4 + 8 + 4 : 2 + 1 + 8 + 4;
        // The length leaves out its own two bytes, and the top bit marks the last sample: a lone
        // sample has 0x8000 | 18 = 0x8012.
        put16(p, at, static_cast<uint16_t>((i + 1 == count ? 0x8000 : 0) | length));
        size_t c = at + 2;
        put16(p, c, static_cast<uint16_t>(0xC000 | (whole ? 0x2000 : 0) | 0x0400 | 0x0100 | 1));
        c += 2;
        if (whole) {
            put32(p, c, time);
            c += 4;
        } else {
            // Later samples carry this one byte in place of the four-byte time.
            p[c++] = 1;
        }
        for (int v = 0; v < 4; ++v) {
            put16(p, c, static_cast<uint16_t>(5000 + v));
            c += 2;
        }
        put16(p, c, 900);
        put16(p, c + 2, 910);
        at += 2 + length;
    }
    // Known only after the loop: two samples give 20 + 17 = 37, and 81 bytes are sent.
    put16(p, 20, static_cast<uint16_t>(at - 44));
    return sendto(fd_, p.data(), at, 0, reinterpret_cast<const sockaddr*>(&display_),
                  sizeof display_);
}

}  // namespace ocutrax_bench
