/*
 * Turns received datagrams into typed packets, builds the ones to send and describes packets for
 * the log. The parsers do not look at the type byte at offset 0, so the caller has to choose the
 * parser by it, as describe_packet does; they answer with either a packet or a problem text. The
 * builders lay out a packet's own fields, and stamp_header later fills in the common header, so a
 * built packet other than a control packet is not complete until it has been stamped. Nothing here
 * keeps state between calls.
 */
#include "packets.h"

#include <algorithm>
#include <cstdio>

#include "wire.h"

namespace ocutrax_sim {

namespace {

// The control packet's fields follow one another without gaps: 26 + 40 = 66 for the second name
// and 66 + 40 = 106 for the identification. Names are held to max_name (39), which leaves the
// field's last byte for a NUL.
constexpr std::size_t name_field = 40;
constexpr std::size_t tracker_name_offset = 26;
constexpr std::size_t remote_name_offset = 66;
constexpr std::size_t identification_offset = 106;
// The identification is 19 characters long and its last word starts at its index 12, so 106 + 12 =
// 118 is where "OCUTRAX" begins. The version text is laid over that word.
constexpr std::size_t version_offset = 118;
// "OCUTRAX" fills bytes 118 to 124 and its NUL is byte 125, so this is the first byte after the
// identification's end. It is also index 8 of a version text, which is why check_options forbids a
// space there.
constexpr std::size_t first_generation_offset = 126;

// Counts bytes, not characters, so a multi-byte character at the limit can be split. A shorter
// text comes back whole.
std::string cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, std::min(text.size(), limit)));
}

