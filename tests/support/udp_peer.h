// A bare UDP endpoint for tests: sends and receives raw datagrams on a given local address, to
// play a node that the library talks to without using the library's own packet code.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ocutrax_test {

struct Datagram {
    std::vector<uint8_t> bytes;
    std::string from_ip;
    uint16_t from_port = 0;
    std::string to_ip;  // the destination address the datagram carried
};

class UdpPeer {
  public:
    // Binds ip:port (port 0 picks one); broadcasts allowed.
    UdpPeer(const std::string& ip, uint16_t port);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }
    bool send_to(const std::string& ip, uint16_t port, const std::vector<uint8_t>& bytes);
    std::optional<Datagram> receive(std::chrono::milliseconds timeout);

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace ocutrax_test
