// Event items: a header word (event type in bits 8 to 13, eyes in bits 15 and 14, bit 0 clear)
// and tagged fields until a zero tag. A tag with bit 4 set carries 16 bits, any other 32 bits
// (or two 16-bit values); outside eye events the tag '^' carries a 16-bit count and that many
// bytes. What a tag means depends on the event's class: eye events fill an event record,
// block-control items change the block state of the data status record, and the rest fill a
// message or value-event record.
#include <cstring>
#include <initializer_list>

#include "data/item_decoder.h"
#include "data/published.h"
#include "data/stream_state.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/wire.h"
#include "ocutrax/ocutrax.h"

namespace ocutrax::data {

namespace {

// As a signed value 0x8000 is -32768, so a reader can tell an absent field from a true zero.
constexpr auto missing = static_cast<int16_t>(0x8000);
constexpr uint8_t tag_counted_bytes = '^';
// 0x93 and 0xB4 both have bit 4 set, so each carries 16 bits. Block-control items put the same two
// tags to other uses.
constexpr uint8_t tag_peak_velocity = 0x93;
constexpr uint8_t tag_status = 0xB4;
constexpr size_t message_text_max = 255;

// Chosen once per item from its type; it settles how each tag is read, which record is filled and
// how the item is counted.
enum class Class { eye_event, block_control, message, other };

Class class_of(int type) {
    if (type >= 1 && type <= 10) {
        return Class::eye_event;
    }
    if (is_block_control_type(type)) {
        return Class::block_control;
    }
    if (type == OCUTRAX_MESSAGE_EVENT) {
        return Class::message;
    }
    return Class::other;
}

bool carries_16_bits(uint8_t tag) {
    // '0' is 0x30 with bit 4 set, so two bytes follow; 'A' is 0x41 with it clear, so four follow.
    return (tag & 0x10) != 0;
}

// The value of a tag this class does not use, skipped by its full width.
void skip_value(wire::Cursor& c, uint8_t tag, bool counted_bytes_apply) {
    // '^' is 0x5E, which has bit 4 set, so it must be caught before the width rule: that rule
    // would skip the count alone and the counted bytes would be read as tags.
    if (counted_bytes_apply && tag == tag_counted_bytes) {
        c.skip(c.u16());
        return;
    }
    c.skip(carries_16_bits(tag) ? 2 : 4);
}

// Every 16-bit field from start_ref_x to status starts as missing, so that a field the tracker
// did not send reads as missing.
void set_all_missing(event_record& e) {
    for (int16_t* field :
         {&e.start_ref_x,        &e.start_ref_y,      &e.start_gaze_x,       &e.start_gaze_y,
          &e.end_ref_x,          &e.end_ref_y,        &e.end_gaze_x,         &e.end_gaze_y,
          &e.avg_ref_x,          &e.avg_ref_y,        &e.avg_gaze_x,         &e.avg_gaze_y,
          &e.avg_velocity,       &e.peak_velocity,    &e.start_velocity,     &e.end_velocity,
          &e.start_resolution_x, &e.end_resolution_x, &e.start_resolution_y, &e.end_resolution_y}) {
        *field = missing;
    }
    // The unsigned fields hold the same bit pattern, which reads as 32768 here rather than -32768.
    e.start_pupil = e.end_pupil = e.avg_pupil = e.status = 0x8000;
}

// Reads an (x, y) pair of 16-bit values.
void pair(wire::Cursor& c, int16_t& x, int16_t& y) {
    x = c.s16();
    y = c.s16();
}

// The end time of these types is also the event's time.
bool end_time_is_time(int type) {
    return type == 2 || type == 4 || type == 6 || type == 8 || type == 9;
}

// Each case must take exactly the width its tag implies, or the loop in decode_event_item would
// read value bytes as the next tag. The read word gathers one bit for the kind of value and one
// for its part: positions use 0x0008, 0x0010 and 0x0020 for start, end and average, while pupil,
// velocity and resolution use 0x0001, 0x0002 and 0x0004.
void eye_event_tag(wire::Cursor& c, uint8_t tag, int type, event_record& e, uint16_t& read,
                   data_status_record& record) {
    switch (tag) {
        case '!':
            e.time = e.start_time = c.u32();
            read |= 0x0001;
            return;
        case 'A':
            e.end_time = c.u32();
            // For the other types time keeps what the '!' tag gave, or zero when none came.
            if (end_time_is_time(type)) {
                e.time = e.end_time;
            }
            read |= 0x0040;
            return;
        case ')':
            pair(c, e.start_ref_x, e.start_ref_y);
            read |= 0x0808;
            return;
        case '(':
            pair(c, e.start_gaze_x, e.start_gaze_y);
            read |= 0x0408;
            return;
        case '*':
            // Fills the same fields as '(', but 0x1000 in place of 0x0400 records which form
            // arrived; convert_event leaves gaze undivided when 0x0400 is set and divides it by
            // the position prescaler otherwise.
            pair(c, e.start_gaze_x, e.start_gaze_y);
            read |= 0x1008;
            return;
        case '0':
            e.start_pupil = c.u16();
            read |= 0x0081;
            return;
        case '3':
            e.start_velocity = c.s16();
            read |= 0x0101;
            return;
        case '+':
            pair(c, e.start_resolution_x, e.start_resolution_y);
            read |= 0x0201;
            return;
        case 'I':
            pair(c, e.end_ref_x, e.end_ref_y);
            read |= 0x0810;
            return;
        case 'H':
            pair(c, e.end_gaze_x, e.end_gaze_y);
            read |= 0x0410;
            return;
        case 'J':
            pair(c, e.end_gaze_x, e.end_gaze_y);
            read |= 0x1010;
            return;
        case 'Q':
            e.end_pupil = c.u16();
            read |= 0x0082;
            return;
        case 'S':
            e.end_velocity = c.s16();
            read |= 0x0102;
            return;
        case 'K':
            pair(c, e.end_resolution_x, e.end_resolution_y);
            read |= 0x0202;
            return;
        case 'i':
            pair(c, e.avg_ref_x, e.avg_ref_y);
            read |= 0x0820;
            return;
        case 'h':
            pair(c, e.avg_gaze_x, e.avg_gaze_y);
            read |= 0x0420;
            return;
        case 'j':
            pair(c, e.avg_gaze_x, e.avg_gaze_y);
            read |= 0x1020;
            return;
        case 'r':
            e.avg_pupil = c.u16();
            read |= 0x0084;
            return;
        case 's':
            e.avg_velocity = c.s16();
            read |= 0x0104;
            return;
        case tag_peak_velocity:
            e.peak_velocity = c.s16();
            // Average and peak velocity set the same bits, so a reader must look for the missing
            // code to learn which of the two was sent.
            read |= 0x0104;
            return;
        case tag_status:
            e.status = c.u16();
            // Stored as the tag is read, so it stays even if the item then fails the length check.
            record.last_status = e.status;
            read |= 0x2000;
            return;
        default:
            skip_value(c, tag, false);
            return;
    }
}

// A case that reads its value returns; one whose tag does not apply to this type breaks without
// reading, so that skip_value steps over the value exactly once. Fields go straight into the
// shared record, so a later length mismatch does not undo them.
void block_control_tag(wire::Cursor& c, uint8_t tag, int type, data_status_record& record) {
    const bool sample_start = type == 15;
    const bool event_start = type == 17;
    switch (tag) {
        case '!':
            record.block_time = c.u32();
            return;
        case 'A': {
            const uint32_t value = c.u32();
            if (sample_start) {
                // The division drops the remainder: 6553600 gives 1000, which mode_data then
                // reports as 100.
                publish(record.rate_value, static_cast<uint16_t>(value / 6553u));
            } else if (type == 16 || type == 18) {
                // The time in an end item replaces the block time; for type 17 the value is read
                // and then dropped.
                record.block_time = value;
            }
            return;
        }
        case '0':
            record.position_prescaler = c.u16();
            return;
        case 'Q':
            record.velocity_prescaler = c.u16();
            return;
        case 'r':
            if (sample_start) {
                record.block_param = c.u16();
                return;
            }
            break;
        case 'V':
            record.aux_value_1 = c.u16();
            return;
        case tag_peak_velocity: {
            const uint16_t value = c.u16();
            // Values from 1 to 10000 are kept; 0 and 10001 both become 1.
            record.aux_value_2 = value >= 1 && value <= 10000 ? value : 1;
            return;
        }
        case tag_status:
            if (sample_start) {
                const uint16_t value = c.u16();
                record.sample_data_flags = value;
                // Bit 15 stands for eye 0 and bit 14 for eye 1 here, the reverse of the 'U' tag
                // below.
                record.block_eye0 = (value & 0x8000) != 0 ? 1 : 0;
                record.block_eye1 = (value & 0x4000) != 0 ? 1 : 0;
                return;
            }
            if (event_start) {
                record.event_data_flags = c.u16();
                return;
            }
            break;
        case 'U':
            if (event_start) {
                const uint16_t value = c.u16();
                const uint16_t bit14 = (value >> 14) & 1u;
                const uint16_t bit15 = (value >> 15) & 1u;
                // The two eye bits arrive the other way round and are swapped to match the sample
                // flags: 0x8123 is stored as 0x4123, with block_eye0 at 0 and block_eye1 at 1.
                record.event_type_flags =
                    static_cast<uint16_t>((value & 0x3FFF) | (bit14 << 15) | (bit15 << 14));
                record.block_eye0 = static_cast<uint8_t>(bit14);
                record.block_eye1 = static_cast<uint8_t>(bit15);
                return;
            }
            break;
        case 'K':
            if (sample_start || event_start) {
                // Bit 15 marks the mode data as present; mode_data returns -1 while it is clear.
                // 'K' has bit 4 clear and so spans four bytes, which is why both halves are read.
                publish(record.block_mode_data, static_cast<uint16_t>(c.u16() | 0x8000));
                c.u16();  // the second value carries nothing the library uses
                return;
            }
            break;
        default:
            break;
    }
    skip_value(c, tag, true);
}

}  // namespace

bool is_block_control_type(int type) {
    return type >= 15 && type <= 18;
}

int event_type_of(std::span<const uint8_t> content) {
    if (content.empty()) {
        return -1;
    }
    // The header word is sent high byte first, so the type sits in the first byte. This lets
    // queue_items sort an item without decoding it.
    return content[0] & 0x3F;
}

// Fills a local record tag by tag, then copies it into the current item and notes type, size and
// kind in the stream state. Block-control items instead change the shared record as they are read.
// The counts move only when the content was consumed exactly; on a length mismatch, the item
// fields and block flags already written stay. Besides normal reading,
// replay_dropped_block_control calls this for entries the queue drops.
int16_t decode_event_item(std::span<const uint8_t> content) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    StreamState& state = stream_state();
    data_status_record& record = link::data_status();
    wire::Cursor c(content);

