// Big-endian, bounds-checked reading and writing of packet bytes. Every packet the simulator
// reads or writes goes through these two classes; nothing casts pointers over packet bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ocutrax_sim {

// Reads fields at absolute offsets of one received datagram. A read past the end fails (returns
// false) and leaves the output untouched, so a short or forged datagram can never be read beyond
// what arrived.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    bool has(std::size_t offset, std::size_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    bool u8(std::size_t offset, std::uint8_t* out) const;
    bool u16(std::size_t offset, std::uint16_t* out) const;
    bool u32(std::size_t offset, std::uint32_t* out) const;
    // The text at offset up to its NUL, looking at no more than max_bytes bytes and never past
    // the end. *terminated tells whether a NUL was found within those bytes.
    std::string text(std::size_t offset, std::size_t max_bytes, bool* terminated) const;
    bool bytes_equal(std::size_t offset, std::string_view expected) const;

  private:
    std::span<const std::uint8_t> bytes_;
};

// Builds one packet of a fixed length, zero-filled; a write past the end is refused (and is a
// programming error, reported by ok() turning false).
class ByteWriter {
  public:
    explicit ByteWriter(std::size_t length) : bytes_(length, 0) {}

    void u8(std::size_t offset, std::uint8_t value);
    void u16(std::size_t offset, std::uint16_t value);
    void u32(std::size_t offset, std::uint32_t value);
    // Writes the characters of text (no NUL is added; the zero fill provides it when room is
    // left) and refuses the whole write if it does not fit.
    void text(std::size_t offset, std::string_view text);
    bool ok() const { return ok_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

  private:
    bool fits(std::size_t offset, std::size_t count);
    std::vector<std::uint8_t> bytes_;
    bool ok_ = true;
};

// Appends big-endian fields to a growing byte string (the items of a data packet, whose length is
// known only once they are all written). Appending cannot run past anything, so it has no checks.
class ByteAppender {
  public:
    explicit ByteAppender(std::vector<std::uint8_t>& out) : out_(out) {}

    void u8(std::uint8_t value) { out_.push_back(value); }
    void u16(std::uint16_t value) {
        out_.push_back(static_cast<std::uint8_t>(value >> 8));
        out_.push_back(static_cast<std::uint8_t>(value));
    }
    void s16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value >> 16));
        u16(static_cast<std::uint16_t>(value));
    }
    void bytes(const void* data, std::size_t count) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + count);
    }
    std::size_t size() const { return out_.size(); }

  private:
    std::vector<std::uint8_t>& out_;
};

// Overwrites a field of an already built packet (used to stamp the header just before a send).
void put_u8(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint8_t value);
void put_u16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);

}  // namespace ocutrax_sim
