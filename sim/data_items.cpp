/*
 * Turns eye frames and tracker events into the binary items of the data link and packs those items
 * into datagrams. A frame first becomes whole numbers in make_sample, then encode_sample writes
 * the groups that are due, in a fixed order with no tags; events, messages and block marks are
 * instead a header word, tagged values and a closing zero byte. The encoders clear the caller's
 * buffer first, so one buffer can serve item after item. For samples and events an optional record
 * receives values as they went out, after rounding and omission. A packet is built by begin, then
 * fits before each add, perhaps replace_newest, and finish last.
 */
#include "data_items.h"

#include <algorithm>
#include <cmath>

#include "packets.h"
#include "wire.h"

namespace ocutrax_sim {

namespace {

namespace tag {
// A tag byte tells the reader which value follows and how wide it is, and a zero byte in a tag's
// place ends the item, so zero can't be used as a tag.
constexpr std::uint8_t start_time = '!';
constexpr std::uint8_t end_time = 'A';
constexpr std::uint8_t start_ref = ')';
constexpr std::uint8_t start_gaze_px = '(';
constexpr std::uint8_t start_gaze = '*';
constexpr std::uint8_t start_pupil = '0';
constexpr std::uint8_t start_velocity = '3';
constexpr std::uint8_t start_resolution = '+';
constexpr std::uint8_t end_ref = 'I';
constexpr std::uint8_t end_gaze_px = 'H';
constexpr std::uint8_t end_gaze = 'J';
constexpr std::uint8_t end_pupil = 'Q';
constexpr std::uint8_t end_velocity = 'S';
constexpr std::uint8_t end_resolution = 'K';
constexpr std::uint8_t avg_ref = 'i';
constexpr std::uint8_t avg_gaze_px = 'h';
constexpr std::uint8_t avg_gaze = 'j';
constexpr std::uint8_t avg_pupil = 'r';
constexpr std::uint8_t avg_velocity = 's';
constexpr std::uint8_t peak_velocity = 0x93;
constexpr std::uint8_t status = 0xB4;
constexpr std::uint8_t text = '^';
constexpr std::uint8_t button_states = 'V';
constexpr std::uint8_t button_number = 'W';  // ours: the button that changed
constexpr std::uint8_t input = 'U';
// Block starts.
constexpr std::uint8_t rate = 'A';
// Six block start tags repeat bytes used above, such as '0' for the start pupil, so a tag is only
// clear together with its item's type. Each shared byte has the same value width in both uses, and
// a new one should keep to that.
constexpr std::uint8_t position_prescaler = '0';
constexpr std::uint8_t velocity_prescaler = 'Q';
constexpr std::uint8_t data_flags = 0xB4;
constexpr std::uint8_t type_flags = 'U';
constexpr std::uint8_t mode_data = 'K';
}  // namespace tag

// The rate tag of a sample block start carries the rate times this.
constexpr std::uint32_t rate_unit = 6553;

std::int16_t whole(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32767L, 32767L));
}

// Negative values become 0, and the upper limit stays at 32767 although the type could hold more,
// so the result also fits a signed word.
std::uint16_t whole_unsigned(double value) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 32767L));
}

// The type fills the high byte and the eye is marked in its top two bits: type 8 for eye 1 gives
// 0x4800. Types must stay below 0x40 or they would run into the eye bits. Items that belong to no
// eye pass -1, which leaves both bits clear.
std::uint16_t header_word(std::uint8_t type, int eye) {
    std::uint16_t word = static_cast<std::uint16_t>(type << 8);
    if (eye == 0) {
        word |= 0x8000;
    } else if (eye == 1) {
        word |= 0x4000;
    }
    return word;
}

void tag16(ByteAppender& out, std::uint8_t t, std::uint16_t value) {
    out.u8(t);
    out.u16(value);
}

void tag32(ByteAppender& out, std::uint8_t t, std::uint32_t value) {
    out.u8(t);
    out.u32(value);
}

void tag_pair(ByteAppender& out, std::uint8_t t, std::int16_t a, std::int16_t b) {
    out.u8(t);
    out.s16(a);
    out.s16(b);
}

}  // namespace

