// The engine's real-time data: the samples and events of a recording, made from the simulated
// eyes as their times come due, written to the data file, kept for the playback, and packed into
// data packets for the display computer and the listeners; the playback of the last recording,
// one burst of packets per playback data request; and the data packet fault.
#include <algorithm>
#include <cstdlib>

#include "engine.h"
#include "engine_rules.h"
#include "wire.h"

namespace ocutrax_sim {

namespace {

// A recording keeps at most this many samples for its playback (10 minutes at 2000 Hz); the
// live stream and the data file go on past it.
constexpr std::size_t max_logged_samples = 1'200'000;
// What the tests can look at is bounded too: past this the oldest half goes.
constexpr std::size_t max_kept_sent = 1'000'000;
// Packets one playback data request releases.
constexpr unsigned burst_packets = 4;
// Without link data a recording still makes its samples for the file, but in larger steps.
constexpr std::uint64_t file_only_step_us = 20'000;

template <typename T>
void keep_bounded(std::vector<T>& v) {
    if (v.size() >= max_kept_sent) {
        v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(max_kept_sent / 2));
    }
}

}  // namespace

bool valid_recording_settings(const RecordingSettings& s) {
    const bool rate = s.sample_rate == 250 || s.sample_rate == 500 || s.sample_rate == 1000 ||
                      s.sample_rate == 2000;
    return rate && (s.active_eye == 0 || s.active_eye == 1) && s.scheduled_button >= 1 &&
           s.scheduled_button <= 15 && s.button_period_ms <= 600000 &&
           (s.sample_groups & ~sample_group::all) == 0 &&
           (s.event_classes & ~event_class::all) == 0;
}

// ---- The item log -------------------------------------------------------------------------------

void Engine::ItemLog::add_sample(const SentSample& sample, std::uint64_t number) {
    entries.push_back({false, 0, static_cast<std::uint32_t>(samples.size())});
    samples.push_back(sample);
    sample_numbers.push_back(number);
}

void Engine::ItemLog::add_event(std::uint16_t event_class, const std::vector<std::uint8_t>& content,
                                const SentEvent& sent) {
    entries.push_back({true, event_class, static_cast<std::uint32_t>(events.size())});
    event_offsets.push_back(static_cast<std::uint32_t>(event_bytes.size()));
    event_bytes.insert(event_bytes.end(), content.begin(), content.end());
    events.push_back(sent);
}

void Engine::ItemLog::clear() {
    entries.clear();
    samples.clear();
    sample_numbers.clear();
    event_bytes.clear();
    event_offsets.clear();
    events.clear();
}

std::size_t Engine::ItemLog::event_length(std::uint32_t i) const {
    const std::size_t end =
        i + 1 < event_offsets.size() ? event_offsets[i + 1] : event_bytes.size();
    return end - event_offsets[i];
}

// ---- Making the data ----------------------------------------------------------------------------

std::uint64_t Engine::now_us() const {
    // The tracker's clock (now_ms is this in milliseconds), so that samples fall on its times.
    return std::uint64_t{options_.clock_start_ms} * 1000 +
           static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - epoch_)
                                          .count());
}

