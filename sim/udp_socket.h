// One non-blocking UDP socket of the tracker, bound to one address and port.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ocutrax_sim {

// A UDP endpoint in the form the log and the observation calls show it.
std::string endpoint_text(const sockaddr_in& address);
std::string ip_text(const sockaddr_in& address);
// Parses dotted IPv4 text; false if it is not one.
bool parse_ipv4(const std::string& text, in_addr* out);

class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to ip:port with address reuse (so that the wildcard socket for broadcasts and the
    // one on the tracker's own address share the port) and broadcast allowed. False, with the
    // reason, if the socket cannot be made or bound.
    bool open(const std::string& ip, std::uint16_t port, std::string* error);
    void close();
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::uint16_t port() const { return port_; }

    // Takes one datagram into the buffer: true with *length its full length (above the buffer's
    // size when it was cut short); false when nothing is waiting, or on an error (*failed).
    bool receive(std::span<std::uint8_t> buffer, sockaddr_in* from, std::size_t* length,
                 bool* failed);
    bool send_to(const sockaddr_in& to, std::span<const std::uint8_t> bytes, std::string* error);

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace ocutrax_sim