// The start and end of one kind of event share a class, so both are switched on or off together.
// An unknown type gives 0, which matches no class in a mask test.
std::uint16_t class_of_eye_event(std::uint8_t type) {
    switch (type) {
        case 3:
        case 4:
            return event_class::blink;
        case 5:
        case 6:
            return event_class::saccade;
        case 7:
        case 8:
            return event_class::fixation;
        case 9:
            return event_class::fixation_update;
        default:
            return 0;
    }
}

// Fills in every group whatever the format asks for; encode_sample chooses later which of them go
// out. An eye that is not recorded keeps the defaults of SentSample.
SentSample make_sample(const StreamFormat& f, std::uint32_t time, const EyeFrame& frame,
                       std::uint16_t input, std::uint16_t buttons) {
    SentSample s;
    s.time = time;
    // These flags describe the complete sample held here. The flags word that is sent is worked
    // out afresh in encode_sample.
    s.flags = static_cast<std::uint16_t>(f.eye_bits() | sample_group::standard | 0x0001);
    s.status = 0;
    for (int e = 0; e < 2; ++e) {
        const EyePoint& p = frame.eye[e];
        // Skipped before the validity test, so an eye that is not recorded never counts as missing
        // in the status word.
        if (!f.eye[e]) {
            continue;
        }
        if (p.valid) {
            // The camera sees the pupil move against the gaze, at about 2 camera units per
            // pixel; the reference position is the angle from the display centre in 0.1 deg.
            s.raw_x[e] = whole(2000.0 * e + 1000.0 - (p.x - f.centre.x) * 2.0);
            // For eye 1, a gaze 10 pixels right of and 10 below the centre gives raw x 2000 + 1000
            // - 20 = 2980 and raw y 1000 + 20 = 1020.
            s.raw_y[e] = whole(1000.0 + (p.y - f.centre.y) * 2.0);
            // At 25.6 pixels per degree, 10 pixels from the centre is 0.39 degrees, stored as 4
            // tenths.
            s.ref_x[e] = whole((p.x - f.centre.x) / f.pixels_per_degree * 10.0);
            s.ref_y[e] = whole((p.y - f.centre.y) / f.pixels_per_degree * 10.0);
            // The prescaler keeps fractions of a pixel in a whole number: with 10, 512.3 is stored
            // as 5123. It also limits the range, since with 10 positions beyond 3276.7 pixels are
            // clamped.
            s.gaze_x[e] = whole(p.x * f.position_prescaler);
            s.gaze_y[e] = whole(p.y * f.position_prescaler);
            s.pupil[e] = whole_unsigned(p.pupil);
        } else {
            s.pupil[e] = 0;
            s.status |= e == 0 ? sample_status::eye0_missing : sample_status::eye1_missing;
        }
    }
    s.resolution_x = whole(f.pixels_per_degree * f.position_prescaler);
    s.resolution_y = s.resolution_x;
    s.input = input;
    s.buttons = buttons;
    s.extra_type = 0x13;  // extra data of kind 1, three values
    // Masked to 15 bits so that the signed value never turns negative; it starts again from 0
    // every 32768 time units.
    s.extra[0] = static_cast<std::int16_t>(time & 0x7FFF);
    s.extra[1] = whole(frame.velocity * f.velocity_prescaler);
    // Has to come after the eye loop, which sets the missing bits copied here.
    s.extra[2] = static_cast<std::int16_t>(s.status);
    return s;
}