void Engine::start_recording(const std::vector<long>& flags) {
    Recording r;
    r.start_ms = now_ms();
    r.start_us = now_us();
    r.flags = flags;
    r.file_samples = flags.size() == 4 && flags[0] != 0;
    r.file_events = flags.size() == 4 && flags[1] != 0;
    r.link_samples = flags.size() == 4 && flags[2] != 0;
    r.link_events = flags.size() == 4 && flags[3] != 0;
    StreamFormat& f = r.format;
    f.rate = settings_.sample_rate;
    f.eye[0] = settings_.binocular || settings_.active_eye == 0;
    f.eye[1] = settings_.binocular || settings_.active_eye == 1;
    f.sample_groups = settings_.sample_groups;
    f.event_classes = settings_.event_classes;
    f.centre = display_centre(display_);
    // Gaze goes as pixels times the prescaler in 16 bits: a display too large for tenths of a
    // pixel gets whole pixels.
    const int extent = std::max({std::abs(int{display_.left}), std::abs(int{display_.right}),
                                 std::abs(int{display_.top}), std::abs(int{display_.bottom})});
    f.position_prescaler = extent * 10 <= 32000 ? 10 : 1;
    // Mode data: bits 8 to 11 the tracking mode (1, pupil and corneal reflection), 4 to 7 the
    // heuristic filter, 0 to 3 the eyes (1 eye 0, 2 eye 1, 3 both).
    f.mode_data = static_cast<std::uint16_t>(0x0100 | (heuristic_filter_ ? 0x0010 : 0) |
                                             (f.eye[0] ? 1 : 0) | (f.eye[1] ? 2 : 0));
    r.period_us = 1'000'000 / f.rate;
    r.eyes = std::make_unique<EyeModel>(settings_.eye_seed, f.rate, display_, f.eye[0], f.eye[1]);
    f.pixels_per_degree = r.eyes->pixels_per_degree();
    files_.set_pixels_per_degree(f.pixels_per_degree);
    r.button_period_ms = settings_.button_period_ms;
    r.scheduled_button = settings_.scheduled_button;
    r.next_button_ms = r.start_ms + r.button_period_ms;
    live_.clear();
    recording_ = std::move(r);
    files_.recording_started(static_cast<std::uint32_t>(recording_->start_ms), flags);
    files_.recording_format(f.rate, f.eye[0], f.eye[1]);
    const bool link = recording_->link_samples || recording_->link_events;
    enter_mode(link ? Mode::recording : Mode::recording_file_only);
    make_due_samples();
    send_live(false);
}

void Engine::stop_recording() {
    make_due_samples();
    Recording& r = *recording_;
    // A button the schedule holds is let go, and the phase the eyes are in ends with the last
    // sample.
    if (r.button_down) {
        change_button(r.scheduled_button, false, static_cast<std::uint32_t>(now_ms()));
        r.button_down = false;
    }
    eye_events_.clear();
    r.eyes->finish(&eye_events_);
    for (const EyeEvent& ev : eye_events_) {
        record_eye_event(ev);
    }
    send_live(true);
    r.end_ms = now_ms();
    files_.recording_ended(static_cast<std::uint32_t>(r.end_ms));
    r.eyes.reset();
    last_recording_ = std::move(r);
    recording_.reset();
    release_held_packet();
}

void Engine::make_due_samples() {
    if (!recording_) {
        return;
    }
    Recording& r = *recording_;
    const std::uint64_t now = now_us();
    EyeFrame frame;
    while (r.start_us + r.next_sample * r.period_us <= now) {
        const std::uint64_t sample_ms = (r.start_us + r.next_sample * r.period_us) / 1000;
        // Items carry the 32-bit tracker time; the schedule keeps counting past its wrap.
        const auto time_ms = static_cast<std::uint32_t>(sample_ms);
        // Scheduled button presses and releases that fall before this sample.
        while (r.button_period_ms != 0 && r.next_button_ms <= sample_ms) {
            const std::uint32_t hold = std::max<std::uint32_t>(1, r.button_period_ms / 2);
            const bool press = !r.button_down;
            change_button(r.scheduled_button, press, static_cast<std::uint32_t>(r.next_button_ms));
            r.button_down = press;
            r.next_button_ms +=
                press ? hold : std::max<std::uint32_t>(1, r.button_period_ms - hold);
        }
        eye_events_.clear();
        r.eyes->next(time_ms, &frame, &eye_events_);
        for (const EyeEvent& ev : eye_events_) {
            record_eye_event(ev);
        }
        const SentSample sample = make_sample(r.format, time_ms, frame, input_, buttons_);
        if (r.link_samples) {
            live_.add_sample(sample, r.next_sample);
        }
        if (!r.log_full) {
            r.log.add_sample(sample, r.next_sample);
            r.log_full = r.log.samples.size() >= max_logged_samples;
        }
        if (r.file_samples) {
            files_.sample(sample, r.format.eye[0], r.format.eye[1], r.format.position_prescaler);
        }
        ++r.next_sample;
    }
}