// Texts from the network may hold anything; the log shows them printable and bounded.
std::string printable(std::string_view text) {
    // The quote and the backslash are escaped along with the unprintable bytes, because
    // describe_packet puts these texts between quotes and uses the backslash for its escapes. The
    // limit of 240 counts input bytes; an escape takes four characters, so the result can reach
    // 960.
    std::string out;
    for (const char ch : text.substr(0, std::min<std::size_t>(text.size(), 240))) {
        // The byte must be unsigned before it is compared and formatted: where char is signed,
        // 0xE9 would be negative and print as \xffffffe9 instead of \xe9.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out.push_back(ch);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

// Covers the subtypes of both directions, since the log describes control packets received and
// sent alike. An unlisted number still gets a text, so the result can go straight to a %s.
const char* control_name(std::uint8_t subtype) {
    switch (subtype) {
        case control_subtype::connect_unless_busy:
            return "connect unless busy";
        case control_subtype::connect:
            return "connect";
        case control_subtype::connect_listener:
            return "connect as listener";
        case control_subtype::disconnect:
            return "disconnect";
        case control_subtype::poll_trackers:
            return "poll for trackers";
        case control_subtype::poll_remotes:
            return "poll for remotes";
        case control_subtype::accepted:
            return "connection accepted";
        case control_subtype::refused:
            return "connection refused";
        case control_subtype::ended:
            return "connection ended";
        case control_subtype::tracker_answer:
            return "tracker poll answer";
        case control_subtype::remote_answer:
            return "remote poll answer";
        default:
            return "unknown subtype";
    }
}

const char* request_name(std::uint8_t subtype) {
    switch (subtype) {
        case request_subtype::read:
            return "read";
        case request_subtype::command:
            return "command";
        case request_subtype::time:
            return "time";
        case request_subtype::image_ack:
            return "image acknowledgement";
        case request_subtype::file_block:
            return "file block";
        case request_subtype::playback:
            return "playback data";
        default:
            return "unknown subtype";
    }
}

// Takes 16 bits where the other two name functions take 8, because a reply's subtype is a two-byte
// field at offset 20.
const char* reply_name(std::uint16_t subtype) {
    switch (subtype) {
        case reply_subtype::status:
            return "status";
        case reply_subtype::message:
            return "message";
        case reply_subtype::read:
            return "read answer";
        case reply_subtype::command:
            return "command result";
        case reply_subtype::time:
            return "time";
        case reply_subtype::target_shown:
            return "target shown";
        case reply_subtype::target_hidden:
            return "target hidden";
        case reply_subtype::calibration_result:
            return "calibration result";
        case reply_subtype::menu_selection:
            return "menu selection";
        default:
            return "unknown subtype";
    }
}

}  // namespace

Parsed<ControlIn> parse_control(std::span<const std::uint8_t> bytes) {
    const ByteReader in(bytes);
    Parsed<ControlIn> out;
    // The identification is checked first because the later reads depend on it: a match means the
    // datagram reaches byte 124, past the subtype, the version and both names. That is why the
    // results of those reads are not looked at.
    if (!in.bytes_equal(identification_offset, identification)) {
        out.problem = "control packet without the identification";
        return out;
    }
    ControlIn control;
    // Set by the text reads but deliberately without effect: a control name lacking its NUL is
    // still accepted, unlike the text of a request or a message.
    bool terminated = false;
    in.u8(20, &control.subtype);
    in.u8(21, &control.protocol_version);
    control.tracker_name = cut(in.text(tracker_name_offset, name_field, &terminated), max_name);
    control.remote_name = cut(in.text(remote_name_offset, name_field, &terminated), max_name);
    out.packet = std::move(control);
    return out;
}

// Reads the fixed fields, which end at byte 27, and then the text from byte 28 if the subtype has
// one. A failure at any step leaves out.packet empty and gives the reason in out.problem; the
// half-filled request is dropped.
Parsed<RequestIn> parse_request(std::span<const std::uint8_t> bytes) {
    const ByteReader in(bytes);
    Parsed<RequestIn> out;
    RequestIn request;
    if (!in.u32(4, &request.number) || !in.u32(20, &request.argument) ||
        !in.u8(25, &request.subtype) || !in.u16(26, &request.text_length)) {
        out.problem = "request shorter than its fixed fields";
        return out;
    }
    // Only read and command requests carry text. For the other subtypes text_length keeps the
    // number received, but it is not checked against the datagram and text stays empty.
    const bool has_text =
        request.subtype == request_subtype::read || request.subtype == request_subtype::command;
    // A length of 0 is accepted here and gives an empty text. Otherwise the length includes the
    // NUL: "abc" needs a length of at least 4, and so a datagram of at least 32 bytes.
    if (has_text && request.text_length > 0) {
        if (!in.has(28, request.text_length)) {
            out.problem = "request text length runs past the datagram";
            return out;
        }
        bool terminated = false;
        request.text = in.text(28, request.text_length, &terminated);
        if (!terminated) {
            out.problem = "request text without its NUL";
            return out;
        }
    }
    out.packet = std::move(request);
    return out;
}

// Uses the same text rules as parse_request with one difference: a message must have text, so a
// length of 0 is an error. A length of 1 holding just the NUL passes and gives an empty text.
Parsed<MessageIn> parse_message(std::span<const std::uint8_t> bytes) {
    const ByteReader in(bytes);
    Parsed<MessageIn> out;
    MessageIn message;
    std::uint16_t length = 0;
    if (!in.u32(4, &message.number) || !in.u16(26, &length)) {
        out.problem = "message shorter than its fixed fields";
        return out;
    }
    if (length == 0 || !in.has(28, length)) {
        out.problem = "message text length is 0 or runs past the datagram";
        return out;
    }
    bool terminated = false;
    message.text = in.text(28, length, &terminated);
    if (!terminated) {
        out.problem = "message text without its NUL";
        return out;
    }
    out.packet = std::move(message);
    return out;
}

// The last field is the byte at offset 29, so a key packet needs at least 30 bytes. Bytes after
// that are ignored.
Parsed<KeyIn> parse_key(std::span<const std::uint8_t> bytes) {
    const ByteReader in(bytes);
    Parsed<KeyIn> out;
    KeyIn key;
    std::uint8_t state = 0;
    if (!in.u16(24, &key.code) || !in.u16(26, &key.modifier) || !in.u8(28, &state) ||
        !in.u8(29, &key.button)) {
        out.problem = "key packet shorter than its fields";
        return out;
    }
    // The state travels as a plain byte and is signed in meaning: 0xFF becomes -1. build_key does
    // the reverse conversion.
    key.state = static_cast<std::int8_t>(state);
    out.packet = key;
    return out;
}

// Overwrites bytes 2 and 3, 8 to 11 and 14 to 19 in place, and 4 to 7 when a sequence is given.
// Bytes 0, 1, 12 and 13 and everything from 20 on stay as the builder left them, so stamping again
// with a newer time or mode does not disturb the contents.
void stamp_header(std::vector<std::uint8_t>& packet, const HeaderState& header,
                  std::optional<std::uint32_t> sequence) {
    put_u8(packet, 2, header.mode);
    put_u8(packet, 3, header.mode_changing);
    if (sequence) {
        put_u32(packet, 4, *sequence);
    }
    put_u32(packet, 8, header.time_ms);
    put_u16(packet, 14, header.word14);
    put_u16(packet, 16, header.word16);
    put_u8(packet, 18, header.flags18);
    put_u8(packet, 19, header.byte19);
}

std::vector<std::uint8_t> build_control(const ControlOut& control) {
    // The version text goes only into an acceptance, and not for a first-generation tracker, whose
    // mark at byte 126 would fall inside it.
    const bool with_version = control.subtype == control_subtype::accepted &&
                              !control.first_generation && !control.version_text.empty();
    std::size_t length = control_length;
    if (with_version) {
        // The packet grows only when the version text needs it. With 17 characters, 118 + 17 + 1 =
        // 136 just fits control_length; with 39 characters the packet becomes 158 bytes long.
        length = std::max(length, version_offset + control.version_text.size() + 1);
    }
    ByteWriter out(length);
    out.u8(0, packet_type::control);
    out.u8(1, 20);
    out.u8(20, control.subtype);
    out.u8(21, control.protocol_version);
    out.text(tracker_name_offset, cut(control.tracker_name, max_name));
    out.text(remote_name_offset, cut(control.remote_name, max_name));
    // Has to be written before the version text, which replaces the last word from offset 118. In
    // the other order the identification's ending would overwrite the start of the version.
    out.text(identification_offset, identification);
    if (control.subtype == control_subtype::accepted) {
        if (control.first_generation) {
            out.u8(first_generation_offset, ' ');
        } else if (with_version) {
            // The version text begins with the identification's last word and runs on over its
            // NUL: the display computer reads it from offset 118 to its own NUL.
            out.text(version_offset, control.version_text);
        }
    }
    return out.take();
}

// Sets the request's number at offset 4, so a reply to a request must be stamped without a
// sequence or that number is lost. The text is cut to 199 characters, giving packets of 33 to 232
// bytes.
std::vector<std::uint8_t> build_reply(const ReplyOut& reply) {
    const std::string text = cut(reply.text, max_reply_text);
    ByteWriter out(32 + text.size() + 1);
    out.u8(0, packet_type::reply);
    out.u32(4, reply.number);
    out.u16(20, reply.subtype);
    out.u16(22, reply.value_a);
    out.u16(24, reply.value_b);
    // Counts the characters without the NUL that follows them, whereas the length in a received
    // request or message includes it. "ok" goes out with length 2 in a packet of 35 bytes.
    out.u16(30, static_cast<std::uint16_t>(text.size()));
    out.text(32, text);
    return out.take();
}

// Uses the offsets parse_key reads, 24 to 29, and adds the time at offset 20, which parse_key does
// not look at. The header's own time at offset 8 is left to stamp_header.
std::vector<std::uint8_t> build_key(std::uint16_t code, std::uint16_t modifier, std::int8_t state,
                                    std::uint8_t button, std::uint32_t time_ms) {
    ByteWriter out(32);
    out.u8(0, packet_type::keybutton);
    out.u32(20, time_ms);
    out.u16(24, code);
    out.u16(26, modifier);
    out.u8(28, static_cast<std::uint8_t>(state));
    out.u8(29, button);
    return out.take();
}

std::vector<std::uint8_t> build_file_block(std::uint32_t offset, std::int16_t length,
                                           std::span<const std::uint8_t> data) {
    // The number of bytes copied comes from data, while the length field goes out exactly as
    // given, so the caller has to pass a length equal to data.size(). A zero or negative length
    // sends no data even if some is passed: -1 goes out as 0xFFFF in a packet of 28 bytes.
    const std::size_t count = length > 0 ? std::min<std::size_t>(data.size(), max_file_block) : 0;
    ByteWriter out(28 + count);
    out.u8(0, packet_type::file_block);
    out.u32(20, offset);
    out.u16(24, static_cast<std::uint16_t>(length));
    for (std::size_t i = 0; i < count; ++i) {
        out.u8(28 + i, data[i]);
    }
    return out.take();
}

std::vector<std::uint8_t> build_name_block(std::uint32_t size, std::string_view path) {
    // Leaves room for the 28 bytes before the text and its NUL: 580 - 29 = 551 characters at most,
    // which makes a full datagram of exactly 580 bytes.
    const std::string text = cut(path, max_datagram - 29);
    ByteWriter out(28 + text.size() + 1);
    out.u8(0, packet_type::file_block);
    out.u32(20, size);
    // A file block has no separate kind field, so this length marks a name block. 999 is above
    // max_file_block (512) and cannot be a real data length; the field at offset 20 then holds the
    // file's size instead of an offset.
    out.u16(24, static_cast<std::uint16_t>(name_block_length));
    out.text(28, text);
    return out.take();
}

// Describes received and sent packets alike and must cope with malformed ones: a packet its parser
// rejects is logged with the parser's problem text. Lines are cut to 511 characters by snprintf.
std::string describe_packet(std::span<const std::uint8_t> bytes) {
    const ByteReader in(bytes);
    std::uint8_t type = 0;
    if (!in.u8(0, &type)) {
        return "empty datagram";
    }
    char line[512];
    const auto size = bytes.size();
    // Both start at 0 because the reads below are not checked and a short datagram may end before
    // these bytes.
    std::uint8_t mode = 0;
    std::uint8_t changing = 0;
    in.u8(2, &mode);
    in.u8(3, &changing);
    switch (type) {
        case packet_type::control: {
            std::uint8_t subtype = 0;
            in.u8(20, &subtype);
            const auto parsed = parse_control(bytes);
            if (!parsed.packet) {
                std::snprintf(line, sizeof line, "control (%zu bytes): %s", size,
                              parsed.problem.c_str());
                break;
            }
            // The strings made by printable are temporaries that live until the end of this
            // statement, so their c_str pointers hold for the whole snprintf call. Storing such a
            // pointer in a variable first would leave it dangling.
            std::snprintf(line, sizeof line,
                          "control %u %s, version %u, tracker \"%s\", remote \"%s\" (%zu bytes)",
                          subtype, control_name(subtype), parsed.packet->protocol_version,
                          printable(parsed.packet->tracker_name).c_str(),
                          printable(parsed.packet->remote_name).c_str(), size);
            break;
        }
        case packet_type::request: {
            const auto parsed = parse_request(bytes);
            if (!parsed.packet) {
                std::snprintf(line, sizeof line, "request (%zu bytes): %s", size,
                              parsed.problem.c_str());
                break;
            }
            const RequestIn& r = *parsed.packet;
            std::snprintf(line, sizeof line, "request %u %s #%u, argument %u, \"%s\" (%zu bytes)",
                          r.subtype, request_name(r.subtype), r.number, r.argument,
                          printable(r.text).c_str(), size);
            break;
        }
        // Replies are only built here and have no parser, so the fields are read in place with 0
        // as their starting value. A missing NUL is not reported; the text is shown as it was
        // read.
        case packet_type::reply: {
            std::uint32_t number = 0;
            std::uint16_t subtype = 0;
            std::uint16_t a = 0;
            std::uint16_t b = 0;
            std::uint16_t length = 0;
            in.u32(4, &number);
            in.u16(20, &subtype);
            in.u16(22, &a);
            in.u16(24, &b);
            in.u16(30, &length);
            bool terminated = false;
            const std::string text = in.text(32, length, &terminated);
            std::snprintf(line, sizeof line,
                          "reply %u %s #%u, A %u, B %u, \"%s\" [mode %u%s] (%zu bytes)", subtype,
                          reply_name(subtype), number, a, b, printable(text).c_str(), mode,
                          changing ? ", changing" : "", size);
            break;
        }
        case packet_type::message: {
            const auto parsed = parse_message(bytes);
            if (!parsed.packet) {
                std::snprintf(line, sizeof line, "message (%zu bytes): %s", size,
                              parsed.problem.c_str());
                break;
            }
            std::snprintf(line, sizeof line, "message #%u \"%s\" (%zu bytes)",
                          parsed.packet->number, printable(parsed.packet->text).c_str(), size);
            break;
        }
        case packet_type::keybutton: {
            const auto parsed = parse_key(bytes);
            if (!parsed.packet) {
                std::snprintf(line, sizeof line, "key (%zu bytes): %s", size,
                              parsed.problem.c_str());
                break;
            }
            const KeyIn& k = *parsed.packet;
            std::snprintf(line, sizeof line,
                          "key code 0x%04x, modifier 0x%04x, state %d, button %u [mode %u%s]",
                          k.code, k.modifier, k.state, k.button, mode,
                          changing ? ", changing" : "");
            break;
        }
        case packet_type::file_block: {
            std::uint32_t offset = 0;
            std::uint16_t length = 0;
            in.u32(20, &offset);
            in.u16(24, &length);
            // Without the signed reading, a transfer ended with -1 would be logged as length
            // 65535.
            const auto signed_length = static_cast<std::int16_t>(length);
            if (signed_length == name_block_length) {
                bool terminated = false;
                std::snprintf(line, sizeof line, "file name block \"%s\", size %u",
                              printable(in.text(28, max_datagram, &terminated)).c_str(), offset);
            } else {
                std::snprintf(line, sizeof line, "file block at %u, length %d [mode %u]", offset,
                              signed_length, mode);
            }
            break;
        }
        // Types without a case of their own, such as data and image, are logged by number and size
        // only.
        default:
            std::snprintf(line, sizeof line, "type %u (%zu bytes)", type, size);
            break;
    }
    return line;
}

}  // namespace ocutrax_sim
