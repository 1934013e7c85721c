/*
 * Plays the display computer's side of the link: it builds the datagrams a display sends, byte by
 * byte with the high byte first, and waits for the answers. Commands, reads and time requests take
 * a fresh number, send it in bytes 4 to 7 and wait for the reply that repeats it. Datagrams that
 * arrive in the meantime and do not match are put in waiting_, which next and expect look through
 * before the socket, so waiting for a reply does not lose stream data.
 */
#include "display_client.h"

#include <algorithm>

namespace sim_test {

std::uint16_t be16(const Bytes& b, std::size_t at) {
    // Reading past the end gives 0 rather than failing, which lets read_reply take a short
    // datagram.
    return at + 2 <= b.size() ? static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]) : 0;
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
    if (at + 4 > b.size()) {
        return 0;
    }
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

std::string text_at(const Bytes& b, std::size_t at, std::size_t max) {
    std::string out;
    for (std::size_t i = at; i < b.size() && i < at + max && b[i] != 0; ++i) {
        out.push_back(static_cast<char>(b[i]));
    }
    return out;
}

namespace {

// The put functions do not grow the buffer; the caller must have sized it for what is written.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        // The shift runs 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04.
        b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}

void put_text(Bytes& b, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        b[at + i] = static_cast<std::uint8_t>(text[i]);
    }
}

}  // namespace

Bytes control_packet(std::uint8_t subtype, const std::string& identification) {
    Bytes b(136, 0);
    b[0] = 99;
    b[1] = 20;
    b[20] = subtype;
    b[21] = 3;
    put_text(b, 66, "display");
    // The buffer ends at 136, so the identification has room for 30 bytes, and the name at 66 has
    // 40 before this one begins.
    put_text(b, 106, identification);
    return b;
}

Bytes request_packet(std::uint8_t subtype, std::uint32_t number, const std::string& text,
                     std::uint16_t text_less_length) {
    const bool with_text = subtype == 21 || subtype == 22;
    // The length counts the closing zero: "sample_rate" has 11 characters, so the field says 12
    // and the packet is 42 bytes. Without text the packet stays at 30 bytes and the field holds
    // the caller's number.
    const std::size_t length = with_text ? text.size() + 1 : text_less_length;
    Bytes b(30 + (with_text ? length : 0), 0);
    b[0] = 1;
    put32(b, 4, number);
    b[25] = subtype;
    put16(b, 26, static_cast<std::uint16_t>(length));
    if (with_text) {
        put_text(b, 28, text);
    }
    return b;
}

Bytes message_packet(std::uint32_t number, const std::string& text) {
    // The text starts at 28 and the buffer is already zero, so the terminator needs no write.
    // "TRIALID 12" makes 41 bytes with 11 in the length field.
    Bytes b(text.size() + 31, 0);
    b[0] = 5;
    put32(b, 4, number);
    b[24] = 1;
    put16(b, 26, static_cast<std::uint16_t>(text.size() + 1));
    put_text(b, 28, text);
    return b;
}

Bytes key_packet(std::uint16_t code, std::int8_t state) {
    Bytes b(32, 0);
    b[0] = 2;
    b[1] = 20;
    put16(b, 24, code);
    b[28] = static_cast<std::uint8_t>(state);
    return b;
}

Reply read_reply(const Bytes& b) {
    Reply r;
    r.mode = b.size() > 2 ? b[2] : 0;
    r.changing = b.size() > 3 ? b[3] : 0;
    r.number = be32(b, 4);
    r.time = be32(b, 8);
    r.word14 = be16(b, 14);
    r.word16 = be16(b, 16);
    r.flags18 = b.size() > 18 ? b[18] : 0;
    r.byte19 = b.size() > 19 ? b[19] : 0;
    r.subtype = be16(b, 20);
    r.a = be16(b, 22);
    r.b = be16(b, 24);
    const std::uint16_t length = be16(b, 30);
    // The length field is not taken at its word: copying also stops where the datagram ends.
    for (std::size_t i = 0; i < length && 32 + i < b.size(); ++i) {
        r.text.push_back(static_cast<char>(b[32 + i]));
    }
    return r;
}

