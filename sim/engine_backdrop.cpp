// The engine's backdrops: the announcement, the bitmap packets from the connected display
// computer and the acknowledgements that pace them, and the picture received.
#include <algorithm>

#include "engine.h"

namespace ocutrax_sim {

// Needs five numbers in the command, the first of them a flag where anything but 0 means true. The
// announcement yields both the answer text and the first acknowledgements.
Engine::Result Engine::start_backdrop(const Command& c) {
    const BackdropAnnouncement a{c.numbers[0] != 0, c.numbers[1], c.numbers[2], c.numbers[3],
                                 c.numbers[4]};
    std::vector<std::int16_t> acks;
    const std::string answer = backdrop_.announce(a, display_, now_ms(), &acks);
    // The first credits follow the answer, which the display computer reads first.
    for (const std::int16_t value : acks) {
        ReplyOut ack;
        ack.subtype = bitmap_ack_subtype;
        // The signed value travels as its 16-bit pattern: -1 goes out as 65535.
        ack.value_a = static_cast<std::uint16_t>(value);
        after_reply_.push_back(build_reply(ack));
    }
    return {command_ok, answer};
}

void Engine::send_bitmap_acks(const std::vector<std::int16_t>& acks) {
    // The timer can fire after the display computer has gone; the acknowledgements are then
    // dropped.
    if (!peer_) {
        return;
    }
    for (const std::int16_t value : acks) {
        ReplyOut ack;
        ack.subtype = bitmap_ack_subtype;
        ack.value_a = static_cast<std::uint16_t>(value);
        send_packet(*peer_, build_reply(ack), true, false);
    }
}

void Engine::handle_bitmap(std::span<const std::uint8_t> bytes, const sockaddr_in& from) {
    // Checked before parsing, so a stranger's packet cannot touch the transfer under way.
    if (!is_peer(from)) {
        log("ignored: bitmap packet from a display computer that is not connected");
        return;
    }
    const auto packet = parse_bitmap_packet(bytes);
    if (!packet) {
        log("ignored: malformed bitmap packet");
        return;
    }
    // Remembered so that the outcome is logged only by the packet that ends the transfer; a late
    // one, arriving when it is already inactive, does not log it again.
    const bool was_active = backdrop_.active();
    const std::vector<std::int16_t> acks = backdrop_.receive(*packet, now_ms());
    // The line is put together only when there is a log to take it, which spares the work for each
    // packet of a large picture.
    if (options_.log != nullptr) {
        std::string line = "bitmap packet " + std::to_string(packet->number) + ", " +
                           std::to_string(packet->data.size()) + " bytes";
        for (const std::int16_t value : acks) {
            line += ", acknowledged " + std::to_string(value);
        }
        log(line);
    }
    send_bitmap_acks(acks);
    if (was_active && !backdrop_.active()) {
        log("backdrop " + backdrop_.outcome());
    }
}

void Engine::run_backdrop_timer() {
    const auto due = backdrop_.next_due_ms();
    // Nothing is done before the due time. When it comes, the timer may ask for acknowledgements,
    // end the transfer, or both, and only an ended one has its outcome logged.
    if (due && now_ms() >= *due) {
        send_bitmap_acks(backdrop_.on_timer(now_ms()));
        if (!backdrop_.active()) {
            log("backdrop " + backdrop_.outcome());
        }
    }
}

std::optional<BackdropImage> Engine::backdrop() const {
    std::lock_guard lock(mutex_);
    return backdrop_.last();
}

BackdropStatus Engine::backdrop_status() const {
    std::lock_guard lock(mutex_);
    return {backdrop_.active(), backdrop_.outcome(), backdrop_.packets_lost(),
            backdrop_.resend_requests()};
}

bool Engine::save_backdrop(const std::string& path, std::string* error) const {
    // Held while the PNG is written, so the picture cannot be replaced halfway; the engine's
    // thread waits meanwhile. error must point to a string.
    std::lock_guard lock(mutex_);
    if (!backdrop_.last()) {
        *error = "no backdrop has arrived";
        return false;
    }
    return write_backdrop_png(*backdrop_.last(), path, error);
}

void Engine::set_backdrop_loss_percent(unsigned percent) {
    std::lock_guard lock(mutex_);
    // As with the other loss settings, more than 100 counts as 100.
    backdrop_.set_loss_percent(std::min(percent, 100u));
}

}  // namespace ocutrax_sim
