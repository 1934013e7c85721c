// The one reader and writer of wire formats: big-endian integers and byte runs at fixed offsets
// of a packet buffer. Every access is bounds-checked; a read past the end yields zero and marks
// the reader as overrun, a write past the end is dropped and marks the writer as overrun, so no
// malformed packet can make the library touch memory outside its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace ocutrax::wire {

class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    bool overrun() const { return overrun_; }
    bool has(size_t offset, size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    uint8_t u8(size_t offset) {
        if (!has(offset, 1)) {
            overrun_ = true;
            return 0;
        }
        return bytes_[offset];
    }
    uint16_t u16(size_t offset) {
        if (!has(offset, 2)) {
            overrun_ = true;
            return 0;
        }
        return static_cast<uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1]);
    }
    uint32_t u32(size_t offset) {
        if (!has(offset, 4)) {
            overrun_ = true;
            return 0;
        }
        return (uint32_t{bytes_[offset]} << 24) | (uint32_t{bytes_[offset + 1]} << 16) |
               (uint32_t{bytes_[offset + 2]} << 8) | uint32_t{bytes_[offset + 3]};
    }
    int16_t s16(size_t offset) { return static_cast<int16_t>(u16(offset)); }

    // The bytes from offset to offset + length, or an empty span (and overrun) if they do not fit.
    std::span<const uint8_t> bytes(size_t offset, size_t length) {
        if (!has(offset, length)) {
            overrun_ = true;
            return {};
        }
        return bytes_.subspan(offset, length);
    }

    // Copies a NUL-terminated text that starts at offset into out (capacity bytes, capacity > 0):
    // at most max_chars characters, stopping at the first NUL or the end of the buffer; the copy
    // is always NUL-terminated. Returns the number of characters copied.
    size_t text(size_t offset, size_t max_chars, char* out, size_t capacity) {
        size_t n = 0;
        const size_t limit = max_chars < capacity - 1 ? max_chars : capacity - 1;
        while (n < limit && has(offset + n, 1) && bytes_[offset + n] != 0) {
            out[n] = static_cast<char>(bytes_[offset + n]);
            ++n;
        }
        out[n] = '\0';
        return n;
    }

  private:
    std::span<const uint8_t> bytes_;
    bool overrun_ = false;
};

// Reads big-endian fields one after another from the start of a byte run, as item decoders
// walk variable-length content. A read past the end yields zero and marks the cursor as
// overrun; position() tells how many bytes were consumed (reads past the end count too). Each
// read makes one comparison, so that a decoder of many small fields stays cheap.
class Cursor {
  public:
    explicit Cursor(std::span<const uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

    bool overrun() const { return overrun_; }
    size_t position() const { return position_; }
    size_t remaining() const { return position_ <= size_ ? size_ - position_ : 0; }

    uint8_t u8() {
        const uint8_t* p = take(1);
        return p != nullptr ? p[0] : uint8_t{0};
    }
    uint16_t u16() {
        const uint8_t* p = take(2);
        return p != nullptr ? static_cast<uint16_t>((p[0] << 8) | p[1]) : uint16_t{0};
    }
    uint32_t u32() {
        const uint8_t* p = take(4);
        return p != nullptr ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                  (uint32_t{p[2]} << 8) | uint32_t{p[3]}
                            : 0;
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    // The next length bytes, or an empty span (and overrun) if they do not fit.
    std::span<const uint8_t> bytes(size_t length) {
        const uint8_t* p = take(length);
        return p != nullptr ? std::span<const uint8_t>(p, length) : std::span<const uint8_t>();
    }
    void skip(size_t length) { take(length); }
    // The next N 16-bit values, signed, in order, with one bounds check for all of them: false
    // (out untouched, the cursor overrun) if they do not all fit.
    template <size_t N>
    bool s16s(int16_t (&out)[N]) {
        const uint8_t* p = take(2 * N);
        if (p == nullptr) {
            return false;
        }
        for (size_t i = 0; i < N; ++i) {
            out[i] = static_cast<int16_t>((p[2 * i] << 8) | p[2 * i + 1]);
        }
        return true;
    }

  private:
    // The next width bytes, or null (and overrun) when they reach past the end; the position
    // moves on either way. Positions stay far below overflow: runs are packet-sized.
    const uint8_t* take(size_t width) {
        const size_t at = position_;
        position_ = at + width;
        if (position_ > size_ || position_ < at) {
            overrun_ = true;
            return nullptr;
        }
        return data_ + at;
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool overrun_ = false;
};

class Writer {
  public:
    explicit Writer(std::span<uint8_t> bytes) : bytes_(bytes) {}

    bool overrun() const { return overrun_; }
    bool has(size_t offset, size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    void u8(size_t offset, uint8_t value) {
        if (!has(offset, 1)) {
            overrun_ = true;
            return;
        }
        bytes_[offset] = value;
    }
    void u16(size_t offset, uint16_t value) {
        if (!has(offset, 2)) {
            overrun_ = true;
            return;
        }
        bytes_[offset] = static_cast<uint8_t>(value >> 8);
        bytes_[offset + 1] = static_cast<uint8_t>(value);
    }
    void u32(size_t offset, uint32_t value) {
        if (!has(offset, 4)) {
            overrun_ = true;
            return;
        }
        bytes_[offset] = static_cast<uint8_t>(value >> 24);
        bytes_[offset + 1] = static_cast<uint8_t>(value >> 16);
        bytes_[offset + 2] = static_cast<uint8_t>(value >> 8);
        bytes_[offset + 3] = static_cast<uint8_t>(value);
    }
    void bytes(size_t offset, const void* data, size_t length) {
        if (!has(offset, length)) {
            overrun_ = true;
            return;
        }
        if (length > 0) {
            std::memcpy(bytes_.data() + offset, data, length);
        }
    }

  private:
    std::span<uint8_t> bytes_;
    bool overrun_ = false;
};

}  // namespace ocutrax::wire