// With full_time the item holds the whole time, otherwise just the byte delta. The record in sent
// takes w.time either way, so the caller must pass a delta from which the reader arrives at that
// same time.
void encode_sample(const StreamFormat& f, const SentSample& w, std::uint64_t index, bool full_time,
                   std::uint8_t delta, std::vector<std::uint8_t>& bytes, SentSample* sent) {
    bytes.clear();
    ByteAppender out(bytes);
    std::uint16_t groups = f.sample_groups & sample_group::all;
    // The extra-data group and the skip lists go only now and then, so both forms of a sample
    // reach the reader.
    if ((groups & sample_group::extra) != 0 && index % 16 != 5) {
        // Cleared before the flags word is built, because the reader has only those flags to tell
        // which groups follow. Samples 5, 21, 37 and so on keep this group, if the format asks for
        // it.
        groups &= static_cast<std::uint16_t>(~sample_group::extra);
    }
    if ((groups & 0x0008) != 0 && index % 12 != 3) {
        // Samples 3, 15, 27 and so on keep this list. The other one goes with 7, 27, 47, so sample
        // 27 can carry both, this one first.
        groups &= static_cast<std::uint16_t>(~0x0008);
    }
    if ((groups & 0x0004) != 0 && index % 20 != 7) {
        groups &= static_cast<std::uint16_t>(~0x0004);
    }
    const std::uint16_t flags =
        static_cast<std::uint16_t>(f.eye_bits() | groups | (full_time ? 0x2000 : 0) | 0x0001);
    // Starts from defaults and receives a value only where one is written, so a group that was
    // left out does not look as if it had been sent.
    SentSample s;
    s.time = w.time;
    s.flags = flags;
    out.u16(flags);
    if (full_time) {
        out.u32(w.time);
    } else {
        out.u8(delta);
    }
    // Writes one group of x and y pairs, eye 0 before eye 1. With one eye recorded the group is
    // half as long, and the eye bits in the flags tell the reader so.
    auto pairs = [&](std::uint16_t bit, const std::int16_t(&x)[2], const std::int16_t(&y)[2],
                     std::int16_t(&sx)[2], std::int16_t(&sy)[2]) {
        if ((groups & bit) == 0) {
            return;
        }
        for (int e = 0; e < 2; ++e) {
            if (f.eye[e]) {
                out.s16(x[e]);
                out.s16(y[e]);
                sx[e] = x[e];
                sy[e] = y[e];
            }
        }
    };
    // The order of the groups from here on is the layout of the sample. Nothing but position
    // identifies a value, so moving a block would make the reader take one group for another.
    pairs(sample_group::raw, w.raw_x, w.raw_y, s.raw_x, s.raw_y);
    pairs(sample_group::ref, w.ref_x, w.ref_y, s.ref_x, s.ref_y);
    pairs(sample_group::gaze, w.gaze_x, w.gaze_y, s.gaze_x, s.gaze_y);
    if ((groups & sample_group::resolution) != 0) {
        out.s16(w.resolution_x);
        out.s16(w.resolution_y);
        s.resolution_x = w.resolution_x;
        s.resolution_y = w.resolution_y;
    }
    if ((groups & sample_group::pupil) != 0) {
        for (int e = 0; e < 2; ++e) {
            if (f.eye[e]) {
                out.u16(w.pupil[e]);
                s.pupil[e] = w.pupil[e];
            }
        }
    }
    if ((groups & sample_group::status) != 0) {
        out.u16(w.status);
        s.status = w.status;
    }
    if ((groups & sample_group::input) != 0) {
        out.u16(w.input);
        s.input = w.input;
    }
    if ((groups & sample_group::buttons) != 0) {
        out.u16(w.buttons);
        s.buttons = w.buttons;
    }
    if ((groups & sample_group::extra) != 0) {
        // The low four bits of the type are the number of values, so 0x13 from make_sample gives
        // three.
        const unsigned count = std::min(w.extra_type & 0x0Fu, 8u);
        out.u8(static_cast<std::uint8_t>(w.extra_type));
        s.extra_type = w.extra_type;
        for (unsigned i = 0; i < count; ++i) {
            out.s16(w.extra[i]);
            s.extra[i] = w.extra[i];
        }
    }
    if ((groups & 0x0008) != 0) {
        // One entry of two words, then the end of the list.
        out.u8(0x01);
        // The count is in words, not bytes: 2 here means that four bytes follow before the next
        // entry.
        out.u8(2);
        out.u16(static_cast<std::uint16_t>(index));
        out.u16(0xBEEF);
        out.u8(0);
    }
    if ((groups & 0x0004) != 0) {
        // An entry of one word and an empty one, then the end.
        out.u8(0x02);
        out.u8(1);
        out.u16(0x5A5A);
        out.u8(0x03);
        // This zero is the count of entry 3 and does not end the list. The end is a zero where the
        // next entry's type would stand, which is the byte after it.
        out.u8(0);
        out.u8(0);
    }
    if (sent != nullptr) {
        *sent = s;
    }
}

