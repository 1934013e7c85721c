// The packets the tracker speaks: their numbers, the reading of what the display computer sends
// and the building of what the tracker sends. Offsets are bytes from the start of the datagram;
// every integer is big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ocutrax_sim {

inline constexpr std::size_t max_datagram = 580;
inline constexpr std::string_view identification = "QV LABWORKS OCUTRAX";
inline constexpr std::size_t control_length = 136;
inline constexpr std::size_t max_name = 39;         // names in control packets
inline constexpr std::size_t max_reply_text = 199;  // what the display computer keeps of a text

namespace packet_type {
inline constexpr std::uint8_t request = 1;
inline constexpr std::uint8_t keybutton = 2;
inline constexpr std::uint8_t reply = 3;
inline constexpr std::uint8_t data = 4;
inline constexpr std::uint8_t message = 5;
inline constexpr std::uint8_t image = 6;
inline constexpr std::uint8_t file_block = 7;
inline constexpr std::uint8_t control = 99;
inline constexpr std::uint8_t node_data = 255;
}  // namespace packet_type

namespace control_subtype {
inline constexpr std::uint8_t connect_unless_busy = 1;
inline constexpr std::uint8_t connect = 2;
inline constexpr std::uint8_t connect_listener = 3;
inline constexpr std::uint8_t disconnect = 16;
inline constexpr std::uint8_t poll_trackers = 17;
inline constexpr std::uint8_t poll_remotes = 18;
inline constexpr std::uint8_t accepted = 129;
inline constexpr std::uint8_t refused = 130;
inline constexpr std::uint8_t ended = 144;
inline constexpr std::uint8_t tracker_answer = 145;
inline constexpr std::uint8_t remote_answer = 146;
}  // namespace control_subtype

namespace request_subtype {
inline constexpr std::uint8_t read = 21;
inline constexpr std::uint8_t command = 22;
inline constexpr std::uint8_t time = 40;
inline constexpr std::uint8_t image_ack = 50;
inline constexpr std::uint8_t file_block = 60;
inline constexpr std::uint8_t playback = 61;
}  // namespace request_subtype

namespace reply_subtype {
// A status notice: carries only the header (mode, mode-change flag, status words), sent when the
// tracker's state changes with nothing else to say. The display computer reads its header only.
inline constexpr std::uint16_t status = 1;
inline constexpr std::uint16_t message = 20;
inline constexpr std::uint16_t read = 21;
inline constexpr std::uint16_t command = 22;
inline constexpr std::uint16_t time = 40;
inline constexpr std::uint16_t target_shown = 100;
inline constexpr std::uint16_t target_hidden = 101;
inline constexpr std::uint16_t calibration_result = 103;
inline constexpr std::uint16_t menu_selection = 150;
}  // namespace reply_subtype

// ---- Received ---------------------------------------------------------------------------------

// Outcome of reading one received packet: the packet, or why it was rejected.
template <typename T>
struct Parsed {
    std::optional<T> packet;
    std::string problem;
};

struct ControlIn {
    std::uint8_t subtype = 0;
    std::uint8_t protocol_version = 0;
    std::string tracker_name;  // at offset 26
    std::string remote_name;   // at offset 66
};

struct RequestIn {
    std::uint32_t number = 0;
    std::uint32_t argument = 0;
    std::uint8_t subtype = 0;
    std::uint16_t text_length = 0;  // L at offset 26
    std::string text;
};

struct MessageIn {
    std::uint32_t number = 0;
    std::string text;
};

struct KeyIn {
    std::uint16_t code = 0;
    std::uint16_t modifier = 0;
    std::int8_t state = 0;
    std::uint8_t button = 0;
};

Parsed<ControlIn> parse_control(std::span<const std::uint8_t> bytes);
Parsed<RequestIn> parse_request(std::span<const std::uint8_t> bytes);
Parsed<MessageIn> parse_message(std::span<const std::uint8_t> bytes);
Parsed<KeyIn> parse_key(std::span<const std::uint8_t> bytes);

// ---- Sent -------------------------------------------------------------------------------------

// What the common header of every tracker packet (other than control packets) carries.
struct HeaderState {
    std::uint8_t mode = 1;
    std::uint8_t mode_changing = 0;
    std::uint32_t time_ms = 0;
    std::uint16_t word14 = 0;
    std::uint16_t word16 = 0;
    std::uint8_t flags18 = 0;
    std::uint8_t byte19 = 0;
};

// Writes the header fields into a built packet. The sequence number at offset 4 is written only
// when given: replies to requests already carry the request's number there.
void stamp_header(std::vector<std::uint8_t>& packet, const HeaderState& header,
                  std::optional<std::uint32_t> sequence);

struct ControlOut {
    std::uint8_t subtype = 0;
    std::uint8_t protocol_version = 3;
    std::string tracker_name;
    std::string remote_name;
    // Acceptance only: the version text written from offset 118 (it begins with "OCUTRAX"), or a
    // space at byte 126 for a first-generation tracker.
    std::string version_text;
    bool first_generation = false;
};
std::vector<std::uint8_t> build_control(const ControlOut& control);

struct ReplyOut {
    std::uint16_t subtype = 0;
    std::uint32_t number = 0;
    std::uint16_t value_a = 0;
    std::uint16_t value_b = 0;
    std::string text;
};
std::vector<std::uint8_t> build_reply(const ReplyOut& reply);

std::vector<std::uint8_t> build_key(std::uint16_t code, std::uint16_t modifier, std::int8_t state,
                                    std::uint8_t button, std::uint32_t time_ms);

// A file-transfer block (type 7): length 0 to 512 with that many bytes of the file at offset,
// or a negative length (an error code ending the transfer) with no data.
std::vector<std::uint8_t> build_file_block(std::uint32_t offset, std::int16_t length,
                                           std::span<const std::uint8_t> data);
// The name block that opens a transfer: the file's size and its name on the tracker.
std::vector<std::uint8_t> build_name_block(std::uint32_t size, std::string_view path);
inline constexpr std::int16_t name_block_length = 999;
inline constexpr std::size_t max_file_block = 512;

// One line describing a packet, for the readable log.
std::string describe_packet(std::span<const std::uint8_t> bytes);

}  // namespace ocutrax_sim