    const uint16_t header = c.u16();
    // A sample item has bit 0 set and is turned away before any shared state changes.
    if ((header & 0x0001) != 0) {
        return wrong_class;
    }
    const int type = (header >> 8) & 0x3F;
    const Class cls = class_of(type);
    // Taken before the switch below changes the flags, because the block count at the end compares
    // the state before and after.
    const bool block_was_open = record.in_sample_block != 0 || record.in_event_block != 0;

    event_record eye{};
    message_record message{};
    value_event_record value{};
    uint16_t read = 0;
    uint16_t size = 8;
    uint16_t kind = item_kind::other_event;

    switch (cls) {
        case Class::eye_event: {
            eye.type = static_cast<int16_t>(type);
            // With both bits set eye 0 wins; with neither the eye is -1.
            eye.eye = (header & 0x8000) != 0 ? 0 : ((header & 0x4000) != 0 ? 1 : -1);
            set_all_missing(eye);
            read = header & 0x00C0;
            size = sizeof(event_record);
            kind = item_kind::eye_event;
            break;
        }
        case Class::block_control:
            if (type == 15) {
                publish(record.in_sample_block, uint8_t{1});
                // Old mode data is cleared at each start, so mode_data answers -1 until a 'K' tag
                // supplies new data.
                publish(record.block_mode_data, uint16_t{0});
            } else if (type == 16) {
                publish(record.in_sample_block, uint8_t{0});
            } else if (type == 17) {
                publish(record.in_event_block, uint8_t{1});
                publish(record.block_mode_data, uint16_t{0});
            } else {
                publish(record.in_event_block, uint8_t{0});
            }
            size = static_cast<uint16_t>(block_control_size);
            kind = item_kind::block_control;
            break;
        case Class::message:
            message.type = static_cast<int16_t>(type);
            kind = item_kind::message;
            break;
        case Class::other:
            value.type = static_cast<int16_t>(type);
            // An input event without its 'U' tag thus reads as 0x8000, while a button event
            // without its 'V' tag reads as 0.
            value.value = type == OCUTRAX_INPUT_EVENT ? 0x8000 : 0;
            break;
    }

