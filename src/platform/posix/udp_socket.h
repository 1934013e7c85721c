// The link's one UDP socket: IPv4, blocking, bound to every local address on one port, with
// broadcasts allowed. Addresses and ports are passed in network order as the wire carries them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ocutrax::platform {

struct UdpEndpoint {
    uint8_t address[4] = {0, 0, 0, 0};
    uint16_t port = 0;  // host order
};

class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates, binds (any address, port) and allows broadcast. 0, or a Windows Sockets error.
    int open(uint16_t port);
    bool is_open() const { return fd_ >= 0; }

    // One datagram; 0, or a Windows Sockets error number.
    int send_to(const UdpEndpoint& to, const uint8_t* bytes, size_t length);

    // Waits for one datagram: its length, or the negated Windows Sockets error number.
    // A datagram longer than capacity is an error (10040), never handed on cut short.
    long receive_from(uint8_t* buffer, size_t capacity, UdpEndpoint* from);

    // Wakes a thread blocked in receive_from, which then fails; close() afterwards.
    void shut_down();
    void close();

  private:
    int fd_ = -1;
};

}  // namespace ocutrax::platform
