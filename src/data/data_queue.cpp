#include "data/data_queue.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "entry/never_destroyed.h"
#include "link/link_lock.h"

namespace ocutrax::data {

namespace {

constexpr size_t header_bytes = 2;
constexpr uint16_t length_mask = 0x0FFF;
constexpr uint16_t kind_mask = 0xF000;

// Positions are byte offsets into the storage; start is 0 and end is the size.
struct Queue {
    std::unique_ptr<uint8_t[]> storage;
    uint16_t size = queue_size_min;
    size_t end = 0;
    size_t read = 0;
    size_t write = 0;
    size_t wrap_mark = 0;
    QueueCounts counts;
    uint16_t loss_flags = 0;
    bool lost = false;
    DropHandler drop_handler = nullptr;
    // Whether there is anything to take, as a reader without the lock sees it.
    std::atomic<bool> anything_to_take{false};
};

Queue& queue() {
    static NeverDestroyed<Queue> q;
    return *q;
}

// After every change: what a reader without the lock sees. Written under the lock, so the
// stores of one change cannot overtake each other.
void publish(Queue& q) {
    q.anything_to_take.store(q.counts.entries != 0 || q.lost, std::memory_order_release);
}

void empty(Queue& q) {
    q.read = 0;
    q.write = 0;
    q.wrap_mark = 0;
    q.end = q.size;
    q.counts = {};
    q.loss_flags = 0;
    publish(q);
}

// Entry headers are kept in the host's order: they never leave this process.
uint16_t header_at(const Queue& q, size_t position) {
    uint16_t header = 0;
    std::memcpy(&header, q.storage.get() + position, sizeof header);
    return header;
}

void count_down(uint16_t& counter) {
    if (counter > 0) {
        --counter;
    }
}

void count_out(Queue& q, uint16_t kind) {
    count_down(q.counts.entries);
    switch (kind) {
        case entry_kind::sample:
            count_down(q.counts.samples);
            break;
        case entry_kind::event:
            count_down(q.counts.events);
            break;
        case entry_kind::block_control:
            count_down(q.counts.block_control);
            break;
        default:
            break;
    }
}

// True when a whole entry (header and content) lies between position and limit.
bool entry_fits(const Queue& q, size_t position, size_t limit) {
    if (position + header_bytes > limit) {
        return false;
    }
    const size_t length = header_at(q, position) & length_mask;
    return position + header_bytes + length <= limit;
}

std::optional<QueueEntry> take(Queue& q) {
    if (!q.storage || q.counts.entries == 0) {
        return std::nullopt;
    }
    if (q.read == q.write) {
        empty(q);
        return std::nullopt;
    }
    for (;;) {
        if (q.read < q.write) {
            if (!entry_fits(q, q.read, q.write)) {
                empty(q);  // an entry running past the write position: corrupt
                return std::nullopt;
            }
            break;
        }
        if (q.read < q.wrap_mark) {
            if (entry_fits(q, q.read, q.wrap_mark)) {
                break;
            }
            // The entry runs past the wrap mark: it is lost and counted out.
            count_out(q, header_at(q, q.read) & kind_mask);
        }
        q.read = 0;
        q.wrap_mark = q.write;
        if (q.read == q.write) {
            empty(q);
            return std::nullopt;
        }
    }
    const uint16_t header = header_at(q, q.read);
    QueueEntry entry;
    entry.kind = header & kind_mask;
    entry.content = {q.storage.get() + q.read + header_bytes,
                     static_cast<size_t>(header & length_mask)};
    entry.loss_flags = q.loss_flags;
    q.loss_flags = 0;
    q.read += header_bytes + entry.content.size();
    if (q.read == q.write) {
        empty(q);
    } else {
        count_out(q, entry.kind);
        publish(q);
    }
    return entry;
}

// Drops the oldest entry to make room; false when there was nothing to drop.
bool drop_oldest(Queue& q) {
    const std::optional<QueueEntry> entry = take(q);
    if (!entry) {
        return false;
    }
    if (entry->kind == entry_kind::block_control && q.drop_handler != nullptr) {
        q.drop_handler(entry->content);
    }
    q.loss_flags = static_cast<uint16_t>(entry->loss_flags | entry->kind);
    q.lost = true;
    publish(q);
    return true;
}

void store(Queue& q, std::span<const uint8_t> content, uint16_t kind) {
    const auto header = static_cast<uint16_t>(kind | content.size());
    std::memcpy(q.storage.get() + q.write, &header, sizeof header);
    if (!content.empty()) {
        std::memcpy(q.storage.get() + q.write + header_bytes, content.data(), content.size());
    }
    q.write += header_bytes + content.size();
    if (q.write >= q.read) {
        q.wrap_mark = q.write;
    }
    ++q.counts.entries;
    switch (kind) {
        case entry_kind::sample:
            ++q.counts.samples;
            break;
        case entry_kind::event:
            ++q.counts.events;
            break;
        default:
            ++q.counts.block_control;
            break;
    }
    publish(q);
}

}  // namespace

void data_queue_set_drop_handler(DropHandler handler) {
    queue().drop_handler = handler;
}

int data_queue_setup(uint16_t size) {
    Queue& q = queue();
    if (size > queue_size_max) {
        size = queue_size_max;
    }
    if (size < queue_size_min) {
        q.storage.reset();
        empty(q);
        return -1;
    }
    q.storage.reset(new (std::nothrow) uint8_t[size]);
    if (!q.storage) {
        empty(q);
        return -1;
    }
    q.size = size;
    empty(q);
    q.lost = false;
    publish(q);
    return 0;
}

void data_queue_reset() {
    empty(queue());
}

int data_queue_put(std::span<const uint8_t> content, uint16_t kind) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    Queue& q = queue();
    const size_t n = content.size();
    if (!q.storage || q.size < n + 3 || n > length_mask) {
        return -1;
    }
    int dropped = 0;
    for (;;) {
        if (q.read <= q.write) {
            if (q.write + n + header_bytes < q.end) {
                break;
            }
            if (n + header_bytes >= q.read && drop_oldest(q)) {
                ++dropped;
            }
            q.write = 0;
        }
        if (q.write + n + header_bytes < q.read) {
            break;
        }
        if (drop_oldest(q)) {
            ++dropped;
        } else {
            // Nothing left to drop but no room either: the positions no longer describe any
            // entry, so the queue starts again empty rather than looping. The kinds this put
            // has already dropped are still owed to the reader.
            const uint16_t dropped_kinds = q.loss_flags;
            empty(q);
            q.loss_flags = dropped_kinds;
        }
    }
    store(q, content, kind);
    return dropped;
}

std::optional<QueueEntry> data_queue_take() {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    return take(queue());
}

namespace {

uint16_t free_bytes(const Queue& q) {
    if (q.read == q.write) {
        return q.size;
    }
    if (q.read < q.write) {
        return static_cast<uint16_t>((q.end - q.write) + q.read);
    }
    const size_t limit = q.read < q.wrap_mark ? q.read : q.end;
    return static_cast<uint16_t>(limit - q.write);
}

}  // namespace

uint16_t data_queue_free_bytes() {
    return free_bytes(queue());
}

void data_queue_status(QueueStatus& status) {
    const Queue& q = queue();
    status.counts = q.counts;
    status.size = q.size;
    status.free_bytes = free_bytes(q);
}

uint16_t data_queue_size() {
    return queue().size;
}

QueueCounts data_queue_counts() {
    return queue().counts;
}

bool data_queue_lost() {
    return queue().lost;
}

void data_queue_clear_lost() {
    Queue& q = queue();
    q.lost = false;
    publish(q);
}

bool data_queue_anything_to_take() {
    return queue().anything_to_take.load(std::memory_order_acquire);
}

void data_queue_clear_loss_flags() {
    queue().loss_flags = 0;
}

}  // namespace ocutrax::data
