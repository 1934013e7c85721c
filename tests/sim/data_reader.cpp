/*
 * Turns raw datagrams into packets, items, samples and events, and records a misfit with the
 * layout as text in problem instead of throwing. data_packets picks the type 4 datagrams for
 * read_data_packet, which cuts the item area into items; the content of a non-event item then
 * suits read_sample and that of an event item read_event. The readers share no state, but a
 * delta-coded sample needs the time of the one before, so samples must be decoded in stream order.
 */
#include "data_reader.h"

#include <algorithm>

namespace sim_test {

DataPacket read_data_packet(const Bytes& b) {
    DataPacket p;
    p.size = b.size();
    if (b.size() < 44 || b[0] != 4) {
        p.problem = "not a data packet";
        return p;
    }
    if (b.size() > 580) {
        p.problem = "longer than 580 bytes";
        return p;
    }
    p.mode = b[2];
    p.flags18 = b[18];
    p.number = be32(b, 4);
    p.time = be32(b, 8);
    p.length = be16(b, 20);
    p.extra = b[22];
    p.newest_offset = be16(b, 26);
    p.newest_length = be16(b, 28);
    p.position_prescaler = be16(b, 30);
    p.velocity_prescaler = be16(b, 32);
    p.eye_word = be16(b, 36);
    p.rate = be16(b, 38);
    // Items start after the fixed 44 bytes and the extra header bytes. With extra 4 and length 100
    // the datagram must be exactly 148 bytes; the loop below relies on this to stay inside b.
    const std::size_t area = 44 + p.extra;
    if (area + p.length != b.size()) {
        p.problem = "item area length does not match the datagram";
        return p;
    }
    std::size_t at = 0;
    while (at < p.length) {
        if (at + 2 > p.length) {
            p.problem = "item header past the item area";
            return p;
        }
        // Bit 15 marks the last item, bit 14 an event, and the low 14 bits count the content
        // without this header. 0xC010 is a last event item of 16 bytes, so at moves on by 18.
        const std::uint16_t header = be16(b, area + at);
        DataItem item;
        item.offset = at;
        item.last = (header & 0x8000) != 0;
        item.event = (header & 0x4000) != 0;
        const std::size_t n = header & 0x3FFF;
        if (at + 2 + n > p.length) {
            p.problem = "item content past the item area";
            return p;
        }
        item.content.assign(b.begin() + static_cast<std::ptrdiff_t>(area + at + 2),
                            b.begin() + static_cast<std::ptrdiff_t>(area + at + 2 + n));
        at += 2 + n;
        p.items.push_back(std::move(item));
        if (p.items.back().last && at != p.length) {
            p.problem = "last-item bit before the end of the item area";
            return p;
        }
    }
    // The loop ends normally with at equal to length, so just the bit itself is left to check. An
    // empty item area is accepted.
    if (!p.items.empty() && !p.items.back().last) {
        p.problem = "the last item lacks its last-item bit";
    }
    return p;
}

DataSample read_sample(const Bytes& c, std::uint32_t previous_time) {
    DataSample s;
    std::size_t at = 0;
    bool ok = true;
    auto u8 = [&]() -> std::uint8_t {
        if (at + 1 > c.size()) {
            ok = false;
            return 0;
        }
        return c[at++];
    };
    auto u16 = [&]() -> std::uint16_t {
        if (at + 2 > c.size()) {
            ok = false;
            // Moving to the end keeps a later u8 from picking up the lone byte that was too short
            // for this read.
            at = c.size();
            return 0;
        }
        const std::uint16_t v = be16(c, at);
        at += 2;
        return v;
    };
    s.flags = u16();
    // Content under two bytes reads as flags 0 and so ends here as well.
    if ((s.flags & 1) == 0) {
        s.problem = "flags bit 0 clear";
        return s;
    }
    if ((s.flags & 0x2000) != 0) {
        s.time = (std::uint32_t{u16()} << 16) | u16();
    } else {
        // The delta is one byte, so it spans 0 to 255 ms: a previous time of 1000 and a byte of 4
        // give 1004.
        s.time = previous_time + u8();
    }
    const bool eye[2] = {(s.flags & 0x8000) != 0, (s.flags & 0x4000) != 0};
    // An eye whose flag is clear takes no bytes and keeps its -32768 defaults, so a group is 8
    // bytes for two eyes and 4 for one.
    auto pairs = [&](std::uint16_t bit, std::int16_t(&out)[2][2]) {
        if ((s.flags & bit) == 0) {
            return;
        }
        for (int e = 0; e < 2; ++e) {
            if (eye[e]) {
                out[e][0] = static_cast<std::int16_t>(u16());
                out[e][1] = static_cast<std::int16_t>(u16());
            }
        }
    };
    // The groups carry no tags of their own; reading them in another order would shift the fields
    // after them.
    pairs(0x1000, s.raw);
    pairs(0x0800, s.ref);
    pairs(0x0400, s.gaze);
    if ((s.flags & 0x0200) != 0) {
        s.resolution[0] = static_cast<std::int16_t>(u16());
        s.resolution[1] = static_cast<std::int16_t>(u16());
    }
    if ((s.flags & 0x0100) != 0) {
        for (int e = 0; e < 2; ++e) {
            if (eye[e]) {
                s.pupil[e] = u16();
            }
        }
    }
    if ((s.flags & 0x0080) != 0) {
        s.status = u16();
    }
    if ((s.flags & 0x0040) != 0) {
        s.input = u16();
    }
    if ((s.flags & 0x0020) != 0) {
        s.buttons = u16();
    }
    if ((s.flags & 0x0010) != 0) {
        s.extra_type = u8();
        // The low four bits of the type give the number of words, capped at 8: a type ending in 15
        // still reads 8.
        const unsigned count = std::min(s.extra_type & 15u, 8u);
        for (unsigned i = 0; i < count; ++i) {
            s.extra.push_back(static_cast<std::int16_t>(u16()));
        }
    }
    for (const int bit : {0x0008, 0x0004}) {
        if ((s.flags & bit) == 0) {
            continue;
        }
        ++s.skip_lists;
        // A list is a run of marker, count and that many words, closed by a zero marker. A read
        // past the end clears ok, which ends the loop when the marker itself was present.
        while (ok) {
            const std::uint8_t marker = u8();
            if (marker == 0) {
                break;
            }
            const std::uint8_t count = u8();
            for (unsigned i = 0; i < count; ++i) {
                u16();
            }
        }
    }
    if (!ok) {
        s.problem = "sample content ends before its fields";
    } else if (at != c.size()) {
        s.problem = "sample content longer than its fields";
    }
    return s;
}

DataEvent read_event(const Bytes& c) {
    DataEvent ev;
    if (c.size() < 3) {
        ev.problem = "event shorter than its header and end tag";
        return ev;
    }
    ev.header = be16(c, 0);
    // The two top bits are not part of the type: header 0x4800 gives type 8.
    ev.type = (ev.header >> 8) & 0x3F;
    if ((ev.header & 1) != 0) {
        ev.problem = "event header bit 0 set";
        return ev;
    }
    std::size_t at = 2;
    while (true) {
        if (at >= c.size()) {
            ev.problem = "event ends without its zero tag";
            return ev;
        }
        const std::uint8_t tag = c[at++];
        if (tag == 0) {
            break;
        }
        // '^' is 0x5E, which has bit 0x10 set, so it must be handled before the 16-bit case. Its
        // entry in tags holds the text length, which lets has('^') work.
        if (tag == '^') {
            if (at + 2 > c.size()) {
                ev.problem = "text count past the item";
                return ev;
            }
            const std::size_t n = be16(c, at);
            at += 2;
            if (at + n > c.size()) {
                ev.problem = "text past the item";
                return ev;
            }
            ev.text.assign(c.begin() + static_cast<std::ptrdiff_t>(at),
                           c.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
            ev.tags[tag].push_back(static_cast<std::uint32_t>(n));
            continue;
        }
        // The tag tells the width of its value: 'U' (0x55) has bit 0x10 and takes two bytes, 'A'
        // (0x41) lacks it and takes four.
        if ((tag & 0x10) != 0) {
            if (at + 2 > c.size()) {
                ev.problem = "16-bit tag value past the item";
                return ev;
            }
            ev.tags[tag].push_back(be16(c, at));
            at += 2;
        } else {
            if (at + 4 > c.size()) {
                ev.problem = "4-byte tag value past the item";
                return ev;
            }
            // A 4-byte value is one 32-bit number or a pair: both are kept.
            ev.tags[tag].push_back(be32(c, at));
            // Index 0 is the whole number, 1 the first half and 2 the second: bytes 00 01 00 02
            // are stored as 65538, 1 and 2.
            ev.tags[tag].push_back(be16(c, at));
            ev.tags[tag].push_back(be16(c, at + 2));
            at += 4;
        }
    }
    if (at != c.size()) {
        ev.problem = "bytes after the zero tag";
    }
    return ev;
}

std::vector<DataPacket> data_packets(const std::vector<Bytes>& datagrams) {
    std::vector<DataPacket> out;
    for (const Bytes& d : datagrams) {
        if (!d.empty() && d[0] == 4) {
            // A malformed type 4 datagram is kept too, with its problem set, so the caller can see
            // it.
            out.push_back(read_data_packet(d));
        }
    }
    return out;
}

}  // namespace sim_test