// Blinks carry times and a status only. A fixation update (9) carries gaze, average pupil and
// velocities, but no reference positions, resolution, or pupil and velocity at its start and end;
// the other types carry those for each point they have.
void encode_eye_event(const StreamFormat& f, const EyeEvent& ev, bool gaze_in_pixels,
                      std::vector<std::uint8_t>& bytes, SentEvent* sent) {
    bytes.clear();
    ByteAppender out(bytes);
    SentEvent s;
    s.type = ev.type;
    s.eye = ev.eye;
    s.gaze_in_pixels = gaze_in_pixels;
    out.u16(header_word(ev.type, ev.eye));
    tag32(out, tag::start_time, ev.start_time);
    s.time = ev.start_time;
    s.start_time = ev.start_time;
    const bool ends = ev.type == 4 || ev.type == 6 || ev.type == 8 || ev.type == 9;
    if (ends) {
        tag32(out, tag::end_time, ev.end_time);
        s.end_time = ev.end_time;
        s.time = ev.end_time;  // an end event or update is dated by its end
    }
    // With a prescaler of 10, x 512.34 goes out as 512 under the pixel tag or as 5123 under the
    // scaled one. The tag must follow the same choice as the scale, or the reader would be wrong
    // by that factor.
    const double scale = gaze_in_pixels ? 1.0 : f.position_prescaler;
    auto gaze = [&](std::uint8_t px_tag, std::uint8_t scaled_tag, const EyePoint& p,
                    std::int16_t* x, std::int16_t* y) {
        // A point without a valid position is left out, tag and all, rather than sent as zero,
        // which would read as a real place on the display. Its fields in the record keep their
        // defaults.
        if (!p.valid) {
            return;
        }
        *x = whole(p.x * scale);
        *y = whole(p.y * scale);
        tag_pair(out, gaze_in_pixels ? px_tag : scaled_tag, *x, *y);
    };
    auto ref = [&](std::uint8_t t, const EyePoint& p) {
        if (p.valid) {
            tag_pair(out, t, whole((p.x - f.centre.x) / f.pixels_per_degree * 10.0),
                     whole((p.y - f.centre.y) / f.pixels_per_degree * 10.0));
        }
    };
    auto pupil = [&](std::uint8_t t, const EyePoint& p, std::uint16_t* field) {
        if (p.valid) {
            *field = whole_unsigned(p.pupil);
            tag16(out, t, *field);
        }
    };
    // Velocities are signed when rounded, and the casts to unsigned below only pass the same 16
    // bits to tag16.
    const auto velocity = [&](double deg_per_s) { return whole(deg_per_s * f.velocity_prescaler); };
    const std::int16_t resolution = whole(f.pixels_per_degree * f.position_prescaler);
    const bool blink = ev.type == 3 || ev.type == 4;
    if (!blink) {
        gaze(tag::start_gaze_px, tag::start_gaze, ev.start, &s.start_gaze_x, &s.start_gaze_y);
        if (ev.type != 9) {
            ref(tag::start_ref, ev.start);
            pupil(tag::start_pupil, ev.start, &s.start_pupil);
            tag16(out, tag::start_velocity,
                  static_cast<std::uint16_t>(velocity(ev.start_velocity)));
            tag_pair(out, tag::start_resolution, resolution, resolution);
        }
        if (ends) {
            gaze(tag::end_gaze_px, tag::end_gaze, ev.end, &s.end_gaze_x, &s.end_gaze_y);
            gaze(tag::avg_gaze_px, tag::avg_gaze, ev.average, &s.avg_gaze_x, &s.avg_gaze_y);
            if (ev.type != 9) {
                ref(tag::end_ref, ev.end);
                ref(tag::avg_ref, ev.average);
                pupil(tag::end_pupil, ev.end, &s.end_pupil);
                tag16(out, tag::end_velocity,
                      static_cast<std::uint16_t>(velocity(ev.end_velocity)));
                tag_pair(out, tag::end_resolution, resolution, resolution);
            }
            pupil(tag::avg_pupil, ev.average, &s.avg_pupil);
            s.avg_velocity = velocity(ev.average_velocity);
            s.peak_velocity = velocity(ev.peak_velocity);
            tag16(out, tag::avg_velocity, static_cast<std::uint16_t>(s.avg_velocity));
            tag16(out, tag::peak_velocity, static_cast<std::uint16_t>(s.peak_velocity));
        }
    }
    std::uint16_t status = 0;
    if (blink) {
        // During a blink the eye is gone by definition, so its missing bit is set from the event
        // type without looking at the points.
        status = ev.eye == 0 ? sample_status::eye0_missing : sample_status::eye1_missing;
    }
    tag16(out, tag::status, status);
    out.u8(0);
    if (sent != nullptr) {
        *sent = s;
    }
}