    for (;;) {
        const uint8_t tag = c.u8();
        // Running past the content also stops the loop, so an item with no end tag cannot keep it
        // going; the check after the loop then reports it.
        if (tag == 0 || c.overrun()) {
            break;
        }
        switch (cls) {
            case Class::eye_event:
                eye_event_tag(c, tag, type, eye, read, record);
                break;
            case Class::block_control:
                block_control_tag(c, tag, type, record);
                break;
            case Class::message:
                if (tag == '!') {
                    message.time = c.u32();
                } else if (tag == tag_counted_bytes) {
                    const uint16_t n = c.u16();
                    const std::span<const uint8_t> text = c.bytes(n);
                    // A longer text is cut: 300 bytes leave a length of 255, with the terminator
                    // at text[255].
                    const size_t kept =
                        text.size() < message_text_max ? text.size() : message_text_max;
                    message.length = static_cast<uint16_t>(kept);
                    // An empty span may hold a null pointer, which memcpy must not be given even
                    // for zero bytes.
                    if (kept > 0) {
                        std::memcpy(message.text, text.data(), kept);
                    }
                    message.text[kept] = '\0';
                } else {
                    skip_value(c, tag, true);
                }
                break;
            case Class::other:
                if (tag == '!') {
                    value.time = c.u32();
                } else if (tag == 'V' && type == OCUTRAX_BUTTON_EVENT) {
                    value.value = c.u16();
                } else if (tag == 'U' && type == OCUTRAX_INPUT_EVENT) {
                    value.value = c.u16();
                } else {
                    skip_value(c, tag, true);
                }
                break;
        }
    }

