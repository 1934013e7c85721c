/*
 * Builds the link's outgoing packets in a 580-byte buffer and hands them to link_send. Each
 * builder zeroes the bytes it will use, writes the fields at fixed offsets and returns the full
 * length, even when that exceeds the buffer. The senders supply what a packet needs from shared
 * state: requests and messages draw on separate atomic counters, and control packets take both
 * names from the data status record under the link lock.
 */
#include "link/packets.h"

#include <array>
#include <atomic>
#include <cstring>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/transport.h"
#include "link/wire.h"

namespace ocutrax::link {

namespace {

std::atomic<uint32_t> request_counter{1};
std::atomic<uint32_t> message_counter{1};

size_t text_length(const char* text) {
    return text == nullptr ? 0 : std::strlen(text);
}

// Saturates instead of wrapping. A length of 65600 cast directly would become 64 and pass
// link_send's size check; as 65535 it is refused with -100.
uint16_t clamp_length(size_t length) {
    return static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length);
}

void write_name(wire::Writer& w, size_t offset, const char* name) {
    // 40 bytes: at most 39 characters and a NUL (the rest of the field is already zero).
    const size_t n = text_length(name);
    w.bytes(offset, name, n < 39 ? n : 39);
}

}  // namespace

size_t build_request(PacketBuffer out, uint32_t number, uint8_t subtype, uint32_t argument,
                     const char* text, uint16_t textless_length) {
    const size_t n = text_length(text);
    const size_t l = text != nullptr ? n + 1 : textless_length;
    // 28 bytes of header, the counted text or textless bytes, then two zero bytes. For "abc", l is
    // 4 with the NUL and the packet is 34 bytes; with no text and textless_length 0 it is 30.
    const size_t length = 30 + l;
    const size_t written = length < out.size() ? length : out.size();
    // The senders pass uninitialised stack buffers, so this clearing supplies the NUL, the padding
    // and every field not written below.
    std::memset(out.data(), 0, written);
    wire::Writer w(out);
    w.u8(packet::off_type, packet::request);
    w.u32(packet::off_number, number);
    w.u32(20, argument);
    w.u8(24, 0);
    w.u8(25, subtype);
    w.u16(26, clamp_length(l));
    if (text != nullptr) {
        // Text and NUL, then two zero bytes; a text too long for a datagram is not written.
        if (w.has(28, n + 3)) {
            w.bytes(28, text, n);
        }
    }
    return length;
}

size_t build_message(PacketBuffer out, uint32_t number, const char* text) {
    const size_t n = text_length(text);
    // The 31 are 28 header bytes, the NUL and two zero bytes. A text of 549 characters gives 580,
    // the largest packet link_send takes; one more and the send returns -100.
    const size_t length = n + 31;
    const size_t written = length < out.size() ? length : out.size();
    std::memset(out.data(), 0, written);
    wire::Writer w(out);
    w.u8(packet::off_type, packet::message);
    w.u32(packet::off_number, number);
    w.u32(20, 0);
    w.u8(24, 1);
    w.u8(25, 0);
    w.u16(26, clamp_length(n + 1));
    if (w.has(28, n + 3)) {
        w.bytes(28, text, n);
    }
    return length;
}

size_t build_control(PacketBuffer out, uint8_t subtype, const char* tracker_name,
                     const char* remote_name) {
    std::memset(out.data(), 0, packet::control_size);
    wire::Writer w(out);
    w.u8(packet::off_type, packet::control);
    w.u8(1, packet::library_marker);
    w.u8(packet::off_control_subtype, subtype);
    w.u8(packet::off_control_version, packet::protocol_version);
    write_name(w, packet::off_control_tracker_name, tracker_name);
    write_name(w, packet::off_control_remote_name, remote_name);
    w.bytes(packet::off_control_identification, packet::identification,
            packet::identification_length);
    return packet::control_size;
}

size_t build_node_data(PacketBuffer out, const uint8_t* data, uint16_t length) {
    // Four header bytes, the data and one zero byte after it. The sum is made in size_t, since a
    // length of 65535 would overflow 16 bits.
    const size_t total = size_t{length} + 5;
    const size_t written = total < out.size() ? total : out.size();
    std::memset(out.data(), 0, written);
    wire::Writer w(out);
    w.u8(packet::off_type, packet::node_data);
    w.u16(packet::off_node_data_length, length);
    if (w.has(packet::off_node_data, size_t{length} + 1)) {
        w.bytes(packet::off_node_data, data, length);
    }
    return total;
}

void seed_request_counter(const uint8_t own_address[4]) {
    request_counter.store(uint32_t{own_address[1]} * 2561u + uint32_t{own_address[2]} * 17u +
                          uint32_t{own_address[3]});
}

uint32_t next_request_number_for_testing() {
    return request_counter.load();
}

int16_t send_request(uint8_t subtype, uint32_t argument, const char* text, uint16_t textless_length,
                     const node_address& destination, uint32_t* number) {
    // Dummy mode returns before a number is drawn, so the counter, the last request number and the
    // caller's *number all stay unchanged.
    if (link_state().dummy_mode.load() != 0) {
        return 0;
    }
    // A caller that records the number holds the lock from before this call until it has
    // recorded it, so that the receive thread cannot apply the answer first. Requests whose
    // number nobody records go out without the lock.
    if (number != nullptr) {
        OCUTRAX_ASSERT_LINK_LOCK_HELD();
    }
    std::array<uint8_t, 580> buffer;
    const uint32_t n = request_counter.fetch_add(1);
    link_state().last_request_number.store(n);
    if (number != nullptr) {
        *number = n;
    }
    const size_t length = build_request(buffer, n, subtype, argument, text, textless_length);
    return link_send(destination, buffer.data(), clamp_length(length));
}

int16_t send_message(const char* text, const node_address& destination) {
    std::array<uint8_t, 580> buffer;
    const size_t length = build_message(buffer, message_counter.fetch_add(1), text);
    return link_send(destination, buffer.data(), clamp_length(length));
}

int16_t send_control(uint8_t subtype, const node_address& destination) {
    std::array<uint8_t, 580> buffer;
    {
        // The lock covers the reading of both names, so neither can change halfway through the
        // copy; it is released before the datagram is sent.
        OCUTRAX_LINK_GUARD();
        const data_status_record& record = data_status();
        build_control(buffer, subtype, record.tracker_name, record.self_name);
    }
    return link_send(destination, buffer.data(), packet::control_size);
}

int16_t send_node_data(const node_address& destination, const uint8_t* data, uint16_t length) {
    std::array<uint8_t, 580> buffer;
    const size_t total = build_node_data(buffer, data, length);
    return link_send(destination, buffer.data(), clamp_length(total));
}

}  // namespace ocutrax::link