void Engine::record_eye_event(const EyeEvent& ev) {
    SentEvent sent;
    // Now and then the gaze goes in whole pixels, so that both tag forms are seen.
    const bool pixels = eye_events_made_++ % 4 == 3;
    encode_eye_event(recording_->format, ev, pixels, scratch_, &sent);
    record_item(class_of_eye_event(ev.type), scratch_, sent);
    if (recording_->file_events) {
        files_.eye_event(ev);
    }
}

void Engine::record_item(std::uint16_t cls, const std::vector<std::uint8_t>& content,
                         const SentEvent& sent) {
    Recording& r = *recording_;
    if (r.link_events && (r.format.event_classes & cls) != 0) {
        live_.add_event(cls, content, sent);
    }
    if (!r.log_full) {
        r.log.add_event(cls, content, sent);
    }
}

void Engine::change_button(std::uint8_t number, bool pressed, std::uint32_t time_ms) {
    if (number >= 1 && number <= 15) {
        const auto bit = static_cast<std::uint16_t>(1u << (number - 1));
        buttons_ = static_cast<std::uint16_t>(pressed ? (buttons_ | bit) : (buttons_ & ~bit));
    }
    send_to_followers(build_key(0, 0, pressed ? key_pressed : key_released, number, time_ms));
    if (recording_) {
        std::vector<std::uint8_t> content;
        SentEvent sent;
        encode_button(time_ms, number, buttons_, content, &sent);
        record_item(event_class::button, content, sent);
        if (recording_->file_events) {
            files_.button(time_ms, number, pressed, buttons_);
        }
    }
}

// ---- Packing and sending ------------------------------------------------------------------------

void Engine::send_live(bool final) {
    if (!recording_) {
        return;
    }
    Recording& r = *recording_;
    if (!r.link_samples && !r.link_events) {
        live_.clear();
        return;
    }
    if (live_.entries.empty() && !final && r.blocks_started) {
        return;
    }
    unsigned packets = 0;
    if (!r.blocks_started) {
        r.blocks_started = true;
        const auto start = static_cast<std::uint32_t>(r.start_ms);
        if (r.link_samples) {
            encode_sample_block_start(r.format, start, scratch_);
            add_item(r.format, scratch_, true, false, &packets);
        }
        if (r.link_events) {
            encode_event_block_start(r.format, start, scratch_);
            add_item(r.format, scratch_, true, false, &packets);
        }
    }
    pack_entries(r, live_, 0, true, true, false, 0, &packets);
    live_.clear();
    if (final) {
        const auto end = static_cast<std::uint32_t>(now_ms());
        if (r.link_samples) {
            encode_block_end(item_type::sample_block_end, end, scratch_);
            add_item(r.format, scratch_, true, false, &packets);
        }
        if (r.link_events) {
            encode_block_end(item_type::event_block_end, end, scratch_);
            add_item(r.format, scratch_, true, false, &packets);
        }
    }
    flush_packet(false, &packets);
}

