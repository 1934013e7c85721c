/*
 * Packs logged samples and events into numbered packets and hands them to the outbox. Items go
 * through add_item, which opens a packet when none is open and closes a full one through flush;
 * flush passes the finished bytes to send_packet, which records them, applies the fault and sends,
 * holds or drops them. The open packet outlives the call that filled it, so a run ends with flush,
 * then release_held for a packet still held back. Samples and events are counted after they are
 * added, which log_items relies on.
 */
#include "data_stream.h"

#include <algorithm>

#include "data_log.h"
#include "tracker.h"
#include "wire.h"

namespace ocutrax_sim {

DataStream::DataStream(Tracker& tracker, DataFault fault, unsigned percent, std::uint32_t seed)
    : tracker_(tracker), fault_(fault), fault_percent_(percent), fault_random_(seed) {}

// Reseeding makes the choice of faulty packets repeatable. A packet already held back stays held
// across this call.
void DataStream::set_fault(DataFault fault, unsigned percent, std::uint32_t seed) {
    fault_ = fault;
    fault_percent_ = std::min(percent, 100u);
    fault_random_.seed(seed);
}

void DataStream::clear_sent() {
    sent_samples_.clear();
    sent_events_.clear();
    sent_packets_.clear();
    sent_counts_ = {};
}

void DataStream::begin_blocks(const StreamFormat& format, std::uint32_t start_ms, bool samples,
                              bool events, bool playback, unsigned* packets) {
    // Block items are added as events but not entered in sent_events_ or its count, so the log's
    // event total leaves them out.
    if (samples) {
        encode_sample_block_start(format, start_ms, scratch_);
        add_item(format, scratch_, true, playback, packets);
    }
    if (events) {
        encode_event_block_start(format, start_ms, scratch_);
        add_item(format, scratch_, true, playback, packets);
    }
}

void DataStream::end_blocks(const StreamFormat& format, std::uint32_t end_ms, bool samples,
                            bool events, bool playback, unsigned* packets) {
    if (samples) {
        encode_block_end(item_type::sample_block_end, end_ms, scratch_);
        add_item(format, scratch_, true, playback, packets);
    }
    if (events) {
        encode_block_end(item_type::event_block_end, end_ms, scratch_);
        add_item(format, scratch_, true, playback, packets);
    }
}

std::size_t DataStream::pack(const StreamFormat& format, const ItemLog& log, std::size_t from,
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
            if (!events || (format.event_classes & e.event_class) == 0) {
                continue;
            }
            const std::size_t length = log.event_length(e.index);
            content.assign(log.event_bytes.begin() + log.event_offsets[e.index],
                           log.event_bytes.begin() + log.event_offsets[e.index] +
                               static_cast<std::ptrdiff_t>(length));
            SentEvent sent = log.events[e.index];
            add_item(format, content, true, playback, packets);
            // Read after add_item, which may have closed the old packet and opened one with the
            // next number.
            sent.packet = builder_.number();
            sent.playback = playback;
            sent_events_.push(std::move(sent));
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
        // whole time when the packet is closed (flush), since the display computer may decode
        // that newest sample on its own, with no sample before it.
        SentSample sent;
        bool full = false;
        auto encode = [&] {
            // After a sample at 1000 ms, one at 1004 goes as delta 4, while one at 1300 is 300
            // later, over 255, and goes whole.
            full = !packet_open_ || !packet_sample_time_ ||
                   whole.time - *packet_sample_time_ > 255 || whole.time < *packet_sample_time_;
            const auto delta =
                full ? std::uint8_t{0}
                     : static_cast<std::uint8_t>(whole.time - packet_sample_time_.value_or(0));
            encode_sample(format, whole, number, full, delta, content, &sent);
        };
        encode();
        // A delta takes one byte and a whole time four, so 3 more must be free in case this sample
        // ends the packet. Testing here also keeps add_item from closing the packet after the
        // encoding, which would put a delta first in a new one.
        if (packet_open_ && !builder_.fits(content.size() + (full ? 0 : 3))) {
            flush(playback, packets);
            // Stopping before the entry is added leaves i on it, so the next call begins with this
            // sample.
            if (max_packets != 0 && *packets >= max_packets) {
                break;
            }
            encode();
        }
        add_item(format, content, false, playback, packets, full ? 0 : 3);
        // Set after add_item, because opening a packet clears both this and newest_.
        packet_sample_time_ = whole.time;
        // Keeps a pointer to the format, so the caller's format must stay alive until the packet
        // is flushed, which can be after this call returns.
        newest_ = Newest{&format, whole, number, !full};
        sent.packet = builder_.number();
        sent.playback = playback;
        sent_samples_.push(sent);
        ++sent_counts_.samples;
    }
    return i;
}