void encode_message(std::uint32_t time, const std::string& text, std::vector<std::uint8_t>& bytes,
                    SentEvent* sent) {
    bytes.clear();
    ByteAppender out(bytes);
    // A message never outgrows a datagram: the display computer sends at most 219 characters.
    const std::string kept = text.substr(0, 400);
    out.u16(header_word(item_type::message, -1));
    tag32(out, tag::start_time, time);
    out.u8(tag::text);
    // The length counts the shortened text and goes before it, so the reader needs no terminator
    // and the zero byte after the text is the end of the item's tags.
    out.u16(static_cast<std::uint16_t>(kept.size()));
    out.bytes(kept.data(), kept.size());
    out.u8(0);
    if (sent != nullptr) {
        *sent = {};
        sent->type = item_type::message;
        sent->time = time;
        sent->text = kept;
    }
}

void encode_button(std::uint32_t time, std::uint8_t button, std::uint16_t states,
                   std::vector<std::uint8_t>& bytes, SentEvent* sent) {
    bytes.clear();
    ByteAppender out(bytes);
    out.u16(header_word(item_type::button, -1));
    tag32(out, tag::start_time, time);
    tag16(out, tag::button_states, states);
    // The state word alone shows which buttons are down but not which one changed, so the number
    // goes with it.
    tag16(out, tag::button_number, button);
    out.u8(0);
    if (sent != nullptr) {
        *sent = {};
        sent->type = item_type::button;
        sent->time = time;
        sent->value = states;
        sent->button = button;
    }
}

void encode_input(std::uint32_t time, std::uint16_t value, std::vector<std::uint8_t>& bytes,
                  SentEvent* sent) {
    bytes.clear();
    ByteAppender out(bytes);
    out.u16(header_word(item_type::input, -1));
    tag32(out, tag::start_time, time);
    tag16(out, tag::input, value);
    out.u8(0);
    if (sent != nullptr) {
        *sent = {};
        sent->type = item_type::input;
        sent->time = time;
        sent->value = value;
    }
}

// Announces what the samples of the block may contain. A single sample can hold fewer groups,
// since encode_sample leaves some out, so readers go by each sample's own flags.
void encode_sample_block_start(const StreamFormat& f, std::uint32_t time,
                               std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    ByteAppender out(bytes);
    out.u16(header_word(item_type::sample_block_start, -1));
    tag32(out, tag::start_time, time);
    // A rate of 1000 is sent as 6553000, which needs the 32-bit form.
    tag32(out, tag::rate, f.rate * rate_unit);
    tag16(out, tag::position_prescaler, f.position_prescaler);
    tag16(out, tag::velocity_prescaler, f.velocity_prescaler);
    tag16(out, tag::data_flags,
          static_cast<std::uint16_t>(f.eye_bits() | (f.sample_groups & sample_group::all)));
    tag_pair(out, tag::mode_data, static_cast<std::int16_t>(f.mode_data), 0);
    out.u8(0);
}

// Only the type flags have the eyes swapped. The events in the block still mark their eye as
// header_word does, with eye 0 in bit 15.
void encode_event_block_start(const StreamFormat& f, std::uint32_t time,
                              std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    ByteAppender out(bytes);
    out.u16(header_word(item_type::event_block_start, -1));
    tag32(out, tag::start_time, time);
    tag16(out, tag::data_flags, event_data::all);
    // The event type flags carry eye 0 in bit 14 and eye 1 in bit 15, the other way round from
    // the sample data flags.
    const std::uint16_t type_flags = static_cast<std::uint16_t>(
        (f.eye[0] ? 0x4000 : 0) | (f.eye[1] ? 0x8000 : 0) | (f.event_classes & event_class::all));
    tag16(out, tag::type_flags, type_flags);
    tag_pair(out, tag::mode_data, static_cast<std::int16_t>(f.mode_data), 0);
    tag16(out, tag::position_prescaler, f.position_prescaler);
    tag16(out, tag::velocity_prescaler, f.velocity_prescaler);
    out.u8(0);
}

// The caller's type says which kind of block ends. The time goes under the end tag, as the item
// has no start time.
void encode_block_end(std::uint8_t type, std::uint32_t time, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    ByteAppender out(bytes);
    out.u16(header_word(type, -1));
    tag32(out, tag::end_time, time);
    out.u8(0);
}

// ---- Data packets -------------------------------------------------------------------------------

