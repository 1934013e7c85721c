// Builds data-stream items and data packets byte by byte, as a tracker would send them, for the
// decoder and queue tests.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace ocutrax::test {

class Bytes {
  public:
    Bytes& u8(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) {
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
        bytes_.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        return u16(static_cast<uint16_t>(v));
    }
    Bytes& s16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
    Bytes& text(const std::string& t) {
        bytes_.insert(bytes_.end(), t.begin(), t.end());
        return *this;
    }
    // An event tag with a 16-bit value, a 32-bit value, or two 16-bit values.
    Bytes& tag16(uint8_t tag, uint16_t v) { return u8(tag).u16(v); }
    Bytes& tag32(uint8_t tag, uint32_t v) { return u8(tag).u32(v); }
    Bytes& tag_pair(uint8_t tag, int16_t a, int16_t b) { return u8(tag).s16(a).s16(b); }
    Bytes& counted(const std::string& t) {
        u8('^').u16(static_cast<uint16_t>(t.size()));
        return text(t);
    }
    Bytes& end() { return u8(0); }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::span<const uint8_t> span() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

  private:
    std::vector<uint8_t> bytes_;
};

// An event item's content starts with its header word: type in bits 8 to 13.
inline Bytes event_content(int type, uint16_t eye_bits = 0) {
    Bytes b;
    b.u16(static_cast<uint16_t>((type << 8) | eye_bits));
    return b;
}

struct Item {
    bool event = false;
    std::vector<uint8_t> content;
};

inline Item sample_item(const Bytes& content) {
    return {false, content.bytes()};
}
inline Item event_item(const Bytes& content) {
    return {true, content.bytes()};
}

struct PacketFields {
    uint32_t number = 1;
    uint32_t time = 5000;
    uint8_t extra_header = 0;
    uint16_t position_prescaler = 10;
    uint16_t velocity_prescaler = 10;
    uint16_t aux_value = 1;
    uint16_t eye_word = 0x8000;
    uint16_t rate_value = 500;
    int newest_index = -1;  // which item is the newest sample, -1 none
    int area_length = -1;   // -1: the items' real length
};

// A data packet of type 4 in a 580-byte receive buffer, its unused tail zero.
inline std::array<uint8_t, 580> data_packet(const PacketFields& f, const std::vector<Item>& items) {
    std::array<uint8_t, 580> p{};
    auto put16 = [&](size_t at, uint16_t v) {
        p[at] = static_cast<uint8_t>(v >> 8);
        p[at + 1] = static_cast<uint8_t>(v);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v >> 16));
        put16(at + 2, static_cast<uint16_t>(v));
    };
    p[0] = 4;
    put32(4, f.number);
    put32(8, f.time);
    p[22] = f.extra_header;
    put16(30, f.position_prescaler);
    put16(32, f.velocity_prescaler);
    put16(34, f.aux_value);
    put16(36, f.eye_word);
    put16(38, f.rate_value);
    const size_t area = 44 + f.extra_header;
    size_t at = area;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        uint16_t header = static_cast<uint16_t>(item.content.size());
        if (item.event) {
            header |= 0x4000;
        }
        if (i + 1 == items.size()) {
            header |= 0x8000;
        }
        if (static_cast<int>(i) == f.newest_index) {
            put16(26, static_cast<uint16_t>(at - area));
            put16(28, static_cast<uint16_t>(item.content.size() + 2));
        }
        put16(at, header);
        for (size_t k = 0; k < item.content.size(); ++k) {
            p[at + 2 + k] = item.content[k];
        }
        at += 2 + item.content.size();
    }
    put16(20, static_cast<uint16_t>(f.area_length >= 0 ? f.area_length : at - area));
    return p;
}

}  // namespace ocutrax::test
