// Everything the tracker sends goes through the outbox: it knows who follows the tracker (the
// connected display computer and the broadcast listeners), stamps the common header as a packet
// leaves, numbers the tracker's own packets, holds answers back for the reply delay and applies
// the loss faults (silent, the next n lost, a loss percentage) in this one place.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "packets.h"
#include "udp_socket.h"

namespace ocutrax_sim {

class Tracker;

// Offset 4 of a packet: the tracker's own count of what it sends, or the number the packet
// already carries (a reply keeps its request's number, a data packet its own).
enum class Numbering { own, kept };
// Whether it leaves at once or as an answer to a request, which waits for the reply delay.
enum class Timing { now, as_reply };

struct Followers {
    std::optional<sockaddr_in> peer;     // the connected display computer
    std::vector<sockaddr_in> listeners;  // broadcast listeners

    bool is_peer(const sockaddr_in& from) const;
    bool is_listener(const sockaddr_in& from) const;
    void forget_listener(const sockaddr_in& from);
};

class Outbox {
  public:
    explicit Outbox(Tracker& tracker) : tracker_(tracker) {}

    // The sockets it sends from (the tracker port and the remote port); null while stopped.
    void attach(UdpSocket* tracker_port, UdpSocket* remote_port);

    Followers followers;

    // A control packet (no common header), from the tracker port or the remote port.
    void control(const sockaddr_in& to, const ControlOut& control, bool remote_port = false);
    // A packet with the common header to one display computer.
    void send(const sockaddr_in& to, std::vector<std::uint8_t> bytes, Numbering numbering,
              Timing timing);
    // A packet for whoever follows the tracker.
    void to_followers(const std::vector<std::uint8_t>& bytes, Numbering numbering = Numbering::own);
    // A status notice to the followers: a header with nothing else, sent when the state changes
    // with nothing else to say.
    void status();

    void set_reply_delay_ms(std::uint32_t ms) { reply_delay_ms_ = ms; }
    void drop_next(unsigned n) { drop_count_ = n; }

    // When the first delayed answer is due (tracker microseconds), and sending those due.
    std::optional<std::uint64_t> next_due_us() const;
    void run_due();

  private:
    struct Outgoing {
        std::vector<std::uint8_t> bytes;
        sockaddr_in to{};
        UdpSocket* via = nullptr;
        bool header = false;        // stamp the common header when it leaves
        bool own_sequence = false;  // and the tracker's own packet count at offset 4
        std::uint64_t due_ms = 0;
    };
    void transmit(Outgoing& packet);

    Tracker& tracker_;
    UdpSocket* tracker_port_ = nullptr;
    UdpSocket* remote_port_ = nullptr;
    std::uint32_t own_sequence_ = 0;
    std::uint32_t reply_delay_ms_ = 0;
    unsigned drop_count_ = 0;
    std::minstd_rand loss_random_{589};
    std::vector<Outgoing> pending_;
};

}  // namespace ocutrax_sim
