#include "data/data_reader.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "data/data_control.h"
#include "data/data_queue.h"
#include "data/item_decoder.h"
#include "data/published.h"
#include "data/stream_state.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/link_waits.h"
#include "timing/clock.h"

namespace ocutrax::data {

namespace {

constexpr uint8_t playback_flag = 0x02;
constexpr uint16_t playback_low_water = 4;

bool link_closed() {
    return link::link_state().link_open.load() == 0;
}

bool dummy() {
    return link::link_state().dummy_mode.load() != 0;
}

bool tracker_plays_back() {
    // The dispatcher stores the byte atomically: the reader also looks at it without the lock.
    return (std::atomic_ref<uint8_t>(link::data_status().status_flags)
                .load(std::memory_order_relaxed) &
            playback_flag) != 0;
}

// True when a read would take nothing and change nothing: no entry and no loss to report, no
// playback to ask more data of, and the fields that every read clears already clear. Such a
// read (the application polling an empty queue) then needs no lock, and never holds up the
// receive thread on its way to the queue.
bool nothing_to_read(data_status_record& record) {
    return !data_queue_anything_to_take() && !tracker_plays_back() &&
           polled(record.last_flags) == 0 && polled(record.control_decode_failed) == 0;
}

void copy_current_item(void* buffer) {
    const data_status_record& record = link::data_status();
    if (buffer == nullptr || record.last_type == 0) {
        return;
    }
    if (record.last_size == sizeof(sample_record)) {
        // The size of nearly every item: a copy of a known size is a few moves, not a call.
        std::memcpy(buffer, record.current_item.bytes, sizeof(sample_record));
    } else {
        std::memcpy(buffer, record.current_item.bytes, record.last_size);
    }
}

// Decodes one taken entry; true when it is an item to hand out.
bool deliver(const QueueEntry& entry, data_status_record& record) {
    switch (entry.kind) {
        case entry_kind::sample: {
            if (record.samples_enabled == 0 || decode_sample_item(entry.content) != 64) {
                return false;
            }
            uint16_t flags = 0;
            std::memcpy(&record.last_time,
                        record.current_item.bytes + offsetof(sample_record, time),
                        sizeof record.last_time);
            std::memcpy(&flags, record.current_item.bytes + offsetof(sample_record, flags),
                        sizeof flags);
            publish(record.last_flags, flags);
            return true;
        }
        case entry_kind::block_control:
            if (decode_event_item(entry.content) < 0) {
                publish(record.control_decode_failed, uint16_t{1});
            }
            return false;
        case entry_kind::event: {
            if (record.events_enabled == 0 || decode_event_item(entry.content) <= 0) {
                return false;
            }
            const StreamState& state = stream_state();
            uint32_t time = 0;
            std::memcpy(&time, record.current_item.bytes, sizeof time);
            uint16_t flags = 0;
            if (state.item_kind == item_kind::eye_event) {
                std::memcpy(&flags, record.current_item.bytes + offsetof(event_record, read),
                            sizeof flags);
            } else if (state.item_kind == item_kind::message) {
                std::memcpy(&flags, record.current_item.bytes + offsetof(message_record, length),
                            sizeof flags);
            }
            publish(record.last_flags, flags);
            record.last_time = time;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

int16_t data_count(bool samples, bool events) {
    if (link_closed() || dummy()) {
        return 0;
    }
    OCUTRAX_LINK_GUARD();
    refresh_data_status();
    const data_status_record& record = link::data_status();
    int total = 0;
    if (samples) {
        total += record.queued_samples;
    }
    if (events) {
        total += record.queued_events;
    }
    return static_cast<int16_t>(total);
}

int16_t get_next_data(void* buffer) {
    if (dummy() || link_closed()) {
        return 0;
    }
    data_status_record& record = link::data_status();
    if (nothing_to_read(record)) {
        return 0;
    }
    OCUTRAX_LINK_GUARD();
    StreamState& state = stream_state();
    publish(record.control_decode_failed, uint16_t{0});
    publish(record.last_flags, uint16_t{0});
    if (data_queue_lost()) {
        record.last_kind = 0;
        record.last_size = 0;
        record.last_type = OCUTRAX_LOST_DATA_EVENT;
        data_queue_clear_lost();
        refresh_data_status_held();
        return OCUTRAX_LOST_DATA_EVENT;
    }
    for (;;) {
        if (tracker_plays_back()) {
            const QueueCounts counts = data_queue_counts();
            if (counts.samples + counts.events < playback_low_water) {
                playback_request_step();
            }
        }
        const std::optional<QueueEntry> entry = data_queue_take();
        if (!entry) {
            refresh_data_status_held();
            return 0;
        }
        if (deliver(*entry, record)) {
            record.last_kind = state.item_kind;
            record.last_size = state.item_size;
            record.last_type = static_cast<uint16_t>(state.item_type);
            record.last_loss_flags = entry->loss_flags;
            break;
        }
    }
    refresh_data_status_held();
    copy_current_item(buffer);
    return static_cast<int16_t>(record.last_type);
}

int16_t get_last_data(void* buffer) {
    if (dummy()) {
        return 1000;
    }
    if (link_closed()) {
        return -1;
    }
    OCUTRAX_LINK_GUARD();
    copy_current_item(buffer);
    return static_cast<int16_t>(link::data_status().last_type);
}

int16_t newest_sample(sample_record* buffer) {
    if (dummy() || link_closed()) {
        return -1;
    }
    OCUTRAX_LINK_GUARD();
    StreamState& state = stream_state();
    if (tracker_plays_back() && (state.newest_length == 0 || state.newest_flag == 0)) {
        playback_request_step();
    }
    if (state.newest_length == 0) {
        return -1;
    }
    const int16_t fresh = state.newest_flag;
    state.newest_flag = 0;
    if (buffer == nullptr) {
        return fresh;
    }
    // The newest sample is usually far ahead of the queue's oldest entry: decoding it must not
    // become the base of the delta-coded times of the queued samples still to be read.
    const uint32_t time_base = state.previous_sample_time;
    const int16_t decoded = decode_sample_item({state.newest.data(), state.newest_length});
    state.previous_sample_time = time_base;
    if (decoded < 0) {
        return -1;
    }
    std::memcpy(buffer, link::data_status().current_item.bytes, sizeof(sample_record));
    return fresh;
}

int16_t get_sample(sample_record* buffer) {
    if (dummy() || link_closed()) {
        return 0;
    }
    while (data_count(true, false) != 0) {
        if (get_next_data(nullptr) == OCUTRAX_SAMPLE_TYPE) {
            get_last_data(buffer);
            return 1;
        }
    }
    return 0;
}

int16_t eye_available() {
    if (dummy()) {
        return 2;
    }
    if (link_closed()) {
        return -1;
    }
    OCUTRAX_LINK_GUARD();
    StreamState& state = stream_state();
    const uint16_t word = link::data_status().eye_word;
    if ((word & 0x8000) != 0) {
        state.last_eye_available = (word & 0x4000) != 0 ? 2 : 0;
    } else if ((word & 0x4000) != 0) {
        state.last_eye_available = 1;
    }
    return state.last_eye_available;
}

int16_t in_data_block(bool samples, bool events) {
    if (dummy()) {
        return 1;
    }
    if (link_closed()) {
        return 0;
    }
    data_status_record& record = link::data_status();
    return (samples && polled(record.in_sample_block) != 0) ||
                   (events && polled(record.in_event_block) != 0)
               ? 1
               : 0;
}

namespace {

// The common loop of the two waits: until the time is up, dummy mode gives 1 and a lost
// connection -100; otherwise ready() ends the wait with 1, and between() runs before the next
// look: when it returns false, the wait pauses until the receive thread has handled another
// packet (or the time is up). Elapsed time is an unsigned difference, so the clock's wrap cannot
// end a wait early.
template <typename Ready, typename Between>
int16_t wait_until(uint32_t max_wait_ms, Ready ready, Between between) {
    // The data arrives through the receive thread, which needs the lock to deliver it.
    OCUTRAX_ASSERT_LINK_LOCK_NOT_HELD();
    const link::LinkState& s = link::link_state();
    const uint32_t start = timing::milliseconds();
    link::LinkPause pause;
    while (timing::milliseconds() - start < max_wait_ms) {
        if (s.dummy_mode.load() != 0) {
            return 1;
        }
        if (s.connection_state.load() == 0) {
            return OCUTRAX_NOT_CONNECTED;
        }
        if (ready()) {
            return 1;
        }
        if (!between()) {
            pause.until_change(link::microseconds_until(start, max_wait_ms));
        }
    }
    return 0;
}

}  // namespace

int16_t wait_for_block_start(uint32_t max_wait_ms, bool samples, bool events) {
    if (link_closed()) {
        return 0;
    }
    data_status_record& record = link::data_status();
    return wait_until(
        max_wait_ms,
        [&] {
            return (!samples || polled(record.in_sample_block) != 0) &&
                   (!events || polled(record.in_event_block) != 0);
        },
        // Reading an item moves the block state on through the block-control entries; while
        // there are items, the next is read at once.
        [] { return get_next_data(nullptr) != 0; });
}

int16_t wait_for_data(uint32_t max_wait_ms, bool samples, bool events) {
    data_status_record& record = link::data_status();
    return wait_until(
        max_wait_ms,
        [&] {
            return (samples && polled(record.queued_samples) > 0) ||
                   (events && polled(record.queued_events) > 0);
        },
        // The counts change only when the receive thread has handled a data packet.
        [] { return false; });
}

int16_t block_flags(uint16_t data_status_record::*field) {
    if (dummy()) {
        return -1;
    }
    if (link_closed()) {
        return 0;
    }
    OCUTRAX_LINK_GUARD();
    return static_cast<int16_t>(link::data_status().*field);
}

}  // namespace ocutrax::data