void DataStream::add_item(const StreamFormat& format, const std::vector<std::uint8_t>& content,
                          bool event, bool playback, unsigned* packets, std::size_t reserve) {
    if (packet_open_ && !builder_.fits(content.size())) {
        flush(playback, packets);
    }
    if (!packet_open_) {
        // Now and then the packet carries extra header bytes that the reader must step over.
        const std::uint8_t extra = packets_built_ % 32 == 17 ? 6 : 0;
        // Numbers start at 1 and run one ahead of packets_built_, so packets 18, 50, 82 and so on
        // carry the 6 extra bytes.
        builder_.begin(format, next_number_, extra);
        packet_open_ = true;
        packet_start_ = sent_counts_;
        packet_prescaler_ = format.position_prescaler;
        packet_sample_time_.reset();
        newest_.reset();
    }
    builder_.add(content, event, reserve);
}

void DataStream::flush(bool playback, unsigned* packets) {
    if (!packet_open_) {
        return;
    }
    if (newest_ && newest_->delta) {
        // The newest sample is the last one put in, so it is the last one noted as sent.
        std::vector<std::uint8_t> content;
        // The new bytes go into a local buffer because add_item can call this while its own
        // content, in item_ or scratch_, still waits to be added.
        SentSample sent;
        encode_sample(*newest_->format, newest_->whole, newest_->number, true, 0, content, &sent);
        builder_.replace_newest(content);
        // The ring can be empty if clear_sent ran while the packet was open. Copying just the
        // flags keeps the packet number and playback mark set in pack.
        if (!sent_samples_.empty()) {
            sent_samples_.back().flags = sent.flags;
        }
    }
    newest_.reset();
    packet_open_ = false;
    packet_sample_time_.reset();
    // Advanced before the fault is applied, so a dropped packet leaves a gap: 5, 7 when 6 is lost.
    ++next_number_;
    ++packets_built_;
    ++*packets;
    const std::uint16_t samples = builder_.samples();
    const std::uint16_t events = builder_.events();
    send_packet(builder_.finish(), playback, samples, events);
}

void DataStream::send_packet(const std::vector<std::uint8_t>& bytes, bool playback,
                             std::uint16_t samples, std::uint16_t events) {
    SentDataPacket record;
    ByteReader in(bytes);
    in.u32(4, &record.number);
    record.time_ms = tracker_.clock.time_ms();
    record.length = static_cast<std::uint16_t>(bytes.size());
    record.samples = samples;
    record.events = events;
    record.playback = playback;
    if (fault_ != DataFault::none && fault_percent_ > 0 && fault_random_() % 100 < fault_percent_) {
        // While one packet is held the next is not held too: with 5 held, 6 goes out first and
        // then 5. At 100 percent, packets are thus swapped in pairs.
        if (fault_ != DataFault::reorder || !held_packet_) {
            record.fault = fault_;
        }
    }
    sent_packets_.push(record);
    ++sent_counts_.packets;
    if (tracker_.options.log_data) {
        log_items(record.number);
    }
    // The packet keeps its own number at offset 4; the header gets the tracker's state.
    Outbox& out = tracker_.outbox;
    switch (record.fault) {
        case DataFault::drop:
            tracker_.log("data packet " + std::to_string(record.number) + " lost (data fault)");
            return;
        case DataFault::duplicate:
            out.to_followers(bytes, Numbering::kept);
            out.to_followers(bytes, Numbering::kept);
            return;
        case DataFault::reorder:
            held_packet_ = bytes;
            return;
        case DataFault::none:
            out.to_followers(bytes, Numbering::kept);
            release_held();
            return;
    }
}

void DataStream::log_items(std::uint32_t number) const {
    if (tracker_.options.log == nullptr) {
        return;
    }
    // The counts can run past what the rings keep. The difference, say 120 - 100 = 20, is the
    // packet's share, and the loops below clamp it to the entries still held.
    const auto samples = static_cast<std::size_t>(sent_counts_.samples - packet_start_.samples);
    const auto events = static_cast<std::size_t>(sent_counts_.events - packet_start_.events);
    std::string text = "data packet " + std::to_string(number) + ": " + std::to_string(samples) +
                       (samples == 1 ? " sample, " : " samples, ") + std::to_string(events) +
                       (events == 1 ? " event" : " events");
    for (std::size_t i = sent_events_.size() - std::min(events, sent_events_.size());
         i < sent_events_.size(); ++i) {
        text += "\n" + describe_event(sent_events_[i], packet_prescaler_);
    }
    for (std::size_t i = sent_samples_.size() - std::min(samples, sent_samples_.size());
         i < sent_samples_.size(); ++i) {
        text += "\n" + describe_sample(sent_samples_[i], packet_prescaler_);
    }
    tracker_.log(text);
}

void DataStream::release_held() {
    if (held_packet_) {
        const std::vector<std::uint8_t> held = std::move(*held_packet_);
        held_packet_.reset();
        tracker_.outbox.to_followers(held, Numbering::kept);
    }
}

}  // namespace ocutrax_sim
