/*
 * Plays the tracker's side of the link over UDP, with a thread that polls one socket and sorts
 * datagrams by their first byte: 99 for a connection request, 1 for a command, 6 for a bitmap
 * packet. A connection request stores the sender's address, and until one has come nothing can be
 * sent. Commands and bitmap packets are recorded under the mutex, then passed to the test's
 * scripts with the mutex free, and the resulting acknowledgements go out from the same thread. A
 * test may meanwhile read copies of the records or send acknowledgements itself.
 */
#include "scripted_tracker.h"

#include <cstring>

using namespace std::chrono_literals;

namespace bitmaps_test {

namespace {

// Numbers in the packets have their high byte first. The caller must make sure that at + 1 lies
// inside the vector.
uint16_t be16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// A reply packet (type 3) with the common header: idle mode, no mode change.
std::vector<uint8_t> reply(uint32_t number, uint16_t subtype, uint16_t a, const std::string& text) {
    // A 32-byte header, the text and a closing zero. An acknowledgement has no text and so takes
    // 33 bytes.
    std::vector<uint8_t> b(32 + text.size() + 1, 0);
    b[0] = 3;
    b[2] = 1;
    for (int i = 0; i < 4; ++i) {
        b[4 + i] = static_cast<uint8_t>(number >> (24 - 8 * i));
    }
    put16(b, 20, subtype);
    put16(b, 22, a);
    put16(b, 30, static_cast<uint16_t>(text.size()));
    std::memcpy(b.data() + 32, text.data(), text.size());
    return b;
}

// The acceptance of a connection: control subtype 129, protocol version 3.
std::vector<uint8_t> acceptance() {
    std::vector<uint8_t> b(136, 0);
    b[0] = 99;
    b[20] = 129;
    b[21] = 3;
    // Only the 15 letters are copied; the zeros already in the buffer end the name.
    std::memcpy(b.data() + 26, "ScriptedTracker", 15);
    std::memcpy(b.data() + 106, "QV LABWORKS OCUTRAX", 19);
    std::memcpy(b.data() + 118, "OCUTRAX", 7);
    return b;
}

}  // namespace

ScriptedTracker::ScriptedTracker(CommandScript on_command, BitmapScript on_bitmap)
    : peer_("127.0.0.2", 589),
      on_command_(std::move(on_command)),
      on_bitmap_(std::move(on_bitmap)) {
    if (peer_.ok()) {
        // Started in the body, when all members are constructed, because run() uses them at once.
        thread_ = std::thread([this] { run(); });
    }
}

// The lock is released before the join, since run() needs the mutex to see stopping_ and would
// otherwise never end. The join may take as long as a running script and its pauses.
ScriptedTracker::~ScriptedTracker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ScriptedTracker::send(std::vector<uint8_t> bytes) {
    std::string ip;
    uint16_t port = 0;
    {
        std::lock_guard lock(mutex_);
        ip = display_ip_;
        port = display_port_;
    }
    // Port 0 means that no connection request has arrived yet; the bytes are then dropped.
    if (port != 0) {
        peer_.send_to(ip, port, bytes);
    }
}

void ScriptedTracker::send_ack(int16_t value) {
    // The cast keeps the bit pattern, so -2 travels as 0xFFFE.
    send(reply(0, 50, static_cast<uint16_t>(value), ""));
}

void ScriptedTracker::send_acks(const std::vector<Ack>& acks) {
    for (const Ack& a : acks) {
        // Each pause counts from the acknowledgement before it. When run() is the caller, no
        // datagram is read during the pause.
        std::this_thread::sleep_for(a.after);
        send_ack(a.value);
    }
}

std::vector<std::string> ScriptedTracker::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<BitmapPacket> ScriptedTracker::bitmap_packets() const {
    std::lock_guard lock(mutex_);
    return bitmaps_;
}

void ScriptedTracker::answer_command(const std::vector<uint8_t>& bytes) {
    const uint32_t number = (uint32_t{bytes[4]} << 24) | (uint32_t{bytes[5]} << 16) |
                            (uint32_t{bytes[6]} << 8) | bytes[7];
    const size_t length = be16(bytes, 26);
    std::string text;
    // The text ends at the first of three limits: the datagram's end, the length field or a zero
    // byte.
    for (size_t i = 28; i < bytes.size() && i < 28 + length && bytes[i] != 0; ++i) {
        text.push_back(static_cast<char>(bytes[i]));
    }
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(text);
    }
    // Without a script, every command is accepted with code 0 and no text.
    const CommandAnswer answer = on_command_ ? on_command_(text) : CommandAnswer{};
    send(reply(number, 22, answer.code, answer.text));
    send_acks(answer.acks);
}

void ScriptedTracker::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        const auto got = peer_.receive(10ms);
        if (!got || got->bytes.empty()) {
            continue;
        }
        const std::vector<uint8_t>& b = got->bytes;
        if (b[0] == 99 && b.size() > 20 && (b[20] == 1 || b[20] == 2)) {
            {
                std::lock_guard lock(mutex_);
                display_ip_ = got->from_ip;
                display_port_ = got->from_port;
            }
            send(acceptance());
        } else if (b[0] == 1 && b.size() >= 30 && b[25] == 22) {
            answer_command(b);
        } else if (b[0] == 6 && b.size() >= 25) {
            BitmapPacket p;
            p.number = be16(b, 20);
            p.length = be16(b, 22);
            p.datagram = b.size();
            // The length field is not trusted beyond the datagram. A full packet of 537 bytes
            // yields 512 data bytes, leaving out the 24 of the header and the one at the end.
            p.data.assign(b.begin() + 24,
                          b.begin() + 24 + std::min<size_t>(p.length, b.size() - 24));
            p.arrived = std::chrono::steady_clock::now();
            {
                std::lock_guard lock(mutex_);
                // Recorded before the script runs, so a packet is already in the list when its
                // acknowledgements go out.
                bitmaps_.push_back(p);
            }
            if (on_bitmap_) {
                send_acks(on_bitmap_(p));
            }
        }
    }
}

ScriptedTracker::CommandScript answer_backdrop(const std::string& answer, std::vector<Ack> acks) {
    return [answer, acks](const std::string& text) {
        if (text.rfind("start_bitmap_transfer", 0) == 0) {
            return CommandAnswer{0, answer, acks};
        }
        return CommandAnswer{};
    };
}

}  // namespace bitmaps_test
