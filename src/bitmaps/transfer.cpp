/*
 * Announces a backdrop to the tracker, then feeds it numbered packets at the pace its
 * acknowledgements permit. start_backdrop_transfer comes first: it clears old acknowledgements and
 * credits, and its answer gives the size and levels to encode for. send_bitmap_data then polls
 * bitmap_ack_count, turning positive sums into credits and negative ones into a step back or an
 * end. The credits and the packet number are one shared state without a lock, so transfers must
 * not overlap.
 */
#include "bitmaps/transfer.h"

#include <array>
#include <cstdio>
#include <thread>

#include "input/break_state.h"
#include "link/connection.h"
#include "link/frame.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/packets.h"
#include "link/transport.h"
#include "link/wire.h"
#include "ocutrax/ocutrax.h"
#include "timing/clock.h"
#include "tracker/commands.h"
#include "tracker/messages.h"

namespace ocutrax::bitmaps {

namespace {

constexpr size_t off_packet_number = 20;
constexpr size_t off_data_length = 22;
constexpr size_t off_data = 24;

// The transfer under way: the packets the tracker still allows, and the next to send.
struct TransferState {
    int32_t packet_credits = 0;
    int32_t next_packet_number = 1;
};

TransferState& transfer_state() {
    static TransferState state;
    return state;
}

int16_t printf_command(const char* text) {
    return tracker::timed_command(tracker::formatted_command_timeout_ms, text);
}

}  // namespace

size_t build_bitmap_packet(std::span<uint8_t, max_bitmap_packet> out, const uint8_t* data,
                           uint16_t length, uint16_t number) {
    const size_t total = bitmap_packet_overhead + length;
    wire::Writer w(out);
    // Clearing first gives the closing zero byte and the header bytes that are not set below. With
    // 512 data bytes the total is 537, exactly the size of out.
    for (size_t i = 0; i < total; ++i) {
        w.u8(i, 0);
    }
    w.u8(link::packet::off_type, link::packet::image);
    w.u8(1, link::packet::library_marker);
    w.u16(off_packet_number, number);
    w.u16(off_data_length, length);
    w.bytes(off_data, data, length);
    return total;
}

int16_t bitmap_packet(const uint8_t* data, uint16_t length, uint16_t number) {
    if (const auto r = link::check_frame(
            link::Frame{}.dummy(0).quiet(link::quiet_blocks_messages).needs_connection())) {
        return *r;
    }
    // Null data is accepted with length 0, since the packet that ends a transfer carries none.
    if (length > max_bitmap_data || (data == nullptr && length > 0)) {
        return OCUTRAX_BAD_ARGUMENT;
    }
    std::array<uint8_t, max_bitmap_packet> packet;
    const size_t total = build_bitmap_packet(packet, data, length, number);
    node_address destination;
    {
        // The address is copied in a scope of its own, so this guard is released before the send.
        OCUTRAX_LINK_GUARD();
        destination = link::link_state().tracker_address;
    }
    return link::link_send(destination, packet.data(), static_cast<uint16_t>(total));
}

int16_t bitmap_ack_count() {
    OCUTRAX_LINK_GUARD();
    link::LinkState& s = link::link_state();
    // Reading and clearing under one guard loses no acknowledgement that arrives between the two.
    // The unsigned sum is then read as signed: 65531 comes back as -5.
    const uint16_t total = s.bitmap_ack_total.load();
    s.bitmap_ack_total.store(0);
    return static_cast<int16_t>(total);
}

std::optional<BackdropReply> start_backdrop_transfer(bool grey, int x, int y, int width,
                                                     int height) {
    // Acknowledgements left over from an earlier transfer must not count as credits for this one.
    bitmap_ack_count();
    transfer_state().packet_credits = 0;

    char command[96];
    std::snprintf(command, sizeof command, "start_bitmap_transfer %d %d %d %d %d", grey ? 1 : 0, x,
                  y, width, height);
    if (printf_command(command) != 0) {
        return std::nullopt;
    }
    char answer[link::reply_text_limit + 1] = {};
    tracker::last_message(answer);
    BackdropReply r;
    const int read = std::sscanf(answer, "%d %d %d %d %d %d", &r.width, &r.height, &r.top,
                                 &r.bottom, &r.levels, &r.extra);
    // Beyond the numbers the tracker may send, the size and margins must fit the picture's
    // tables and rows; an answer that does not is refused like any other unusable one.
    if (read != 6 || !acceptable(r)) {
        // The command was accepted by this point, so the tracker has to be told that no data will
        // follow; after a refused command there is nothing to stop.
        stop_backdrop_transfer();
        return std::nullopt;
    }
    return r;
}

void stop_backdrop_transfer() {
    printf_command("stop_bitmap_transfer");
}

int send_bitmap_data(const uint8_t* data, size_t length, uint16_t packet_size) {
    TransferState& state = transfer_state();
    uint32_t heard = timing::milliseconds();
    state.next_packet_number = 1;
    while (link::is_connected() != 0 && !input::break_requested()) {
        if (timing::milliseconds() - heard > ack_watchdog_ms) {
            stop_backdrop_transfer();
            return -1;
        }
        const int16_t n = bitmap_ack_count();
        if (n != 0) {
            heard = timing::milliseconds();
        }
        if (n < 0) {
            if (n == ack_end) {
                return -1;
            }
            const int32_t m = -static_cast<int32_t>(n);
            // With packet 8 next, a sum of -5 goes back to packet 5, and 6 and 7 are sent again
            // after it; -8 asks for a packet not yet sent. The stop value needs its own test
            // because its 32001 could lie below the next number in a very long transfer.
            if (n == ack_end_with_stop || m >= state.next_packet_number) {
                // A stop, or a resend request for a packet not yet sent.
                stop_backdrop_transfer();
                return -1;
            }
            state.next_packet_number = m;
        } else {
            state.packet_credits += n;
        }
        // Waiting goes back through the loop's head, so a lost connection, a break or the watchdog
        // can still end it.
        if (state.packet_credits <= 0) {
            std::this_thread::yield();
            continue;
        }
        // The offset follows from the number alone, which is what makes a resend possible. For
        // 1200 bytes in packets of 512, packets 1 and 2 are full, packet 3 has 176 bytes, and
        // packet 4 starts beyond the end and is empty.
        const size_t offset = static_cast<size_t>(state.next_packet_number - 1) * packet_size;
        const size_t left = offset < length ? length - offset : 0;
        const auto count = static_cast<uint16_t>(left < packet_size ? left : packet_size);
        const auto number = static_cast<uint16_t>(state.next_packet_number);
        ++state.next_packet_number;
        // The empty packet also waits for a credit, so those 1200 bytes need four.
        if (count == 0) {
            return bitmap_packet(data, 0, number);  // the empty packet ends the transfer
        }
        if (bitmap_packet(data + offset, count, number) != 0) {
            stop_backdrop_transfer();
            return -1;
        }
        --state.packet_credits;
    }
    return -1;
}

}  // namespace ocutrax::bitmaps