std::size_t Engine::pack_entries(const Recording& r, const ItemLog& log, std::size_t from,
                                 bool samples, bool events, bool playback, unsigned max_packets,
                                 unsigned* packets) {
    std::size_t i = from;
    std::vector<std::uint8_t>& content = item_;  // kept from call to call: no allocation per item
    for (; i < log.entries.size(); ++i) {
        if (max_packets != 0 && *packets >= max_packets) {
            break;
        }
        const ItemLog::Entry& e = log.entries[i];
        if (e.event) {
            if (!events || (r.format.event_classes & e.event_class) == 0) {
                continue;
            }
            const std::size_t length = log.event_length(e.index);
            content.assign(log.event_bytes.begin() + log.event_offsets[e.index],
                           log.event_bytes.begin() + log.event_offsets[e.index] +
                               static_cast<std::ptrdiff_t>(length));
            SentEvent sent = log.events[e.index];
            add_item(r.format, content, true, playback, packets);
            sent.packet = builder_.number();
            sent.playback = playback;
            keep_bounded(sent_events_);
            sent_events_.push_back(std::move(sent));
            ++sent_counts_.events;
            continue;
        }
        if (!samples) {
            continue;
        }
        const SentSample& whole = log.samples[e.index];
        const std::uint64_t number = log.sample_numbers[e.index];
        // The first sample of a packet carries its whole time, the others the step from the one
        // before (a step too long for a byte also goes whole). The packet's last sample gets its
        // whole time when the packet is closed (flush_packet), since the display computer may
        // decode that newest sample on its own, with no sample before it.
        SentSample sent;
        bool full = false;
        auto encode = [&] {
            full = !packet_open_ || !packet_sample_time_ ||
                   whole.time - *packet_sample_time_ > 255 || whole.time < *packet_sample_time_;
            const auto delta =
                full ? std::uint8_t{0}
                     : static_cast<std::uint8_t>(whole.time - packet_sample_time_.value_or(0));
            encode_sample(r.format, whole, number, full, delta, content, &sent);
        };
        encode();
        if (packet_open_ && !builder_.fits(content.size() + (full ? 0 : 3))) {
            flush_packet(playback, packets);
            if (max_packets != 0 && *packets >= max_packets) {
                break;
            }
            encode();
        }
        add_item(r.format, content, false, playback, packets, full ? 0 : 3);
        packet_sample_time_ = whole.time;
        newest_ = Newest{&r.format, whole, number, !full};
        sent.packet = builder_.number();
        sent.playback = playback;
        keep_bounded(sent_samples_);
        sent_samples_.push_back(sent);
        ++sent_counts_.samples;
    }
    return i;
}

void Engine::add_item(const StreamFormat& format, const std::vector<std::uint8_t>& content,
                      bool event, bool playback, unsigned* packets, std::size_t reserve) {
    if (packet_open_ && !builder_.fits(content.size())) {
        flush_packet(playback, packets);
    }
    if (!packet_open_) {
        // Now and then the packet carries extra header bytes that the reader must step over.
        const std::uint8_t extra = data_packets_built_ % 32 == 17 ? 6 : 0;
        builder_.begin(format, next_data_number_, extra);
        packet_open_ = true;
        packet_sample_time_.reset();
        newest_.reset();
    }
    builder_.add(content, event, reserve);
}

void Engine::flush_packet(bool playback, unsigned* packets) {
    if (!packet_open_) {
        return;
    }
    if (newest_ && newest_->delta) {
        // The newest sample is the last one put in, so it is the last one noted as sent.
        std::vector<std::uint8_t> content;
        SentSample sent;
        encode_sample(*newest_->format, newest_->whole, newest_->number, true, 0, content, &sent);
        builder_.replace_newest(content);
        if (!sent_samples_.empty()) {
            sent_samples_.back().flags = sent.flags;
        }
    }
    newest_.reset();
    packet_open_ = false;
    packet_sample_time_.reset();
    ++next_data_number_;
    ++data_packets_built_;
    ++*packets;
    const std::uint16_t samples = builder_.samples();
    const std::uint16_t events = builder_.events();
    send_data_packet(builder_.finish(), playback, samples, events);
}

