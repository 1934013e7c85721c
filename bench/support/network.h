// What the benchmarks that open sockets share: the check that they run inside a private network
// namespace (tests/net/isolated), never on this machine's own network, and the plain socket pair
// on loopback whose blocking receive is the floor of the latency figures.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ocutrax_bench {

// True inside a private network namespace; otherwise says how to run the program there.
inline bool in_private_network(const char* program, const char* arguments) {
    const char* netns = std::getenv("OCUTRAX_NETNS");
    if (netns != nullptr && std::strcmp(netns, "1") == 0) {
        return true;
    }
    std::fprintf(stderr,
                 "This benchmark opens sockets and runs only in a private network namespace:\n"
                 "  tests/net/isolated build/bench/%s %s\n",
                 program, arguments);
    return false;
}

// A UDP socket bound to the address and port given (0: any free port); -1 when it cannot be made.
inline int bound_socket(const char* ip, uint16_t port = 0) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A receiving socket bound to 127.0.0.1:4001 and a sending one: tx sends to `to`, rx receives.
struct PlainPair {
    int rx = -1;
    int tx = -1;
    sockaddr_in to{};

    PlainPair() = default;
    PlainPair(const PlainPair&) = delete;
    PlainPair& operator=(const PlainPair&) = delete;
    ~PlainPair() {
        if (rx >= 0) {
            close(rx);
        }
        if (tx >= 0) {
            close(tx);
        }
    }

    // False (with a message) when the sockets cannot be made.
    bool open() {
        rx = socket(AF_INET, SOCK_DGRAM, 0);
        tx = socket(AF_INET, SOCK_DGRAM, 0);
        to.sin_family = AF_INET;
        to.sin_port = htons(4001);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (rx < 0 || tx < 0 || bind(rx, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            std::perror("plain socket pair");
            return false;
        }
        return true;
    }
    void send(const void* bytes, size_t length) const {
        sendto(tx, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
};

}  // namespace ocutrax_bench
