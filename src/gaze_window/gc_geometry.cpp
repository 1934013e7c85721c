/*
 * Works out where the gaze window goes and which pixels a move changes. For each axis, follow
 * updates the centre and span turns it into inclusive edges; uncovered then compares the old and
 * new boxes. Nothing is kept here: the caller owns the axes.
 */
#include "gaze_window/gc_geometry.h"

#include <algorithm>

namespace ocutrax::gaze_window {

// Disjoint boxes need no special case: their crossed edges make an empty box.
Box intersection(const Box& a, const Box& b) {
    return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

bool overlap(const Box& a, const Box& b) {
    return !a.empty() && !b.empty() && !intersection(a, b).empty();
}

int64_t follow(Axis& axis, int64_t gaze, int64_t band) {
    if (!axis.has_centre) {
        axis = Axis{true, gaze};
        return gaze;
    }
    // With centre 100 and band 10, gaze 105 leaves 100, while gaze 115 moves it to 105.
    if (gaze < axis.centre - band) {
        axis.centre = gaze + band;
    } else if (gaze > axis.centre + band) {
        axis.centre = gaze - band;
    }
    return axis.centre;
}

void span(int64_t value, int64_t size, int64_t low, int64_t high, int64_t& first, int64_t& last) {
    if (size < 0) {
        first = low;
        last = high;
        return;
    }
    // size / 2 rounds down for a size of 0 or more.
    first = value - size / 2;
    // Size 90 at 100 gives 55..144; size 0 gives an empty span.
    last = first + size - 1;
}

Strips uncovered(const Box& from, const Box& by) {
    Strips s;
    if (from.empty()) {
        return s;
    }
    auto add = [&](int64_t left, int64_t top, int64_t right, int64_t bottom) {
        s.boxes[s.count++] = Box{left, top, right, bottom};
    };
    if (!overlap(from, by)) {
        add(from.left, from.top, from.right, from.bottom);
        return s;
    }
    if (from.top < by.top) {
        add(from.left, from.top, from.right, by.top - 1);
    }
    if (from.bottom > by.bottom) {
        add(from.left, by.bottom + 1, from.right, from.bottom);
    }
    // Limiting the side strips to shared rows keeps corners from being copied twice.
    const int64_t top = std::max(from.top, by.top);
    const int64_t bottom = std::min(from.bottom, by.bottom);
    if (from.left < by.left) {
        add(from.left, top, by.left - 1, bottom);
    }
    if (from.right > by.right) {
        add(by.right + 1, top, from.right, bottom);
    }
    return s;
}

}  // namespace ocutrax::gaze_window
