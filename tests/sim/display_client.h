// A display computer for the simulator's tests, written from the packet layouts with no code of
// the simulator's own: it builds requests, messages, keys and control packets byte by byte and
// reads the tracker's answers the same way, so a fault in the simulator's packet code shows.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "udp_peer.h"

namespace sim_test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline constexpr const char* tracker_ip = "127.0.0.2";
inline constexpr std::uint16_t tracker_port = 589;

std::uint16_t be16(const Bytes& b, std::size_t at);
std::uint32_t be32(const Bytes& b, std::size_t at);
std::string text_at(const Bytes& b, std::size_t at, std::size_t max);

Bytes control_packet(std::uint8_t subtype,
                     const std::string& identification = "QV LABWORKS OCUTRAX");
Bytes request_packet(std::uint8_t subtype, std::uint32_t number, const std::string& text,
                     std::uint16_t text_less_length = 0);
Bytes message_packet(std::uint32_t number, const std::string& text);
Bytes key_packet(std::uint16_t code, std::int8_t state = 10);

// One reply (type 3) as the display computer reads it.
struct Reply {
    std::uint8_t mode = 0;
    std::uint8_t changing = 0;
    std::uint32_t number = 0;
    std::uint32_t time = 0;
    std::uint16_t subtype = 0;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::string text;
    std::uint16_t word14 = 0;
    std::uint16_t word16 = 0;
    std::uint8_t flags18 = 0;
    std::uint8_t byte19 = 0;
};
Reply read_reply(const Bytes& b);

class DisplayClient {
  public:
    explicit DisplayClient(const std::string& ip = "127.0.0.1", std::uint16_t port = 0);

    bool ok() const { return peer_.ok(); }
    std::uint16_t port() const { return peer_.port(); }
    void send(const Bytes& bytes, const std::string& ip = tracker_ip,
              std::uint16_t port = tracker_port);
    // The next datagram, from anyone.
    std::optional<ocutrax_test::Datagram> next(std::chrono::milliseconds timeout = 1000ms);
    // The oldest datagram not yet taken whose type (and, for control packets, subtype at 20;
    // for replies, subtype at 20-21) matches; the others stay for later calls, in order.
    std::optional<ocutrax_test::Datagram> expect(std::uint8_t type, int subtype = -1,
                                                 std::chrono::milliseconds timeout = 1000ms);
    // Forgets every datagram received and not yet taken.
    void forget();

    // Connects with the control subtype and returns the tracker's control answer.
    std::optional<ocutrax_test::Datagram> connect(std::uint8_t subtype = 2);
    // Sends a command and returns its reply (subtype 22 with the request's number).
    std::optional<Reply> command(const std::string& text);
    std::optional<Reply> read(const std::string& name);
    std::optional<Reply> time_request();
    // The next reply of the subtype (100, 101, 103, 150, 1 ...).
    std::optional<Reply> reply(std::uint16_t subtype, std::chrono::milliseconds timeout = 1000ms);

  private:
    std::optional<Reply> numbered_reply(std::uint16_t subtype, std::uint32_t number);

    ocutrax_test::UdpPeer peer_;
    std::uint32_t next_number_ = 5000;
    std::deque<ocutrax_test::Datagram> waiting_;
};

}  // namespace sim_test
