// A tracker that follows a test's script, written from the packet layouts with no code of the
// library's or the simulator's: it accepts the connection, answers each command with what the
// script says, and answers each bitmap packet with the acknowledgements the script gives, so that
// a test decides exactly when the library gets its credits, resend requests and stops.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "udp_peer.h"

namespace bitmaps_test {

// One acknowledgement, sent after a pause of its own.
struct Ack {
    int16_t value = 0;
    std::chrono::milliseconds after{0};
};

struct CommandAnswer {
    uint16_t code = 0;  // 0 accepted; the library sees it negated
    std::string text;
    std::vector<Ack> acks;  // sent after the reply
};

struct BitmapPacket {
    uint16_t number = 0;
    uint16_t length = 0;  // the length field
    size_t datagram = 0;  // bytes of the datagram
    std::vector<uint8_t> data;
    std::chrono::steady_clock::time_point arrived;
};

class ScriptedTracker {
  public:
    using CommandScript = std::function<CommandAnswer(const std::string& text)>;
    using BitmapScript = std::function<std::vector<Ack>(const BitmapPacket& packet)>;

    // Listens where the library looks for its tracker (127.0.0.2, port 589).
    ScriptedTracker(CommandScript on_command, BitmapScript on_bitmap);
    ~ScriptedTracker();
    ScriptedTracker(const ScriptedTracker&) = delete;
    ScriptedTracker& operator=(const ScriptedTracker&) = delete;

    bool ok() const { return peer_.ok(); }
    void send_ack(int16_t value);
    std::vector<std::string> commands() const;
    std::vector<BitmapPacket> bitmap_packets() const;

  private:
    void run();
    void answer_command(const std::vector<uint8_t>& bytes);
    void send_acks(const std::vector<Ack>& acks);
    void send(std::vector<uint8_t> bytes);

    ocutrax_test::UdpPeer peer_;
    CommandScript on_command_;
    BitmapScript on_bitmap_;
    std::string display_ip_;
    uint16_t display_port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::vector<BitmapPacket> bitmaps_;
    bool stopping_ = false;
    std::thread thread_;
};

// A command script that answers the backdrop announcement with `answer` (and the acks) and
// accepts every other command.
ScriptedTracker::CommandScript answer_backdrop(const std::string& answer,
                                               std::vector<Ack> acks = {});

}  // namespace bitmaps_test
