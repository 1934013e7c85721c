// The decoder of a camera image's byte stream. The data of all packets of one image, taken in
// packet order, is one stream of lines: each line starts with a mode byte; mode 0 is a raw line
// (line-length bytes, one pixel each), any other mode a run-length coded line (a byte below 192
// is one pixel, a byte of 192 or above repeats the byte after it code - 192 times). A coded line
// ends as soon as it has produced line-length pixels; pixels beyond are dropped. Packet
// boundaries mean nothing in the stream, so a line, a run code and its value byte may each be
// split over two chunks: everything the decoder needs between chunks lives in its state.
//
// The decoder owns no chunk memory: the chunk in use is a view into the receiver's chunk buffer,
// handed over by the chunk source when the one in use is exhausted. It never writes past its
// line buffer, whatever the stream holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ocutrax::camera {

// The longest decoded line: the size of the line buffer.
constexpr size_t max_line_length = 252;

class LineDecoder {
  public:
    // Supplies the next chunk when the one in use is exhausted: an empty span when no data
    // waits. Called inside decode_line.
    class ChunkSource {
      public:
        virtual std::span<const uint8_t> take_chunk() = 0;

      protected:
        ~ChunkSource() = default;
    };

    // Starts a new image: lines of line_length bytes (at most max_line_length), no chunk, no
    // line begun, no line done.
    void reset(size_t line_length);

    // Decodes on from where the last call stopped until a line is complete (true) or the
    // stream runs dry (false; the next call resumes from the same state).
    bool decode_line(ChunkSource& source);

    // The line just completed: the smaller of the pixels produced and the line length.
    std::span<const uint8_t> line() const { return {line_.data(), line_size_}; }
    // Lines completed since the reset.
    uint32_t lines_done() const { return lines_done_; }

  private:
    uint8_t next_byte() {
        --left_;
        return *read_++;
    }
    void append(uint8_t value, size_t count);
    bool line_complete() const { return line_fill_ >= line_length_; }
    void finish_line();

    size_t line_length_ = 0;
    const uint8_t* read_ = nullptr;
    size_t left_ = 0;
    uint8_t pending_run_code_ = 0;  // a run code whose value byte is in the next chunk; 0: none
    bool mode_read_ = false;
    uint8_t line_mode_ = 0;
    size_t line_fill_ = 0;  // pixels produced for the current line, those dropped included
    uint32_t lines_done_ = 0;
    size_t line_size_ = 0;  // of the line last completed
    std::array<uint8_t, max_line_length> line_{};
};

}  // namespace ocutrax::camera
