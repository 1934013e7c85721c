// Sample items: a flags word (bit 0 set), the time (32-bit, or an 8-bit delta on the previous
// sample's time), then each group whose flag bit is set, in a fixed order. Within the per-eye
// groups eye 0's values come first when bit 15 is set, eye 1's when bit 14 is.
#include <new>

#include "data/item_decoder.h"
#include "data/stream_state.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/wire.h"
#include "ocutrax/ocutrax.h"

namespace ocutrax::data {

namespace {

constexpr auto missing = static_cast<int16_t>(0x8000);
constexpr uint16_t missing_unsigned = 0x8000;
constexpr size_t extra_values_max = 8;

// A sample with every group absent: what each field holds unless its group is sent. Copied
// whole, then overwritten by the groups present, which is cheaper than a branch per field.
constexpr sample_record absent_sample = [] {
    sample_record s{};
    s.type = OCUTRAX_SAMPLE_TYPE;
    for (int e = 0; e < 2; ++e) {
        s.raw_x[e] = s.raw_y[e] = missing;
        s.ref_x[e] = s.ref_y[e] = missing;
        s.gaze_x[e] = s.gaze_y[e] = missing;
        s.pupil_size[e] = missing_unsigned;
    }
    s.resolution_x = s.resolution_y = missing;
    s.status = missing_unsigned;
    s.input = missing_unsigned;
    return s;
}();

// A group of per-eye (x, y) pairs: each present eye's pair (an absent eye keeps 0x8000). Both
// eyes' pairs, the common case, are read in one step.
void read_pairs(wire::Cursor& c, const bool (&eyes)[2], int16_t (&x)[2], int16_t (&y)[2]) {
    if (eyes[0] && eyes[1]) {
        int16_t v[4];
        if (c.s16s(v)) {
            x[0] = v[0];
            y[0] = v[1];
            x[1] = v[2];
            y[1] = v[3];
        }
        return;
    }
    for (int e = 0; e < 2; ++e) {
        if (eyes[e]) {
            x[e] = c.s16();
            y[e] = c.s16();
        }
    }
}

// A skip list: entries of a non-zero byte, a count c and c words, ended by a zero byte.
void skip_list(wire::Cursor& c) {
    while (!c.overrun()) {
        if (c.u8() == 0) {
            return;
        }
        const uint8_t count = c.u8();
        c.skip(size_t{count} * 2);
    }
}

}  // namespace

int16_t decode_sample_item(std::span<const uint8_t> content) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    StreamState& state = stream_state();
    data_status_record& record = link::data_status();
    wire::Cursor c(content);

    const uint16_t flags = c.u16();
    if ((flags & 0x0001) == 0 && !c.overrun()) {
        return wrong_class;
    }
    // Built in the current item itself: a copy made right after its fields were written would
    // wait for each of those stores to reach the cache.
    sample_record& s = *new (record.current_item.bytes) sample_record(absent_sample);
    s.flags = flags;
    const bool eyes[2] = {(flags & OCUTRAX_SAMPLE_EYE0) != 0, (flags & OCUTRAX_SAMPLE_EYE1) != 0};

    if ((flags & OCUTRAX_SAMPLE_FULL_TIME) != 0) {
        s.time = c.u32();
    } else {
        s.time = state.previous_sample_time + c.u8();
    }
    state.previous_sample_time = s.time;

    if ((flags & OCUTRAX_SAMPLE_RAW) != 0) {
        read_pairs(c, eyes, s.raw_x, s.raw_y);
    }
    if ((flags & OCUTRAX_SAMPLE_REF) != 0) {
        read_pairs(c, eyes, s.ref_x, s.ref_y);
    }
    if ((flags & OCUTRAX_SAMPLE_GAZE) != 0) {
        read_pairs(c, eyes, s.gaze_x, s.gaze_y);
    }
    if ((flags & OCUTRAX_SAMPLE_RESOLUTION) != 0) {
        s.resolution_x = c.s16();
        s.resolution_y = c.s16();
        record.last_resolution_x = static_cast<uint16_t>(s.resolution_x);
        record.last_resolution_y = static_cast<uint16_t>(s.resolution_y);
    }
    if ((flags & OCUTRAX_SAMPLE_PUPIL) != 0) {
        for (int e = 0; e < 2; ++e) {
            if (eyes[e]) {
                s.pupil_size[e] = c.u16();
                record.last_pupil_size[e] = s.pupil_size[e];
            }
        }
    }
    if ((flags & OCUTRAX_SAMPLE_STATUS) != 0) {
        s.status = c.u16();
        record.last_status = s.status;
    }
    if ((flags & OCUTRAX_SAMPLE_INPUT) != 0) {
        s.input = c.u16();
    }
    if ((flags & OCUTRAX_SAMPLE_BUTTONS) != 0) {
        s.buttons = c.u16();
    }
    if ((flags & OCUTRAX_SAMPLE_EXTRA) != 0) {
        const uint8_t h = c.u8();
        s.extra_type = h;
        const size_t count = (h & 0x0F) < extra_values_max ? (h & 0x0F) : extra_values_max;
        for (size_t i = 0; i < count; ++i) {
            s.extra_data[i] = c.s16();
        }
    }
    if ((flags & 0x0008) != 0) {
        skip_list(c);
    }
    if ((flags & 0x0004) != 0) {
        skip_list(c);
    }

    state.item_type = OCUTRAX_SAMPLE_TYPE;
    state.item_size = sizeof(sample_record);
    state.item_kind = item_kind::sample;
    if (c.overrun() || c.position() != content.size()) {
        return length_mismatch;
    }
    ++record.block_samples;
    return static_cast<int16_t>(sizeof(sample_record));
}

}  // namespace ocutrax::data