void DataPacketBuilder::begin(const StreamFormat& f, std::uint32_t number,
                              std::uint8_t extra_bytes) {
    // Also discards the previous packet. The header starts as zeros, and finish fills in the
    // fields at 20, 26 and 28, which depend on the items.
    bytes_.assign(data_header_length + extra_bytes, 0);
    bytes_[0] = packet_type::data;
    area_start_ = data_header_length + extra_bytes;
    for (std::size_t i = data_header_length; i < area_start_; ++i) {
        bytes_[i] = 0xEE;  // extra header bytes the reader must step over
    }
    put_u32(bytes_, 4, number);
    // Tells the reader how far beyond the fixed header the first item begins.
    put_u8(bytes_, 22, extra_bytes);
    put_u16(bytes_, 30, f.position_prescaler);
    put_u16(bytes_, 32, f.velocity_prescaler);
    put_u16(bytes_, 34, 1);
    put_u16(bytes_, 36, f.eye_bits());
    put_u16(bytes_, 38, static_cast<std::uint16_t>(f.rate));
    number_ = number;
    items_ = 0;
    samples_ = 0;
    newest_offset_ = 0;
    newest_length_ = 0;
    reserve_ = 0;
}

// Counts the two-byte item header and the room held for the newest sample to grow. A packet of
// 1000 bytes with 40 reserved needs 1102 to take 60 bytes of content. The check must come before
// add, which does none itself.
bool DataPacketBuilder::fits(std::size_t content_length) const {
    return bytes_.size() + 2 + content_length + reserve_ <= max_datagram;
}

// Swaps the content of the newest sample in place, even when events were added after it, and keeps
// its position in the packet. Without a sample it does nothing.
void DataPacketBuilder::replace_newest(const std::vector<std::uint8_t>& content) {
    if (samples_ == 0) {
        return;
    }
    const std::size_t header = area_start_ + newest_offset_;
    const std::size_t old_length = newest_length_ - 2;
    bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(header + 2),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(header + 2 + old_length));
    bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(header + 2), content.begin(),
                  content.end());
    // Writes the length alone and so clears the flag bits of this header, which is why the last
    // item is marked in finish and not earlier.
    put_u16(bytes_, header, static_cast<std::uint16_t>(content.size() & 0x3FFF));
    // An event after the sample has moved with the change in length. With the sample at 60, a
    // content of 30 bytes growing to 40 moves an event header from 92 to 102; finish would
    // otherwise set its mark inside some item's data.
    if (last_header_ > header) {
        last_header_ = last_header_ + content.size() - old_length;
    }
    newest_length_ = content.size() + 2;
    // The held room has served its purpose and is open to later items, so a second replacement has
    // no space kept for it.
    reserve_ = 0;
}

void DataPacketBuilder::add(const std::vector<std::uint8_t>& content, bool event,
                            std::size_t reserve) {
    last_header_ = bytes_.size();
    ByteAppender out(bytes_);
    // The length excludes this header word and has 14 bits, which limits content to 16383 bytes;
    // bit 14 tells events from samples.
    out.u16(static_cast<std::uint16_t>((event ? 0x4000 : 0) | (content.size() & 0x3FFF)));
    out.bytes(content.data(), content.size());
    ++items_;
    // Events leave the newest sample and its reserve as they are. A new sample takes over both,
    // after which the one before it can no longer be replaced.
    if (!event) {
        ++samples_;
        newest_offset_ = last_header_ - area_start_;
        newest_length_ = content.size() + 2;
        reserve_ = reserve;
    }
}

// Call it once all items are in: an item added afterwards would follow one already marked as last.
// The returned buffer belongs to the builder and is overwritten by the next begin, so it must be
// sent or copied before then.
const std::vector<std::uint8_t>& DataPacketBuilder::finish() {
    if (items_ > 0) {
        bytes_[last_header_] |= 0x80;  // the last item of the packet
    }
    put_u16(bytes_, 20, static_cast<std::uint16_t>(bytes_.size() - area_start_));
    // The offset counts from the first item, not from the start of the packet. Without a sample
    // both this and the length are 0, and the zero length tells that apart from a sample in first
    // place.
    put_u16(bytes_, 26, static_cast<std::uint16_t>(newest_offset_));
    put_u16(bytes_, 28, static_cast<std::uint16_t>(newest_length_));
    return bytes_;
}

}  // namespace ocutrax_sim
