/*
 * Packs samples and events one after another into an unnamed file and unpacks them a chunk at a
 * time into an ItemLog. Each add builds its record in record_, which put() completes with the
 * length and appends; the record is reused, so adds must not overlap. The calls run open(), the
 * adds, finish(), then read(), which starts at position 0 and returns the position to pass to the
 * next call.
 */
#include "item_spool.h"

#include <array>
#include <type_traits>

#include "wire.h"

namespace ocutrax_sim {

namespace {

// Each item on disk: its length (2 bytes, big-endian, what follows it), its kind, then its
// fields in the order below, every integer big-endian.
constexpr std::uint8_t kind_sample = 0;
constexpr std::uint8_t kind_event = 1;
// What one read takes from the file at most: far more than the longest item.
constexpr std::size_t read_bytes = 32 * 1024;

// Every field of a sample or an event, in their order on disk: one list for writing and
// reading alike, so that the two cannot disagree.
template <typename Sample, typename Visit>
void sample_fields(Sample& s, Visit&& visit) {
    visit(s.time);
    visit(s.flags);
    for (int e = 0; e < 2; ++e) {
        visit(s.raw_x[e]);
        visit(s.raw_y[e]);
        visit(s.ref_x[e]);
        visit(s.ref_y[e]);
        visit(s.gaze_x[e]);
        visit(s.gaze_y[e]);
        visit(s.pupil[e]);
    }
    visit(s.resolution_x);
    visit(s.resolution_y);
    visit(s.status);
    visit(s.input);
    visit(s.buttons);
    visit(s.extra_type);
    for (auto& x : s.extra) {
        visit(x);
    }
    visit(s.packet);
    visit(s.playback);
}

// Event deduces to a const type when writing and a mutable one when reading, so the same visits
// serve both. A field left out here comes back with its default value.
template <typename Event, typename Visit>
void event_fields(Event& e, Visit&& visit) {
    visit(e.type);
    visit(e.eye);
    visit(e.time);
    visit(e.start_time);
    visit(e.end_time);
    visit(e.gaze_in_pixels);
    visit(e.start_gaze_x);
    visit(e.start_gaze_y);
    visit(e.end_gaze_x);
    visit(e.end_gaze_y);
    visit(e.avg_gaze_x);
    visit(e.avg_gaze_y);
    visit(e.start_pupil);
    visit(e.end_pupil);
    visit(e.avg_pupil);
    visit(e.avg_velocity);
    visit(e.peak_velocity);
    visit(e.value);
    visit(e.button);
    visit(e.text);
    visit(e.packet);
    visit(e.playback);
}

struct Writer {
    ByteAppender out;

    template <typename T>
    void operator()(const T& value) {
        // A string carries its own 2-byte length, since its size is not known from the type; text
        // beyond 65535 bytes is cut to fit it.
        if constexpr (std::is_same_v<T, std::string>) {
            const std::size_t length = std::min<std::size_t>(value.size(), 0xFFFF);
            out.u16(static_cast<std::uint16_t>(length));
            out.bytes(value.data(), length);
        } else if constexpr (sizeof(T) == 1) {
            out.u8(static_cast<std::uint8_t>(value));
        } else if constexpr (sizeof(T) == 2) {
            out.u16(static_cast<std::uint16_t>(value));
        } else {
            // A wider field fails to compile here instead of losing its upper half, which is why
            // the 64-bit sample number is written as two halves.
            static_assert(sizeof(T) == 4);
            out.u32(static_cast<std::uint32_t>(value));
        }
    }
};

// Reads the fields in turn from one item; a field past its end leaves ok false.
struct Reader {
    ByteReader in;
    std::size_t at = 0;
    bool ok = true;

