/*
 * Moves integers and text between packet bytes and native values by shifting, so the result does
 * not depend on the host's byte order. ByteReader checks a range with has() before it touches a
 * byte. ByteWriter checks with fits(), which also records a refusal, and passes wider integers on
 * to put_u16() and put_u32(). The put functions also work directly on a finished packet, where a
 * field that does not fit is skipped without any report.
 */
#include "wire.h"

namespace ocutrax_sim {

bool ByteReader::u8(std::size_t offset, std::uint8_t* out) const {
    if (!has(offset, 1)) {
        return false;
    }
    *out = bytes_[offset];
    return true;
}

bool ByteReader::u16(std::size_t offset, std::uint16_t* out) const {
    if (!has(offset, 2)) {
        return false;
    }
    *out = static_cast<std::uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1]);
    return true;
}

bool ByteReader::u32(std::size_t offset, std::uint32_t* out) const {
    if (!has(offset, 4)) {
        return false;
    }
    std::uint32_t value = 0;
    // Bytes 12 34 56 78 (hex) build up as 0x12, 0x1234, 0x123456, 0x12345678.
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | bytes_[offset + i];
    }
    *out = value;
    return true;
}

std::string ByteReader::text(std::size_t offset, std::size_t max_bytes, bool* terminated) const {
    std::string out;
    *terminated = false;
    // The range is checked per byte, so text cut off by max_bytes or by the end of the data is
    // still returned, with *terminated left false.
    for (std::size_t i = 0; i < max_bytes && has(offset + i, 1); ++i) {
        const std::uint8_t c = bytes_[offset + i];
        if (c == 0) {
            *terminated = true;
            break;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

bool ByteReader::bytes_equal(std::size_t offset, std::string_view expected) const {
    if (!has(offset, expected.size())) {
        return false;
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (bytes_[offset + i] != static_cast<std::uint8_t>(expected[i])) {
            return false;
        }
    }
    return true;
}

bool ByteWriter::fits(std::size_t offset, std::size_t count) {
    // Comparing count with the room left avoids a sum that could wrap around: with 10 bytes,
    // offset 8 and count 3, 3 > 2 refuses. No method sets ok_ back to true, so one check after the
    // last write covers them all.
    if (offset > bytes_.size() || count > bytes_.size() - offset) {
        ok_ = false;
        return false;
    }
    return true;
}

void ByteWriter::u8(std::size_t offset, std::uint8_t value) {
    if (fits(offset, 1)) {
        bytes_[offset] = value;
    }
}

void ByteWriter::u16(std::size_t offset, std::uint16_t value) {
    if (fits(offset, 2)) {
        put_u16(bytes_, offset, value);
    }
}

void ByteWriter::u32(std::size_t offset, std::uint32_t value) {
    if (fits(offset, 4)) {
        put_u32(bytes_, offset, value);
    }
}

void ByteWriter::text(std::size_t offset, std::string_view text) {
    if (fits(offset, text.size())) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            bytes_[offset + i] = static_cast<std::uint8_t>(text[i]);
        }
    }
}

void put_u8(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint8_t value) {
    if (offset < bytes.size()) {
        bytes[offset] = value;
    }
}

void put_u16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    if (offset + 2 <= bytes.size()) {
        bytes[offset] = static_cast<std::uint8_t>(value >> 8);
        bytes[offset + 1] = static_cast<std::uint8_t>(value);
    }
}

void put_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    if (offset + 4 <= bytes.size()) {
        for (std::size_t i = 0; i < 4; ++i) {
            // The shift runs 24, 16, 8, 0, which puts the highest byte first.
            bytes[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    }
}

}  // namespace ocutrax_sim
