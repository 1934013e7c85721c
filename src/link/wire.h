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
// overrun; position() tells how many bytes were consumed.
class Cursor {
  public:
    explicit Cursor(std::span<const uint8_t> bytes) : reader_(bytes) {}

    bool overrun() const { return reader_.overrun(); }
    size_t position() const { return position_; }
    size_t remaining() const {
        return position_ <= reader_.size() ? reader_.size() - position_ : 0;
    }

    uint8_t u8() { return advance(reader_.u8(position_), 1); }
    uint16_t u16() { return advance(reader_.u16(position_), 2); }
    uint32_t u32() { return advance(reader_.u32(position_), 4); }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    // The next length bytes, or an empty span (and overrun) if they do not fit.
    std::span<const uint8_t> bytes(size_t length) {
        return advance(reader_.bytes(position_, length), length);
    }
    void skip(size_t length) { bytes(length); }

  private:
    template <typename T>
    T advance(T value, size_t width) {
        position_ += width;
        return value;
    }

    Reader reader_;
    size_t position_ = 0;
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
