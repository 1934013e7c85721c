// The tracker's side of a backdrop transfer: it answers the announcement with the size, margins
// and levels in which it wants the picture, grants the display computer credits for its packets,
// asks for packets again when some went missing, and reads the picture back once every byte has
// arrived. It knows no sockets: the backdrop feature hands it the packets and sends the
// acknowledgements it returns, each in a reply packet of subtype 50 of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "backdrop_image.h"
#include "targets.h"
#include "tracker_sim.h"

namespace ocutrax_sim {

inline constexpr std::uint16_t bitmap_ack_subtype = 50;

// Empty when the settings can be followed, else what is wrong.
std::string check_backdrop_settings(const BackdropSettings& settings);

// What the announcement asks for: grey or colour, the place and the size of the region.
struct BackdropAnnouncement {
    bool grey = false;
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
};

// A bitmap packet (type 6) from the display computer: its number, and its data.
struct BitmapPacketIn {
    std::uint16_t number = 0;
    std::span<const std::uint8_t> data;
};
std::optional<BitmapPacketIn> parse_bitmap_packet(std::span<const std::uint8_t> bytes);

// How a tracker with a display of `display` and an operator's screen of the settings' size
// wants a backdrop: its size, the rows left out at the top and the bottom (those of the region
// beyond the display's edges), and the levels; answered as the text "W H T F L 0".
struct BackdropShape {
    long width = 0;
    long height = 0;
    long top = 0;
    long bottom = 0;
    int levels = 0;
    std::string answer() const;
};
BackdropShape backdrop_shape(const BackdropAnnouncement& a, const DisplayRect& display,
                             const BackdropSettings& settings);

class BackdropReceiver {
  public:
    explicit BackdropReceiver(BackdropSettings settings);

    // The answer to the announcement and the first credits; any transfer under way is dropped.
    std::string announce(const BackdropAnnouncement& a, const DisplayRect& display,
                         std::uint64_t now_ms, std::vector<std::int16_t>* acks);
    // stop_bitmap_transfer: the transfer ends, its picture incomplete.
    void stop();
    // A bitmap packet; the acknowledgements to send now.
    std::vector<std::int16_t> receive(const BitmapPacketIn& packet, std::uint64_t now_ms);
    // What a stalled transfer needs (a resend request, or credits); call when next_due_ms says.
    std::vector<std::int16_t> on_timer(std::uint64_t now_ms);
    std::optional<std::uint64_t> next_due_ms() const;

    bool active() const { return active_; }
    // The last backdrop that arrived whole, read back.
    const std::optional<BackdropImage>& last() const { return last_; }
    // What happened to the last one that ended ("" while none has ended).
    const std::string& outcome() const { return outcome_; }
    unsigned packets_lost() const { return lost_; }
    unsigned resend_requests() const { return resends_; }

    void set_loss_percent(unsigned percent) { settings_.loss_percent = percent; }
    void set_png_path(std::string path) { settings_.png_path = std::move(path); }
    const BackdropSettings& settings() const { return settings_; }

  private:
    void finish();
    std::vector<std::int16_t> ask_again(std::uint64_t now_ms);
    // Credits up to the window (at least one when asked), as far as they may reach: none, or
    // one acknowledgement.
    std::vector<std::int16_t> top_up(bool at_least_one = false);

    BackdropSettings settings_;
    std::minstd_rand loss_random_;
    bool active_ = false;
    BackdropAnnouncement announced_;
    int width_ = 0, rows_ = 0, levels_ = 0;
    std::size_t expected_bytes_ = 0;
    std::vector<std::uint8_t> code_;
    std::uint32_t expected_packet_ = 1;
    std::uint32_t data_packets_ = 0;  // packets the code fills

    // Flow control. The display computer sends as far as its credits reach, ends the transfer
    // with the empty packet once its data is out (it never waits for the tracker after that),
    // and adds up every acknowledgement it has not yet read. So credits are given only as far
    // as the last data packet until every byte is in, and a resend request is never sent with
    // another acknowledgement outstanding that could turn it into a request for another packet.
    //
    // How far the credits reach: the display computer can send no further than packet
    // base_packet_ - 1 + (granted_ - base_seen_), from where it went back to the packet of the
    // last resend request with at most granted_ - base_seen_ credits in hand; before it read
    // that request, no further than pre_reach_.
    std::uint32_t granted_ = 0;  // credits given
    std::uint32_t seen_ = 0;     // packets that arrived or were lost by the fault
    std::uint32_t highest_ = 0;  // the highest packet number among them
    std::uint32_t base_packet_ = 1;
    std::uint32_t base_seen_ = 0;
    std::uint32_t pre_reach_ = 0;
    bool resend_pending_ = false;      // a request for expected_packet_ is out
    std::uint32_t last_number_ = 0;    // the number of the packet before
    bool rewound_ = false;             // since the request, a packet came that was sent after it
    bool granted_since_ = false;       // since the request, the timer gave a credit
    std::uint64_t heard_at_ms_ = 0;    // the last packet
    std::uint64_t renewed_at_ms_ = 0;  // the last time the timer acted
    std::optional<BackdropImage> last_;
    std::string outcome_;
    unsigned lost_ = 0;
    unsigned resends_ = 0;
};

}  // namespace ocutrax_sim