    template <typename T>
    void operator()(T& value) {
        if constexpr (std::is_same_v<T, std::string>) {
            std::uint16_t length = 0;
            (*this)(length);
            // The length is checked against the bytes left before anything is copied, so a string
            // that runs past the item leaves value as it was.
            ok = ok && in.has(at, length);
            if (ok) {
                value.clear();
                for (std::size_t i = 0; i < length; ++i) {
                    std::uint8_t c = 0;
                    in.u8(at + i, &c);
                    value.push_back(static_cast<char>(c));
                }
                at += length;
            }
        } else if constexpr (std::is_same_v<T, bool>) {
            std::uint8_t v = 0;
            (*this)(v);
            value = v != 0;
        } else if constexpr (sizeof(T) == 1) {
            std::uint8_t v = 0;
            // Once ok is false nothing more is read and the later numeric fields become 0, so
            // callers may visit the whole list and test ok once at the end.
            ok = ok && in.u8(at, &v);
            value = static_cast<T>(v);
            at += 1;
        } else if constexpr (sizeof(T) == 2) {
            std::uint16_t v = 0;
            ok = ok && in.u16(at, &v);
            value = static_cast<T>(v);
            at += 2;
        } else {
            std::uint32_t v = 0;
            ok = ok && in.u32(at, &v);
            value = static_cast<T>(v);
            at += 4;
        }
    }
};

}  // namespace

bool ItemSpool::open(const std::filesystem::path& directory, std::string* error) {
    items_ = 0;
    if (!file_.create_unnamed(directory)) {
        *error = file_.error();
        return false;
    }
    return true;
}

void ItemSpool::add_sample(const SentSample& sample, std::uint64_t number) {
    // Two bytes are held free at the front for the length, which is known only when the record is
    // complete.
    record_.assign(2, 0);
    Writer w{ByteAppender(record_)};
    w(kind_sample);
    w(static_cast<std::uint32_t>(number >> 32));
    w(static_cast<std::uint32_t>(number));
    sample_fields(sample, w);
    put();
}

void ItemSpool::add_event(std::uint16_t event_class, const std::vector<std::uint8_t>& content,
                          const SentEvent& sent) {
    record_.assign(2, 0);
    Writer w{ByteAppender(record_)};
    w(kind_event);
    w(event_class);
    w(static_cast<std::uint16_t>(content.size()));
    w.out.bytes(content.data(), content.size());
    event_fields(sent, w);
    put();
}

void ItemSpool::put() {
    // Without an open file the item is dropped and not counted, so the adds need no check of their
    // own.
    if (!file_.is_open()) {
        return;
    }
    // The length leaves out its own two bytes: a 62-byte record stores 60.
    put_u16(record_, 0, static_cast<std::uint16_t>(record_.size() - 2));
    file_.write(std::as_bytes(std::span(record_)));
    ++items_;
}

void ItemSpool::finish() {
    // read() goes to the file descriptor and not through file_, so this comes after the last add
    // and before the first read.
    file_.flush();
}

std::uint64_t ItemSpool::read(std::uint64_t at, std::size_t max_items, ItemLog* out) const {
    out->clear();
    if (!file_.is_open()) {
        return at;
    }
    std::vector<std::uint8_t> chunk(read_bytes);
    // Near the end of the file fewer bytes arrive, and the chunk shrinks to them so that no
    // leftover zeros are parsed as items.
    chunk.resize(read_at(file_.fd(), at, chunk));
    const ByteReader in(chunk);
    std::size_t offset = 0;
    std::uint16_t length = 0;
    // An item cut off by the chunk's end stops the loop and is read again by the next call. With
    // 62-byte records, 528 fit whole in 32768 bytes, so the position moves on by 32736. When no
    // whole item is left, the position comes back unchanged.
    while (out->entries.size() < max_items && in.u16(offset, &length) &&
           in.has(offset + 2, length)) {
        Reader r{ByteReader(std::span(chunk).subspan(offset + 2, length))};
        std::uint8_t kind = 0;
        r(kind);
        if (kind == kind_sample) {
            std::uint32_t high = 0;
            std::uint32_t low = 0;
            SentSample sample;
            r(high);
            r(low);
            sample_fields(sample, r);
            if (r.ok) {
                // The halves are joined as they were split: high 1 and low 5 give 4294967301.
                out->add_sample(sample, (std::uint64_t{high} << 32) | low);
            }
        } else {
            std::uint16_t event_class = 0;
            std::uint16_t content_length = 0;
            r(event_class);
            r(content_length);
            std::vector<std::uint8_t> content;
            // r.at counts from the item's kind byte, while chunk also holds the earlier items and
            // this one's length. After kind, class and content length r.at is 5, so the content
            // starts at offset + 7.
            if (r.ok && r.in.has(r.at, content_length)) {
                content.assign(chunk.begin() + static_cast<std::ptrdiff_t>(offset + 2 + r.at),
                               chunk.begin() +
                                   static_cast<std::ptrdiff_t>(offset + 2 + r.at + content_length));
                r.at += content_length;
            } else {
                r.ok = false;
            }
            SentEvent sent;
            event_fields(sent, r);
            if (r.ok) {
                out->add_event(event_class, content, sent);
            }
        }
        // The step follows the stored length and not r.at, so an item that failed to decode is
        // passed over, without counting towards max_items, and the next one still starts in the
        // right place.
        offset += 2 + std::size_t{length};
    }
    return at + offset;
}

}  // namespace ocutrax_sim
