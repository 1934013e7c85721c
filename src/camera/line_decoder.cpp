#include "camera/line_decoder.h"

#include <algorithm>
#include <cstring>

namespace ocutrax::camera {

namespace {

// Bytes from here on are run codes: the low six bits count the repeats of the byte after.
constexpr uint8_t run_code_base = 0xC0;

}  // namespace

void LineDecoder::reset(size_t line_length) {
    line_length_ = std::min(line_length, max_line_length);
    read_ = nullptr;
    left_ = 0;
    pending_run_code_ = 0;
    mode_read_ = false;
    line_mode_ = 0;
    line_fill_ = 0;
    lines_done_ = 0;
    line_size_ = 0;
}

void LineDecoder::append(uint8_t value, size_t count) {
    // Only what fits the line is written; the rest of a run still counts as produced.
    if (line_fill_ < line_length_) {
        const size_t written = std::min(count, line_length_ - line_fill_);
        std::memset(line_.data() + line_fill_, value, written);
    }
    line_fill_ += count;
}

void LineDecoder::finish_line() {
    ++lines_done_;
    line_size_ = std::min(line_fill_, line_length_);
    line_fill_ = 0;
    pending_run_code_ = 0;
    mode_read_ = false;
}

bool LineDecoder::decode_line(ChunkSource& source) {
    for (;;) {
        if (mode_read_ && line_complete()) {
            finish_line();
            return true;
        }
        if (left_ == 0) {
            const std::span<const uint8_t> chunk = source.take_chunk();
            read_ = chunk.data();
            left_ = chunk.size();
            if (left_ == 0) {
                return false;
            }
        }
        if (!mode_read_) {
            line_mode_ = next_byte();
            mode_read_ = true;
            continue;
        }
        if (pending_run_code_ != 0) {
            append(next_byte(), pending_run_code_ - run_code_base);
            pending_run_code_ = 0;
            continue;
        }
        if (line_mode_ == 0) {
            const size_t count = std::min(left_, line_length_ - line_fill_);
            std::memcpy(line_.data() + line_fill_, read_, count);
            read_ += count;
            left_ -= count;
            line_fill_ += count;
            continue;
        }
        // A coded line, up to the end of the chunk or of the line.
        while (left_ > 0 && !line_complete()) {
            const uint8_t b = next_byte();
            if (b < run_code_base) {
                append(b, 1);
            } else if (left_ == 0) {
                pending_run_code_ = b;  // its value is the next chunk's first byte
            } else {
                append(next_byte(), b - run_code_base);
            }
        }
    }
}

}  // namespace ocutrax::camera
