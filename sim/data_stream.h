// The data packets the tracker sends (type 4), for live recordings and playbacks alike: it packs
// items into packets, numbers them (one count across recordings and playbacks), applies the data
// fault (a share dropped, sent twice or held back for one packet) and keeps what went out for
// observation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "data_items.h"
#include "item_log.h"
#include "ring.h"
#include "tracker_sim.h"

namespace ocutrax_sim {

class Tracker;

class DataStream {
  public:
    DataStream(Tracker& tracker, DataFault fault, unsigned percent, std::uint32_t seed);

    void set_fault(DataFault fault, unsigned percent, std::uint32_t seed);
    DataFault fault() const { return fault_; }
    unsigned fault_percent() const { return fault_percent_; }

    // Every call takes playback (the packets belong to a playback) and counts the packets it
    // sends in *packets.
    // The block starts that open a recording's items, and the block ends that close them.
    void begin_blocks(const StreamFormat& format, std::uint32_t start_ms, bool samples, bool events,
                      bool playback, unsigned* packets);
    void end_blocks(const StreamFormat& format, std::uint32_t end_ms, bool samples, bool events,
                    bool playback, unsigned* packets);
    // Packs log entries from `from` on (the samples, the events of the format's classes, or
    // both) and returns the entry where it stopped, having sent at most max_packets packets (0:
    // no limit). The last packet stays open.
    std::size_t pack(const StreamFormat& format, const ItemLog& log, std::size_t from, bool samples,
                     bool events, bool playback, unsigned max_packets, unsigned* packets);
    // Sends the open packet, if any.
    void flush(bool playback, unsigned* packets);
    // Sends a packet the reorder fault holds back: late, never lost.
    void release_held();

    // What went over the link: the newest entries of each kind (kept_sent_samples and the
    // others in tracker_sim.h), oldest first; the counts count everything.
    std::vector<SentSample> sent_samples() const { return sent_samples_.all(); }
    std::vector<SentEvent> sent_events() const { return sent_events_.all(); }
    std::vector<SentDataPacket> sent_packets() const { return sent_packets_.all(); }
    const SentCounts& sent_counts() const { return sent_counts_; }
    void clear_sent();

  private:
    void add_item(const StreamFormat& format, const std::vector<std::uint8_t>& content, bool event,
                  bool playback, unsigned* packets, std::size_t reserve = 0);
    void send_packet(const std::vector<std::uint8_t>& bytes, bool playback, std::uint16_t samples,
                     std::uint16_t events);
    void log_items(std::uint32_t number) const;  // the open packet's, for --log-data

    Tracker& tracker_;
    DataFault fault_;
    unsigned fault_percent_;
    std::minstd_rand fault_random_;
    std::optional<std::vector<std::uint8_t>> held_packet_;  // reordered: goes after the next one
    std::uint32_t next_number_ = 1;
    std::uint64_t packets_built_ = 0;
    DataPacketBuilder builder_;
    bool packet_open_ = false;
    std::optional<std::uint32_t> packet_sample_time_;  // last sample of the open packet
    // Where the open packet's samples and events begin in the counts, and its gaze unit.
    SentCounts packet_start_;
    std::uint16_t packet_prescaler_ = 10;
    // The open packet's newest sample, re-encoded with its whole time when the packet closes.
    struct Newest {
        const StreamFormat* format = nullptr;
        SentSample whole;
        std::uint64_t number = 0;
        bool delta = false;
    };
    std::optional<Newest> newest_;
    std::vector<std::uint8_t> item_;     // an item being packed
    std::vector<std::uint8_t> scratch_;  // a block item
    // Filled at once, so that a recording of any length leaves the tracker's memory as it was.
    Ring<SentSample> sent_samples_{kept_sent_samples, true};
    Ring<SentEvent> sent_events_{kept_sent_events, true};
    Ring<SentDataPacket> sent_packets_{kept_sent_packets, true};
    SentCounts sent_counts_;
};

}  // namespace ocutrax_sim
