// The tracker's real-time data on the wire: sample, event and block items and the data packets
// (type 4) that carry them. Every integer is big-endian.
//
// A data packet: the common header, then at 20 the item area's length L, at 22 the number X of
// extra header bytes, at 26 and 28 the offset (in the item area) and length (with its 2-byte
// item header) of the packet's last sample, at 30 and 32 the position and velocity prescalers, at
// 34 an auxiliary value (1), at 36 the eye word (bit 15 eye 0, bit 14 eye 1), at 38 the sample
// rate, and the items from 44 + X. Each item is a 2-byte header (bit 15 last item, bit 14 event,
// bits 0 to 13 the content's length) and its content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "eye_model.h"
#include "tracker_sim.h"

namespace ocutrax_sim {

namespace item_type {
inline constexpr std::uint8_t sample_block_start = 15;
inline constexpr std::uint8_t sample_block_end = 16;
inline constexpr std::uint8_t event_block_start = 17;
inline constexpr std::uint8_t event_block_end = 18;
inline constexpr std::uint8_t message = 24;
inline constexpr std::uint8_t button = 25;
inline constexpr std::uint8_t input = 28;
}  // namespace item_type

inline constexpr std::size_t data_header_length = 44;

// Bits of the event data flags (tag 0xB4 of an event block start): which fields eye events carry.
namespace event_data {
inline constexpr std::uint16_t gaze = 0x0001;
inline constexpr std::uint16_t ref = 0x0002;
inline constexpr std::uint16_t resolution = 0x0004;
inline constexpr std::uint16_t pupil = 0x0008;
inline constexpr std::uint16_t velocity = 0x0010;
inline constexpr std::uint16_t status = 0x0020;
inline constexpr std::uint16_t all = 0x003F;
}  // namespace event_data

// Bits of a sample's status word.
namespace sample_status {
inline constexpr std::uint16_t eye0_missing = 0x0001;  // eye 0 closed or not found
inline constexpr std::uint16_t eye1_missing = 0x0002;
}  // namespace sample_status

// What every item of one recording shares.
struct StreamFormat {
    unsigned rate = 1000;
    bool eye[2] = {true, true};
    std::uint16_t sample_groups = sample_group::standard;
    std::uint16_t event_classes = event_class::all;
    std::uint16_t position_prescaler = 10;
    std::uint16_t velocity_prescaler = 10;
    std::uint16_t mode_data = 0;  // 'K' of the block starts
    double pixels_per_degree = 25.6;
    Point centre;

    std::uint16_t eye_bits() const {
        return static_cast<std::uint16_t>((eye[0] ? 0x8000 : 0) | (eye[1] ? 0x4000 : 0));
    }
};

// A whole sample in the item's units from one frame of the simulated eyes, every group filled.
SentSample make_sample(const StreamFormat& format, std::uint32_t time, const EyeFrame& frame,
                       std::uint16_t input, std::uint16_t buttons);

// The content of a sample item: the groups asked for (with an extra-data group and skip lists
// now and then when asked, by the sample's index), the time whole or as a delta from the
// previous sample. *sent becomes the sample as it went.
void encode_sample(const StreamFormat& format, const SentSample& whole, std::uint64_t index,
                   bool full_time, std::uint8_t delta, std::vector<std::uint8_t>& out,
                   SentSample* sent);

// The content of an eye event item; gaze goes in whole pixels with the tags '(' 'H' 'h' when
// gaze_in_pixels, else times the position prescaler with '*' 'J' 'j'.
void encode_eye_event(const StreamFormat& format, const EyeEvent& event, bool gaze_in_pixels,
                      std::vector<std::uint8_t>& out, SentEvent* sent);
void encode_message(std::uint32_t time, const std::string& text, std::vector<std::uint8_t>& out,
                    SentEvent* sent);
void encode_button(std::uint32_t time, std::uint8_t button, std::uint16_t states,
                   std::vector<std::uint8_t>& out, SentEvent* sent);
void encode_input(std::uint32_t time, std::uint16_t value, std::vector<std::uint8_t>& out,
                  SentEvent* sent);
void encode_sample_block_start(const StreamFormat& format, std::uint32_t time,
                               std::vector<std::uint8_t>& out);
void encode_event_block_start(const StreamFormat& format, std::uint32_t time,
                              std::vector<std::uint8_t>& out);
void encode_block_end(std::uint8_t type, std::uint32_t time, std::vector<std::uint8_t>& out);

// The event class of an eye event type (3 to 9).
std::uint16_t class_of_eye_event(std::uint8_t type);

// Builds one data packet at a time, in a buffer kept from packet to packet.
class DataPacketBuilder {
  public:
    void begin(const StreamFormat& format, std::uint32_t number, std::uint8_t extra_bytes);
    std::uint32_t number() const { return number_; }
    // Whether an item of this content length still fits in the datagram, with room left for
    // the newest sample to take its whole time.
    bool fits(std::size_t content_length) const;
    // Adds an item (its header is written here); a sample becomes the packet's newest one.
    // reserve: bytes the newest sample may still grow by (a delta-coded time: 3).
    void add(const std::vector<std::uint8_t>& content, bool event, std::size_t reserve = 0);
    // Replaces the newest sample's content (with its time made whole).
    void replace_newest(const std::vector<std::uint8_t>& content);
    bool empty() const { return items_ == 0; }
    std::uint16_t samples() const { return samples_; }
    std::uint16_t events() const { return static_cast<std::uint16_t>(items_ - samples_); }
    // The finished packet; the header fields of offsets 0 to 19 other than the number are
    // stamped when it is sent.
    const std::vector<std::uint8_t>& finish();

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t area_start_ = data_header_length;
    std::size_t last_header_ = 0;  // offset of the last item's header
    std::uint32_t number_ = 0;
    std::uint16_t items_ = 0;
    std::uint16_t samples_ = 0;
    std::size_t newest_offset_ = 0;
    std::size_t newest_length_ = 0;
    std::size_t reserve_ = 0;
};

}  // namespace ocutrax_sim
