/*
 * Keeps keys in a ring of 16 slots, where write is the next slot to fill and read is the oldest
 * entry. The two are equal both when the ring is empty and when it is full, so count decides
 * which.
 */
#include "input/key_queue.h"

#include <array>
#include <cstddef>

#include "entry/never_destroyed.h"

namespace ocutrax::input {

namespace {

constexpr int capacity = 16;

struct KeyQueue {
    std::array<KeyEntry, capacity> entries{};
    int read = 0;
    int write = 0;
    int count = 0;
};

KeyQueue& queue() {
    static NeverDestroyed<KeyQueue> q;
    return *q;
}

}  // namespace

void queue_key(uint16_t code, uint16_t repeat) {
    KeyQueue& q = queue();
    q.entries[static_cast<size_t>(q.write)] = KeyEntry{code, repeat};
    q.write = (q.write + 1) % capacity;
    if (q.count == capacity) {
        // After 17 keys with none taken, the last one sits in slot 0 and both indexes are 1, the
        // slot of the second key.
        q.read = (q.read + 1) % capacity;  // the oldest key is lost; the newest 16 stay
    } else {
        ++q.count;
    }
}

bool take_key(KeyEntry& entry) {
    KeyQueue& q = queue();
    if (q.count == 0) {
        return false;
    }
    entry = q.entries[static_cast<size_t>(q.read)];
    q.read = (q.read + 1) % capacity;
    --q.count;
    return true;
}

void flush_keys() {
    KeyQueue& q = queue();
    q.count = 0;
    q.read = 0;
    q.write = 0;
}

int queued_keys() {
    return queue().count;
}

}  // namespace ocutrax::input