DisplayClient::DisplayClient(const std::string& ip, std::uint16_t port) : peer_(ip, port) {}

void DisplayClient::send(const Bytes& bytes, const std::string& ip, std::uint16_t port) {
    peer_.send_to(ip, port, bytes);
}

std::optional<ocutrax_test::Datagram> DisplayClient::next(std::chrono::milliseconds timeout) {
    // The oldest queued datagram goes first and is returned at once; the timeout counts only when
    // the queue is empty.
    if (!waiting_.empty()) {
        auto d = waiting_.front();
        waiting_.pop_front();
        return d;
    }
    return peer_.receive(timeout);
}

namespace {

bool matches(const Bytes& b, std::uint8_t type, int subtype) {
    if (b.empty() || b[0] != type) {
        return false;
    }
    if (subtype < 0) {
        return true;
    }
    // Type 99 has a one-byte subtype at 20, the other types a 16-bit one at the same place. A
    // negative subtype in the call accepts any.
    const int got = type == 99 ? (b.size() > 20 ? b[20] : -1) : be16(b, 20);
    return got == subtype;
}

}  // namespace

std::optional<ocutrax_test::Datagram> DisplayClient::expect(std::uint8_t type, int subtype,
                                                            std::chrono::milliseconds timeout) {
    // One pass over the queue is enough, since whatever is added to it further down has already
    // failed to match.
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (matches(it->bytes, type, subtype)) {
            auto d = *it;
            waiting_.erase(it);
            return d;
        }
    }
    // A fixed deadline: a steady flow of other datagrams cannot prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        auto d = peer_.receive(left);
        if (!d) {
            return std::nullopt;
        }
        if (matches(d->bytes, type, subtype)) {
            return d;
        }
        waiting_.push_back(std::move(*d));
    }
}

void DisplayClient::forget() {
    waiting_.clear();
    // A zero timeout takes what has already arrived and stops at the first empty read.
    while (peer_.receive(0ms)) {
    }
}

std::optional<Reply> DisplayClient::numbered_reply(std::uint16_t subtype, std::uint32_t number) {
    // Answers to other requests of the same kind (a test may send some by hand) are skipped.
    const auto deadline = std::chrono::steady_clock::now() + 1000ms;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // At least 1 ms is passed on, so expect still tries the socket once when the time is up.
        // The loop ends when expect finds nothing.
        auto d = expect(3, subtype, std::max(left, 1ms));
        if (!d) {
            return std::nullopt;
        }
        if (be32(d->bytes, 4) == number) {
            return read_reply(d->bytes);
        }
    }
}

std::optional<ocutrax_test::Datagram> DisplayClient::connect(std::uint8_t subtype) {
    send(control_packet(subtype));
    return expect(99);
}

std::optional<Reply> DisplayClient::command(const std::string& text) {
    // The counter is shared by command, read and time_request, so no two of their requests carry
    // the same number until it wraps.
    const std::uint32_t number = ++next_number_;
    send(request_packet(22, number, text));
    return numbered_reply(22, number);
}

std::optional<Reply> DisplayClient::read(const std::string& name) {
    const std::uint32_t number = ++next_number_;
    send(request_packet(21, number, name));
    return numbered_reply(21, number);
}

std::optional<Reply> DisplayClient::time_request() {
    const std::uint32_t number = ++next_number_;
    send(request_packet(40, number, ""));
    return numbered_reply(40, number);
}

// Takes a reply of the subtype whatever its number, which suits requests a test has built and sent
// by hand.
std::optional<Reply> DisplayClient::reply(std::uint16_t subtype,
                                          std::chrono::milliseconds timeout) {
    auto d = expect(3, subtype, timeout);
    if (!d) {
        return std::nullopt;
    }
    return read_reply(d->bytes);
}

}  // namespace sim_test
