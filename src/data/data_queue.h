// The data queue: a ring buffer in one block of memory, fixed when the link system opens, that
// holds the tracker's samples and events in their compact wire form until the application reads
// them. The receive thread puts, the application takes; a full queue drops its oldest entries
// (never blocking the receive thread) and remembers the kinds it dropped, for an in-band loss
// report. Every call but one (data_queue_anything_to_take) runs with the link lock held.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ocutrax::data {

// Entry kinds, the high bits of an entry's header.
namespace entry_kind {
constexpr uint16_t sample = 0x8000;
constexpr uint16_t event = 0x4000;
constexpr uint16_t block_control = 0x2000;
}  // namespace entry_kind

constexpr uint16_t queue_size_min = 1000;
constexpr uint16_t queue_size_max = 60000;

struct QueueEntry {
    uint16_t kind = 0;
    std::span<const uint8_t> content;  // valid until the next put or reset
    uint16_t loss_flags = 0;           // kinds dropped since the previous take, handed over here
};

struct QueueCounts {
    uint16_t entries = 0;
    uint16_t samples = 0;
    uint16_t events = 0;
    uint16_t block_control = 0;
};

// What becomes of a dropped block-control entry: the decoder replays it so that the block state
// stays right although the application never sees it.
using DropHandler = void (*)(std::span<const uint8_t> content);
void data_queue_set_drop_handler(DropHandler handler);

// Sizes above 60000 count as 60000; 1000 or more gets storage of that size (emptied), result 0;
// a smaller size (0 included) or a failed allocation releases the storage, result -1.
int data_queue_setup(uint16_t size);
// Empties the queue.
void data_queue_reset();
// Stores one entry: the number of entries dropped to make room, or -1 when it was not stored
// (no storage, or the entry too large for it).
int data_queue_put(std::span<const uint8_t> content, uint16_t kind);
// The oldest entry, or nothing.
std::optional<QueueEntry> data_queue_take();
uint16_t data_queue_free_bytes();
// The counts, the storage size and the free bytes together, as the data status record shows
// them after every read. Written into the caller's record rather than returned: a record of
// 16-bit fields returned in registers is packed through memory, and the wider load of the
// packing waits for the narrow stores before it (a stall of the order of the whole read).
struct QueueStatus {
    QueueCounts counts;
    uint16_t size = 0;
    uint16_t free_bytes = 0;
};
void data_queue_status(QueueStatus& status);
// The storage size (1000 before any storage existed).
uint16_t data_queue_size();
QueueCounts data_queue_counts();
// Whether the reader has anything to take: an entry, or a loss to report. The one call that
// needs no lock: the queue publishes the answer after each change, so that a reader polling an
// empty queue does not take turns on the lock with the receive thread.
bool data_queue_anything_to_take();
// Raised by every drop to make room; reported once by the reader as lost data.
bool data_queue_lost();
void data_queue_clear_lost();
void data_queue_clear_loss_flags();

}  // namespace ocutrax::data
