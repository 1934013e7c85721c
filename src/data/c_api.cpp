// The exported calls of the real-time data stream. Each checks its arguments and calls one
// internal function, inside the C guard.
#include "data/data_control.h"
#include "data/data_reader.h"
#include "data/float_records.h"
#include "data/stream_state.h"
#include "entry/c_boundary.h"
#include "link/link_state.h"
#include "ocutrax/ocutrax.h"

extern "C" {

using ocutrax::guarded;
namespace dt = ocutrax::data;
namespace lk = ocutrax::link;

// Gives C callers the functions that start, stop, read and wait for tracker data. Switch arguments
// become bool here, so any nonzero value means yes, while pointers and wait times pass through
// unchanged. The value given to guarded beside each lambda has the call's own result type, for
// instance 0 where 0 means no data. A caller starts recording or playback, waits or polls, reads
// items and then stops.
OCUTRAX_API int16_t ocutrax_data_start(uint16_t flags, int16_t lock) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED,
                            [&] { return dt::data_start(flags, lock != 0); });
}

OCUTRAX_API int16_t ocutrax_data_stop(void) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return dt::data_stop(); });
}

OCUTRAX_API int16_t ocutrax_playback_start(void) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return dt::playback_start(); });
}

OCUTRAX_API int16_t ocutrax_playback_stop(void) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [] { return dt::playback_stop(); });
}

OCUTRAX_API int16_t ocutrax_reset_data(int16_t clear) {
    return guarded<int16_t>(0, [&] { return dt::reset(clear != 0); });
}

OCUTRAX_API int16_t ocutrax_data_switch(uint16_t flags) {
    return guarded<int16_t>(0, [&] { return dt::data_switch(flags); });
}

OCUTRAX_API data_status_record* ocutrax_data_status(void) {
    return guarded<data_status_record*>(&lk::data_status(),
                                        [] { return dt::refreshed_data_status(); });
}

OCUTRAX_API int16_t ocutrax_data_count(int16_t samples, int16_t events) {
    return guarded<int16_t>(0, [&] { return dt::data_count(samples != 0, events != 0); });
}

// After a drop the lost-data type comes back once, ahead of the queued entries. A null buffer
// still consumes the item, which ocutrax_get_last_data can then copy.
OCUTRAX_API int16_t ocutrax_get_next_data(void* buffer) {
    return guarded<int16_t>(0, [&] { return dt::get_next_data(buffer); });
}

OCUTRAX_API int16_t ocutrax_get_last_data(void* buffer) {
    return guarded<int16_t>(-1, [&] { return dt::get_last_data(buffer); });
}

// Returns the newest-sample flag and clears it, even for a null buffer, so a repeat call gives 0
// until the flag is set again.
OCUTRAX_API int16_t ocutrax_newest_sample(sample_record* buffer) {
    return guarded<int16_t>(-1, [&] { return dt::newest_sample(buffer); });
}

// Reads through the queue until a sample turns up, so events ahead of it are consumed: with event,
// event, sample queued, both events are gone afterwards.
OCUTRAX_API int16_t ocutrax_get_sample(sample_record* buffer) {
    return guarded<int16_t>(0, [&] { return dt::get_sample(buffer); });
}

// Decided by the top two bits of the eye word: 0xC000 gives 2, 0x8000 gives 0, 0x4000 gives 1, and
// neither bit repeats the previous answer.
OCUTRAX_API int16_t ocutrax_eye_available(void) {
    return guarded<int16_t>(-1, [] { return dt::eye_available(); });
}

// The 16-bit field is returned as signed, so a set top bit makes the result negative; dummy mode
// gives -1.
OCUTRAX_API int16_t ocutrax_sample_data_flags(void) {
    return guarded<int16_t>(0,
                            [] { return dt::block_flags(&data_status_record::sample_data_flags); });
}

OCUTRAX_API int16_t ocutrax_event_data_flags(void) {
    return guarded<int16_t>(0,
                            [] { return dt::block_flags(&data_status_record::event_data_flags); });
}

OCUTRAX_API int16_t ocutrax_event_type_flags(void) {
    return guarded<int16_t>(0,
                            [] { return dt::block_flags(&data_status_record::event_type_flags); });
}

// One open block among the requested kinds is enough here, whereas ocutrax_wait_for_block_start
// needs every requested kind open.
OCUTRAX_API int16_t ocutrax_in_data_block(int16_t samples, int16_t events) {
    return guarded<int16_t>(0, [&] { return dt::in_data_block(samples != 0, events != 0); });
}

// Consumes queued items while it waits, because reading is what advances the block state.
OCUTRAX_API int16_t ocutrax_wait_for_block_start(uint32_t max_wait, int16_t samples,
                                                 int16_t events) {
    return guarded<int16_t>(
        0, [&] { return dt::wait_for_block_start(max_wait, samples != 0, events != 0); });
}

// Leaves the queue untouched. With both switches 0 no data can satisfy it, and a max_wait of 0
// returns 0 without looking.
OCUTRAX_API int16_t ocutrax_wait_for_data(uint32_t max_wait, int16_t samples, int16_t events) {
    return guarded<int16_t>(0,
                            [&] { return dt::wait_for_data(max_wait, samples != 0, events != 0); });
}

OCUTRAX_API int16_t ocutrax_get_float_data(void* buffer) {
    return guarded<int16_t>(0, [&] { return dt::get_float_data(buffer); });
}

OCUTRAX_API int16_t ocutrax_newest_float_sample(float_sample_record* buffer) {
    return guarded<int16_t>(-1, [&] { return dt::newest_float_sample(buffer); });
}

OCUTRAX_API int16_t ocutrax2_mode_data(int16_t* sample_rate, int16_t* crmode, int16_t* file_filter,
                                       int16_t* link_filter) {
    return guarded<int16_t>(
        -1, [&] { return dt::mode_data(sample_rate, crmode, file_filter, link_filter); });
}

}  // extern "C"