    switch (cls) {
        case Class::eye_event:
            eye.read = read;
            // Zero counts as not sent: an event with only an end time of 5000 gets 5000 as its
            // start time too.
            if (eye.start_time == 0 && eye.end_time != 0) {
                eye.start_time = eye.end_time;
            }
            std::memcpy(record.current_item.bytes, &eye, sizeof eye);
            break;
        case Class::block_control:
            break;  // its record is the data status record itself
        case Class::message:
            // Eight bytes of fields precede the text and the terminator is included, so a text of
            // 5 bytes gives 14. Just this much of the record is copied.
            size = static_cast<uint16_t>(8 + message.length + 1);
            std::memcpy(record.current_item.bytes, &message, size);
            break;
        case Class::other:
            std::memcpy(record.current_item.bytes, &value, sizeof value);
            break;
    }
    state.item_type = static_cast<int16_t>(type);
    state.item_size = size;
    state.item_kind = kind;
    // Either the fields ran past the content or bytes were left after the end tag. Returning here
    // keeps such an item out of the counts.
    if (c.overrun() || c.position() != content.size()) {
        return length_mismatch;
    }

    if (cls == Class::block_control) {
        // A new block is counted only when a sample block opens while neither kind was open. After
        // a type 15 item has opened one, a type 17 item finds it open, so the counts run on and
        // new_block is cleared.
        if (!block_was_open && record.in_sample_block != 0) {
            ++record.block_count;
            record.block_samples = 0;
            record.block_events = 0;
            record.new_block = 1;
        } else {
            record.new_block = 0;
        }
    } else {
        ++record.block_events;
    }
    return static_cast<int16_t>(size);
}

}  // namespace ocutrax::data