void Engine::send_data_packet(const std::vector<std::uint8_t>& bytes, bool playback,
                              std::uint16_t samples, std::uint16_t events) {
    SentDataPacket record;
    ByteReader in(bytes);
    in.u32(4, &record.number);
    record.time_ms = static_cast<std::uint32_t>(now_ms());
    record.length = static_cast<std::uint16_t>(bytes.size());
    record.samples = samples;
    record.events = events;
    record.playback = playback;
    if (data_fault_ != DataFault::none && data_fault_percent_ > 0 &&
        data_fault_random_() % 100 < data_fault_percent_) {
        if (data_fault_ != DataFault::reorder || !held_packet_) {
            record.fault = data_fault_;
        }
    }
    keep_bounded(sent_packets_);
    sent_packets_.push_back(record);
    ++sent_counts_.packets;
    switch (record.fault) {
        case DataFault::drop:
            log("data packet " + std::to_string(record.number) + " lost (data fault)");
            return;
        case DataFault::duplicate:
            send_data_to_followers(bytes);
            send_data_to_followers(bytes);
            return;
        case DataFault::reorder:
            held_packet_ = bytes;
            return;
        case DataFault::none:
            send_data_to_followers(bytes);
            release_held_packet();
            return;
    }
}

void Engine::send_data_to_followers(const std::vector<std::uint8_t>& packet) {
    // The packet keeps its own number at offset 4; the header gets the tracker's state.
    if (peer_) {
        send_packet(*peer_, packet, false, false);
    }
    for (const sockaddr_in& l : listeners_) {
        send_packet(l, packet, false, false);
    }
}

void Engine::release_held_packet() {
    if (held_packet_) {
        const std::vector<std::uint8_t> held = std::move(*held_packet_);
        held_packet_.reset();
        send_data_to_followers(held);
    }
}

std::int64_t Engine::next_data_due_us() const {
    if (playback_ && playback_->bursts_due > 0) {
        return 0;
    }
    if (!recording_) {
        return -1;
    }
    const Recording& r = *recording_;
    if (!r.link_samples && !r.link_events) {
        return static_cast<std::int64_t>(
            std::max(r.start_us + r.next_sample * r.period_us, now_us() + file_only_step_us));
    }
    // At 2000 Hz two samples go in each packet, one packet every millisecond.
    const std::uint64_t group = std::max<std::uint64_t>(1, 1000 / r.period_us);
    const std::uint64_t last = r.next_sample + group - 1 - (r.next_sample % group);
    return static_cast<std::int64_t>(r.start_us + last * r.period_us);
}

// ---- Playback -----------------------------------------------------------------------------------

void Engine::play_burst() {
    Playback& p = *playback_;
    const Recording& r = *last_recording_;
    --p.bursts_due;
    const bool samples = r.file_samples || r.link_samples;
    const bool events = r.file_events || r.link_events;
    unsigned packets = 0;
    if (!p.blocks_started) {
        p.blocks_started = true;
        const auto start = static_cast<std::uint32_t>(r.start_ms);
        if (samples) {
            encode_sample_block_start(r.format, start, scratch_);
            add_item(r.format, scratch_, true, true, &packets);
        }
        if (events) {
            encode_event_block_start(r.format, start, scratch_);
            add_item(r.format, scratch_, true, true, &packets);
        }
    }
    // The packets of one burst: the last one is whatever stays open when the others are out.
    p.next = pack_entries(r, r.log, p.next, samples, events, true, burst_packets - 1, &packets);
    if (p.next < r.log.entries.size()) {
        flush_packet(true, &packets);
        return;
    }
    const auto end = static_cast<std::uint32_t>(r.end_ms);
    if (samples) {
        encode_block_end(item_type::sample_block_end, end, scratch_);
        add_item(r.format, scratch_, true, true, &packets);
    }
    if (events) {
        encode_block_end(item_type::event_block_end, end, scratch_);
        add_item(r.format, scratch_, true, true, &packets);
    }
    flush_packet(true, &packets);
    finish_playback();
}

void Engine::finish_playback() {
    release_held_packet();
    log("playback finished");
    stop_playback();
    enter_mode(Mode::idle);
}

void Engine::stop_playback() {
    if (packet_open_) {
        unsigned packets = 0;
        flush_packet(true, &packets);
    }
    release_held_packet();  // a reordered packet is late, never lost
    playback_.reset();
}

}  // namespace ocutrax_sim
