/*
 * Turns integer samples and eye events into float records and reports the mode data of the block.
 * get_float_data converts the current item and newest_float_sample the newest sample; both go
 * through convert_to_float, which picks the layout by the stored type and passes on the prescalers
 * from the data status record. These conversions need the link lock, because the receive thread
 * changes the prescalers. mode_data stands apart: it takes no lock and reads its fields
 * atomically.
 */
#include "data/float_records.h"

#include <cstring>

#include "data/data_reader.h"
#include "data/published.h"
#include "link/link_lock.h"
#include "link/link_state.h"

namespace ocutrax::data {

namespace {

constexpr int16_t missing = static_cast<int16_t>(0x8000);

float plain(int16_t value) {
    return static_cast<float>(value);
}

// Sizes above 32767 stay positive, and the missing code 0x8000 comes out as 32768, not -32768.
float unsigned_value(uint16_t value) {
    return static_cast<float>(value);
}

// A value multiplied by a prescaler on the wire, divided back; the missing code stays -32768.
float scaled(int16_t value, uint16_t prescaler) {
    // Tested before dividing: with a prescaler of 10 the code would otherwise become -3276.8 and
    // pass for a measurement.
    if (value == missing) {
        return -32768.0f;
    }
    if (prescaler == 0) {
        // No prescaler known yet (the record was cleared and no data arrived): the value as sent.
        return plain(value);
    }
    // For example, 1234 with a prescaler of 10 gives 123.4.
    return static_cast<float>(static_cast<double>(value) / static_cast<double>(prescaler));
}

// Gaze and resolution are divided by the position prescaler; the raw, ref and pupil values go over
// as sent.
void convert_sample(const sample_record& s, float_sample_record& f, uint16_t position) {
    f = {};
    f.time = s.time;
    f.type = s.type;
    f.flags = s.flags;
    for (int e = 0; e < 2; ++e) {
        f.raw_x[e] = plain(s.raw_x[e]);
        f.raw_y[e] = plain(s.raw_y[e]);
        f.ref_x[e] = plain(s.ref_x[e]);
        f.ref_y[e] = plain(s.ref_y[e]);
        f.pupil_size[e] = unsigned_value(s.pupil_size[e]);
        f.gaze_x[e] = scaled(s.gaze_x[e], position);
        f.gaze_y[e] = scaled(s.gaze_y[e], position);
    }
    f.resolution_x = scaled(s.resolution_x, position);
    f.resolution_y = scaled(s.resolution_y, position);
    f.status = s.status;
    f.input = s.input;
    f.buttons = s.buttons;
    f.extra_type = s.extra_type;
    std::memcpy(f.extra_data, s.extra_data, sizeof f.extra_data);
}

void convert_event(const event_record& e, float_event_record& f, uint16_t position,
                   uint16_t velocity) {
    // Gaze values sent with the first form of gaze tags are not prescaled.
    const bool gaze_unscaled = (e.read & 0x0400) != 0;
    // Either path turns the missing code into -32768, so an unsent gaze value looks the same in
    // both forms.
    auto gaze = [&](int16_t v) { return gaze_unscaled ? plain(v) : scaled(v, position); };
    f = {};
    f.time = e.time;
    f.type = e.type;
    f.read = e.read;
    f.eye = e.eye;
    f.start_time = e.start_time;
    f.end_time = e.end_time;
    f.start_ref_x = plain(e.start_ref_x);
    f.start_ref_y = plain(e.start_ref_y);
    f.start_gaze_x = gaze(e.start_gaze_x);
    f.start_gaze_y = gaze(e.start_gaze_y);
    f.start_pupil = unsigned_value(e.start_pupil);
    f.end_ref_x = plain(e.end_ref_x);
    f.end_ref_y = plain(e.end_ref_y);
    f.end_gaze_x = gaze(e.end_gaze_x);
    f.end_gaze_y = gaze(e.end_gaze_y);
    f.end_pupil = unsigned_value(e.end_pupil);
    f.avg_ref_x = plain(e.avg_ref_x);
    f.avg_ref_y = plain(e.avg_ref_y);
    f.avg_gaze_x = gaze(e.avg_gaze_x);
    f.avg_gaze_y = gaze(e.avg_gaze_y);
    f.avg_pupil = unsigned_value(e.avg_pupil);
    f.avg_velocity = scaled(e.avg_velocity, velocity);
    f.peak_velocity = scaled(e.peak_velocity, velocity);
    f.start_velocity = scaled(e.start_velocity, velocity);
    f.end_velocity = scaled(e.end_velocity, velocity);
    f.start_resolution_x = scaled(e.start_resolution_x, position);
    f.end_resolution_x = scaled(e.end_resolution_x, position);
    f.start_resolution_y = scaled(e.start_resolution_y, position);
    f.end_resolution_y = scaled(e.end_resolution_y, position);
}

}  // namespace

bool convert_to_float(const void* record, void* out) {
    // The prescalers are those the receive thread last stored.
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    const data_status_record& status = link::data_status();
    int16_t type = 0;
    // The layout is not known yet, so the type is copied out of the raw bytes at the sample's
    // offset; an event record must keep its type at that same offset.
    std::memcpy(&type, static_cast<const uint8_t*>(record) + offsetof(sample_record, type),
                sizeof type);
    if (type == OCUTRAX_SAMPLE_TYPE) {
        // Local copies put no alignment demand on either pointer, and out is written only after
        // the input has been read in full.
        sample_record s;
        float_sample_record f;
        std::memcpy(&s, record, sizeof s);
        convert_sample(s, f, status.position_prescaler);
        std::memcpy(out, &f, sizeof f);
        return true;
    }
    if (type >= 1 && type <= 10) {
        event_record e;
        float_event_record f;
        std::memcpy(&e, record, sizeof e);
        convert_event(e, f, status.position_prescaler, status.velocity_prescaler);
        std::memcpy(out, &f, sizeof f);
        return true;
    }
    return false;
}

int16_t get_float_data(void* buffer) {
    OCUTRAX_LINK_GUARD();
    const data_status_record& record = link::data_status();
    const auto type = static_cast<int16_t>(record.last_type);
    // A null buffer makes this a query of the type alone; type 0 returns without touching the
    // buffer.
    if (buffer == nullptr || type == 0) {
        return type;
    }
    if (!convert_to_float(record.current_item.bytes, buffer)) {
        // Messages and other events keep their integer form.
        std::memcpy(buffer, record.current_item.bytes, record.last_size);
    }
    return type;
}

int16_t newest_float_sample(float_sample_record* buffer) {
    sample_record sample;
    // newest_sample finishes before the lock is taken below, so the division uses the prescaler in
    // force at that later point. A negative result leaves the caller's buffer untouched.
    const int16_t result = newest_sample(&sample);
    if (result >= 0 && buffer != nullptr) {
        OCUTRAX_LINK_GUARD();
        convert_to_float(&sample, buffer);
    }
    return result;
}

int16_t mode_data(int16_t* out1, int16_t* out2, int16_t* out3, int16_t* out4) {
    data_status_record& record = link::data_status();
    // Loaded once, so that the three nibbles below come from the same value even if the receive
    // thread publishes another meanwhile.
    const uint16_t mode = polled(record.block_mode_data);
    if ((mode & 0x8000) == 0) {
        return -1;
    }
    if (out1 != nullptr) {
        *out1 = static_cast<int16_t>(polled(record.rate_value) / 10);
    }
    // With a mode of 0x8123 the three nibble outputs are 1, 2 and 3.
    if (out2 != nullptr) {
        *out2 = static_cast<int16_t>((mode >> 8) & 0x0F);
    }
    if (out3 != nullptr) {
        *out3 = static_cast<int16_t>((mode >> 4) & 0x0F);
    }
    if (out4 != nullptr) {
        *out4 = static_cast<int16_t>(mode & 0x0F);
    }
    return 0;
}

}  // namespace ocutrax::data
