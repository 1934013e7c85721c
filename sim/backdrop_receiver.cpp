#include "backdrop_receiver.h"

#include <algorithm>
#include <cmath>

#include "wire.h"

namespace ocutrax_sim {

namespace {

constexpr int max_side = 1200;  // the display computer's tables hold no more
constexpr std::size_t max_bitmap_data = 512;
// With nothing for this long the credits are renewed; while a resend request is out, sooner,
// since the display computer has none left when it reads the request.
constexpr std::uint64_t stall_ms = 50;
constexpr std::uint64_t resend_stall_ms = 20;
// With a credit given since a resend request and nothing heard for this long, the request is
// made again (see on_timer).
constexpr std::uint64_t resend_again_ms = 150;
// With nothing at all for this long, the transfer is given up.
constexpr std::uint64_t abandon_ms = 2000;

// Data bytes per bitmap packet, by the code: whole groups of 8 pixels in each.
std::size_t packet_size_for(int levels) {
    return levels == 32 ? 510 : levels == 5 ? 511 : 512;
}

std::int16_t as_ack(std::uint32_t credits) {
    return static_cast<std::int16_t>(std::min<std::uint32_t>(credits, 32000));
}

}  // namespace

std::string check_backdrop_settings(const BackdropSettings& s) {
    if (s.screen_width < 1 || s.screen_width > max_side || s.screen_height < 1 ||
        s.screen_height > max_side) {
        return "the operator's screen for backdrops is 1 to 1200 pixels each way";
    }
    if ((s.colour_levels != 2 && s.colour_levels != 5) ||
        (s.grey_levels != 4 && s.grey_levels != 32)) {
        return "backdrop levels are 2 or 5 in colour, 4 or 32 in grey";
    }
    if (s.window < 1 || s.window > 1000) {
        return "the backdrop's credit window is 1 to 1000 packets";
    }
    if (s.loss_percent > 100) {
        return "the backdrop loss is a percentage from 0 to 100";
    }
    return {};
}

std::optional<BitmapPacketIn> parse_bitmap_packet(std::span<const std::uint8_t> bytes) {
    const ByteReader in(bytes);
    BitmapPacketIn p;
    std::uint16_t length = 0;
    if (!in.u16(20, &p.number) || !in.u16(22, &length) || length > max_bitmap_data ||
        !in.has(24, length)) {
        return std::nullopt;
    }
    p.data = bytes.subspan(24, length);
    return p;
}

std::string BackdropShape::answer() const {
    return std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(top) + " " +
           std::to_string(bottom) + " " + std::to_string(levels) + " 0";
}

BackdropShape backdrop_shape(const BackdropAnnouncement& a, const DisplayRect& display,
                             const BackdropSettings& settings) {
    const double display_width = display.right - display.left + 1;
    const double display_height = display.bottom - display.top + 1;
    double scale =
        std::min(settings.screen_width / display_width, settings.screen_height / display_height);
    // Never more than the display computer can encode in one direction.
    scale = std::min(
        {scale, max_side / static_cast<double>(a.width), max_side / static_cast<double>(a.height)});
    auto scaled = [&](double v) { return static_cast<long>(std::lround(v * scale)); };
    const long width = std::clamp(scaled(static_cast<double>(a.width)), 1L, long{max_side});
    const long height = std::clamp(scaled(static_cast<double>(a.height)), 1L, long{max_side});
    // The rows of the region above and below the display are left out.
    const long above = std::max(0L, display.top - a.y);
    const long below = std::max(0L, a.y + a.height - 1 - display.bottom);
    const long top = std::min(height, scaled(static_cast<double>(above)));
    const long bottom = std::min(height - top, scaled(static_cast<double>(below)));
    return {width, height, top, bottom, a.grey ? settings.grey_levels : settings.colour_levels};
}

BackdropReceiver::BackdropReceiver(BackdropSettings settings)
    : settings_(std::move(settings)), loss_random_(settings_.loss_seed) {}

std::string BackdropReceiver::announce(const BackdropAnnouncement& a, const DisplayRect& display,
                                       std::uint64_t now_ms, std::vector<std::int16_t>* acks) {
    const BackdropShape shape = backdrop_shape(a, display, settings_);
    announced_ = a;
    width_ = static_cast<int>(shape.width);
    rows_ = static_cast<int>(shape.height - shape.top - shape.bottom);
    levels_ = shape.levels;
    expected_bytes_ = backdrop_code_length(width_, rows_, levels_);
    code_.clear();
    code_.reserve(expected_bytes_);
    const std::size_t packet = packet_size_for(levels_);
    data_packets_ = static_cast<std::uint32_t>((expected_bytes_ + packet - 1) / packet);
    expected_packet_ = 1;
    granted_ = seen_ = highest_ = 0;
    base_packet_ = 1;
    base_seen_ = 0;
    pre_reach_ = 0;
    resend_pending_ = false;
    last_number_ = 0;
    heard_at_ms_ = now_ms;
    renewed_at_ms_ = now_ms;
    active_ = true;
    if (data_packets_ == 0) {
        granted_ = 1;  // nothing to send but the empty packet
        acks->push_back(1);
    } else {
        *acks = top_up();
    }
    return shape.answer();
}

void BackdropReceiver::stop() {
    if (active_) {
        active_ = false;
        outcome_ = "stopped after " + std::to_string(code_.size()) + " of " +
                   std::to_string(expected_bytes_) + " bytes";
    }
}

void BackdropReceiver::finish() {
    active_ = false;
    BackdropImage image;
    if (code_.size() != expected_bytes_ ||
        !decode_backdrop(code_, width_, rows_, levels_, &image)) {
        outcome_ = "ended with " + std::to_string(code_.size()) + " of " +
                   std::to_string(expected_bytes_) + " bytes";
        return;
    }
    image.x = static_cast<int>(announced_.x);
    image.y = static_cast<int>(announced_.y);
    last_ = std::move(image);
    outcome_ = "received " + std::to_string(width_) + " x " + std::to_string(rows_) + " in " +
               std::to_string(levels_) + " levels";
    std::string error;
    if (!settings_.png_path.empty() && !write_backdrop_png(*last_, settings_.png_path, &error)) {
        outcome_ += "; " + error;
    }
}

std::vector<std::int16_t> BackdropReceiver::top_up(bool at_least_one) {
    const std::uint32_t outstanding = granted_ - seen_;
    const std::uint32_t reach = base_packet_ - 1 + (granted_ - base_seen_);
    if (reach >= data_packets_) {
        return {};
    }
    const std::uint32_t room = outstanding < settings_.window ? settings_.window - outstanding : 0;
    std::uint32_t g = std::min(std::max(room, at_least_one ? 1u : 0u), data_packets_ - reach);
    // Added to a request not yet read, a grant below the packet's number only makes the display
    // computer go back further; one as large cancels the request, and then reaches from where
    // the display computer was.
    if (resend_pending_ && g >= expected_packet_ && pre_reach_ + g > data_packets_) {
        g = expected_packet_ - 1;
    }
    if (g == 0) {
        return {};
    }
    granted_ += g;
    return {as_ack(g)};
}

std::vector<std::int16_t> BackdropReceiver::receive(const BitmapPacketIn& p, std::uint64_t now_ms) {
    if (!active_) {
        return {};
    }
    // The display computer numbers its packets upwards except where it goes back to send
    // again, and the loopback keeps them in order: a number no higher than the one before was
    // sent after it went back. (A packet the loss fault takes still shows where it was.)
    ++seen_;
    highest_ = std::max<std::uint32_t>(highest_, p.number);
    const bool went_back = p.number <= last_number_;
    last_number_ = p.number;
    if (resend_pending_) {
        if (went_back && !rewound_) {
            rewound_ = true;
            if (p.number < base_packet_) {
                // It went back further than asked: acknowledgements were added to the request
                // when it read it, and their credits with them.
                granted_ -= std::min(granted_, base_packet_ - p.number);
                base_packet_ = p.number;
            }
        } else if (!rewound_) {
            ++base_seen_;  // sent before it read the request, with a credit it then no longer had
        }
    }
    if (settings_.loss_percent > 0 && loss_random_() % 100 < settings_.loss_percent) {
        ++lost_;
        return {};  // as if it never arrived
    }
    heard_at_ms_ = now_ms;
    if (p.number == expected_packet_) {
        if (p.data.empty()) {
            finish();  // the end, with fewer bytes than announced
            return {};
        }
        if (p.data.size() > expected_bytes_ - code_.size()) {
            active_ = false;
            outcome_ = "more data than announced";
            return {};
        }
        code_.insert(code_.end(), p.data.begin(), p.data.end());
        ++expected_packet_;
        resend_pending_ = false;
        if (code_.size() == expected_bytes_) {
            finish();
            return {1};  // for the empty packet that ends the transfer
        }
        return top_up();
    }
    if (!resend_pending_) {
        if (p.number < expected_packet_) {
            return top_up();  // one it had before, sent again
        }
        return ask_again(now_ms);  // packets went missing: this one is set aside
    }
    // Past the packet asked for, though it has read the request (it went back) or had a credit
    // to send it with: that one was lost too, and asking again cannot be added to an unread one.
    // A credit given since the request shows only in a packet beyond pre_reach_: one up to
    // there may have been sent before the display computer read anything, and it may yet go
    // back (even further than asked, the request and the credit added up), when a request for
    // this packet would be one for a packet it has not sent and would end the transfer.
    if (p.number > expected_packet_ && (rewound_ || (granted_since_ && p.number > pre_reach_))) {
        if (!rewound_) {
            // It never went back: the request was added to the credit given since, which it
            // cancelled, taking as many credits with it.
            granted_ -= std::min(granted_, base_packet_);
        }
        return ask_again(now_ms);
    }
    return {};
}

std::vector<std::int16_t> BackdropReceiver::ask_again(std::uint64_t now_ms) {
    pre_reach_ = highest_ + (granted_ - seen_);
    base_packet_ = expected_packet_;
    base_seen_ = seen_;
    resend_pending_ = true;
    rewound_ = false;
    granted_since_ = false;
    renewed_at_ms_ = now_ms;
    ++resends_;
    return {static_cast<std::int16_t>(-static_cast<std::int32_t>(expected_packet_))};
}

std::optional<std::uint64_t> BackdropReceiver::next_due_ms() const {
    if (!active_) {
        return std::nullopt;
    }
    const std::uint64_t stall = resend_pending_ ? resend_stall_ms : stall_ms;
    return std::min(std::max(heard_at_ms_, renewed_at_ms_) + stall, heard_at_ms_ + abandon_ms);
}

std::vector<std::int16_t> BackdropReceiver::on_timer(std::uint64_t now_ms) {
    if (!active_) {
        return {};
    }
    if (now_ms >= heard_at_ms_ + abandon_ms) {
        active_ = false;
        outcome_ = "abandoned: nothing arrived for " + std::to_string(abandon_ms) + " ms";
        return {};
    }
    const std::uint64_t stall = resend_pending_ ? resend_stall_ms : stall_ms;
    if (now_ms < std::max(heard_at_ms_, renewed_at_ms_) + stall) {
        return {};
    }
    renewed_at_ms_ = now_ms;
    // Quiet: the display computer has no credit left (it has read the request, or a grant went
    // missing), or is slow. Credits up to the window, or at least one, let it go on; one too
    // many is harmless, since none reaches past the data.
    std::vector<std::int16_t> acks = top_up(true);
    if (resend_pending_ && !acks.empty()) {
        granted_since_ = true;
    }
    if (resend_pending_ && granted_since_ && acks.empty() &&
        now_ms >= heard_at_ms_ + resend_again_ms) {
        // A credit given since the request cancelled it (the two added up to nothing or more)
        // and the credits now reach the last packet: nothing the display computer sends can
        // show it any more, and it waits for a credit that will not come. Asked once more, long
        // after anything it sent could still be on its way.
        return ask_again(now_ms);
    }
    if (!resend_pending_ && acks.empty() && highest_ >= data_packets_) {
        // Every data packet has been sent and the credits reach no further, but some are
        // missing: the last ones were lost, and no later packet shows it.
        return ask_again(now_ms);
    }
    return acks;
}

}  // namespace ocutrax_sim
