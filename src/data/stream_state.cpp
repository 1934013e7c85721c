/*
 * Keeps the queue figures in the shared data status record current and puts the stream back to its
 * starting values. One function recomputes the figures and expects the link lock to be held; the
 * others take the lock and then go through it. The reset changes the stream state, the record and
 * the queue under a single hold of the lock, and recomputes the figures last so that they describe
 * the queue it leaves behind.
 */
#include "data/stream_state.h"

#include "data/data_queue.h"
#include "data/published.h"
#include "link/link_lock.h"
#include "link/link_state.h"

namespace ocutrax::data {

// The pointer leads to the shared record itself, and the lock is no longer held when it is
// returned, so later refreshes show through it.
data_status_record* refreshed_data_status() {
    refresh_data_status();
    return &link::data_status();
}

void refresh_data_status() {
    OCUTRAX_LINK_GUARD();
    refresh_data_status_held();
}

void refresh_data_status_held() {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    data_status_record& record = link::data_status();
    QueueStatus queue;
    data_queue_status(queue);
    const QueueCounts& counts = queue.counts;
    record.format_marker = 2;
    record.queue_size = queue.size;
    record.queue_free = queue.free_bytes;
    publish(record.queued_samples, record.samples_enabled != 0 ? counts.samples : uint16_t{0});
    // Block control entries count as events: 3 events and 2 block control entries publish 5. With
    // events disabled both are hidden and 0 is published, whatever the queue holds.
    publish(record.queued_events, record.events_enabled != 0
                                      ? static_cast<uint16_t>(counts.events + counts.block_control)
                                      : uint16_t{0});
}

void reset_data(bool clear) {
    OCUTRAX_LINK_GUARD();
    StreamState& s = stream_state();
    data_status_record& record = link::data_status();
    s.playback_request_count = 1;
    record.aux_value_1 = 1;
    record.aux_value_2 = 1;

    s.last_data_packet_number = no_packet_number;
    data_queue_clear_lost();
    data_queue_clear_loss_flags();
    record.last_loss_flags = 0;

    // A zero length is what marks the slot as empty; the old bytes stay in it.
    s.newest_length = 0;
    s.newest_flag = 0;

    record.block_count = 0;
    record.block_samples = 0;
    record.block_events = 0;
    publish(record.in_sample_block, uint8_t{0});
    publish(record.in_event_block, uint8_t{0});
    record.block_eye0 = 0;
    record.block_eye1 = 0;
    record.sample_data_flags = 0;
    record.event_data_flags = 0;
    record.event_type_flags = 0;

    record.position_prescaler = 10;
    record.velocity_prescaler = 10;
    record.last_resolution_x = 220;
    record.last_resolution_y = 220;
    record.last_pupil_size[0] = 0;
    record.last_pupil_size[1] = 0;
    record.last_status = 0;
    // Polled without the lock by a reader that finds nothing to take.
    publish(record.control_decode_failed, uint16_t{0});
    record.new_block = 0;

    // The queue is emptied before the refresh, so the counts polled without the lock (the data
    // wait) never go on showing the entries just discarded.
    if (clear) {
        data_queue_reset();
    }
    refresh_data_status_held();
}

}  // namespace ocutrax::data
