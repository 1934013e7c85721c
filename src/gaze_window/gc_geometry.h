// The arithmetic of the gaze-contingent window: boxes of pixels with inclusive edges, taken in
// 64 bits so that no position or size of 32 bits can overflow; the dead band that keeps the
// window still until the gaze leaves it; the window's box around a centre; and the strips of one
// box that another does not cover (what a move has to copy).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ocutrax::gaze_window {

// left..right, top..bottom, both edges included; empty when right < left or bottom < top.
struct Box {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = -1;
    int64_t bottom = -1;
    bool empty() const { return right < left || bottom < top; }
    bool operator==(const Box&) const = default;
};

Box intersection(const Box& a, const Box& b);
bool overlap(const Box& a, const Box& b);

// One axis of the dead band: the window's centre on that axis, if it has one.
struct Axis {
    bool has_centre = false;
    int64_t centre = 0;
};
// Where the window goes for a gaze value on one axis, and the axis's new centre. While the gaze
// stays within band pixels of the centre the window stays; once it leaves, the window follows it
// at a distance of exactly band. Without a centre the window goes to the gaze. band >= 0.
int64_t follow(Axis& axis, int64_t gaze, int64_t band);

// The window's box on one axis: size pixels centred on the value (the lower half rounded down),
// or the span [low, high] for a negative size.
void span(int64_t value, int64_t size, int64_t low, int64_t high, int64_t& first, int64_t& last);

// What `from` covers and `by` does not, as at most four strips: all of `from` when the two do
// not overlap; otherwise the strip above `by` and the one below (the full width of `from`), and
// those to its left and right (on the rows the two share).
struct Strips {
    std::array<Box, 4> boxes{};
    size_t count = 0;
    const Box* begin() const { return boxes.data(); }
    const Box* end() const { return boxes.data() + count; }
};
Strips uncovered(const Box& from, const Box& by);

}  // namespace ocutrax::gaze_window
