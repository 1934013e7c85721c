// Reading the data stream: the queued items one by one in arrival order, the item last read,
// the newest sample, counts, eye availability, the block state and the waits. Each call that
// reads the queue or the decoder holds the link lock for its whole work, the copy into the
// caller's buffer included.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::data {

int16_t data_count(bool samples, bool events);
int16_t get_next_data(void* buffer);
int16_t get_last_data(void* buffer);
int16_t newest_sample(sample_record* buffer);
int16_t get_sample(sample_record* buffer);
int16_t eye_available();
int16_t in_data_block(bool samples, bool events);
int16_t wait_for_block_start(uint32_t max_wait_ms, bool samples, bool events);
int16_t wait_for_data(uint32_t max_wait_ms, bool samples, bool events);
// The block-flag calls: -1 in dummy mode, 0 with the link closed, else the field. The receive
// thread changes these fields when it replays a block start that a full queue drops, so they
// are read under the link lock.
int16_t block_flags(uint16_t data_status_record::*field);

}  // namespace ocutrax::data
