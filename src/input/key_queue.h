// The process-wide queue of the display computer's keys: the newest 16 key codes with their
// repeat flags. Used only from the thread that owns the experiment window, without a lock.
#pragma once

#include <cstdint>

namespace ocutrax::input {

struct KeyEntry {
    uint16_t code = 0;
    uint16_t repeat = 0;  // 1: the key was already down (an auto-repeat)
};

// Appends; with 16 entries held the oldest is overwritten.
void queue_key(uint16_t code, uint16_t repeat);
// Takes the oldest entry; false when the queue is empty.
bool take_key(KeyEntry& entry);
void flush_keys();
int queued_keys();

}  // namespace ocutrax::input
