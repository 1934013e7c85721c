/*
 * Answers the bitmap transfer commands and feeds the connected display computer's bitmap packets
 * to receiver_, which decides what to acknowledge and when. The steps that may end a transfer (the
 * stop command, a packet, the timer) read receiver_.active() first, act, and hand the old value to
 * log_outcome, which reacts to the change from active to idle. Acknowledgements leave through
 * send_acks, except the first ones, which travel with the command's answer. A picture that has
 * arrived is copied into picture_ for the operator's page, while save writes the receiver's own
 * image.
 */
#include "features/backdrop.h"

#include <algorithm>

#include "tracker.h"

namespace ocutrax_sim {

namespace {

// Returns an empty string when the arguments are good and the usage text otherwise. read_numbers
// has to come first, since the range checks index what it filled in. X and Y are not limited here,
// but a width or height of 0 is refused.
std::string read_announcement(Scanner& in, Command& c) {
    if (!read_numbers(in, 5, false, &c.numbers) || !in.at_end() || !in_range(c.numbers[0], 0, 1) ||
        !in_range(c.numbers[3], 1, 32767) || !in_range(c.numbers[4], 1, 32767)) {
        return "grey x y width height";
    }
    return {};
}

// A negative value asks for packets again. The cast keeps its 16 bits, so -3 travels in value_a as
// 65533.
std::vector<std::uint8_t> acknowledgement(std::int16_t value) {
    ReplyOut ack;
    ack.subtype = bitmap_ack_subtype;
    ack.value_a = static_cast<std::uint16_t>(value);
    return build_reply(ack);
}

}  // namespace

std::unique_ptr<Feature> make_backdrop(Tracker& tracker) {
    return std::make_unique<Backdrop>(tracker);
}

Backdrop::Backdrop(Tracker& tracker) : tracker_(tracker), receiver_(tracker.options.backdrop) {}

void Backdrop::routes(Routes& routes) {
    routes.command({"start_bitmap_transfer", "G X Y W H",
                    "a backdrop (grey 0|1) at X Y of the display, W x H pixels; answered "
                    "\"W H T F L 0\" (see BACKDROPS)",
                    read_announcement},
                   [this](const Command& c) { return start(c); });
    routes.command({"stop_bitmap_transfer", "", "end a bitmap transfer", form::none},
                   [this](const Command&) {
                       // Read before stop(), because log_outcome can tell a transfer that just
                       // ended from an idle receiver by the earlier state alone. With no transfer
                       // running the command still succeeds and logs nothing.
                       const bool was_active = receiver_.active();
                       receiver_.stop();
                       log_outcome(was_active);
                       return CommandResult{};
                   });
    routes.packet(packet_type::image,
                  [this](std::span<const std::uint8_t> bytes, const sockaddr_in& from) {
                      bitmap_packet(bytes, from);
                  });
}

std::string_view Backdrop::manual() const {
    return R"(BACKDROPS
  start_bitmap_transfer G X Y W H announces a backdrop: a picture of W x H display pixels (grey
  when G is 1) for the operator's screen, placed at X Y of the display. The operator's screen
  (640 x 480) shows the display (display_coords) scaled to fit, so the answer (the command's
  reply text) is "W' H' T F L 0": the region at that scale (at most 1200 pixels a side), the
  rows of it above and below the display (left out), and the levels per channel, 5 in colour
  (125 colours) and 32 in grey. Credits follow in acknowledgements (reply subtype 50, value A):
  16 at once, then one for each bitmap packet (type 6) that arrives, never reaching past the
  last data packet until every byte is in (the display computer ends the transfer with an
  empty packet and waits for nothing after it). When one is missing it asks for the packets
  again from the first missing one (value -N) and sends nothing else until that packet comes,
  since the display computer adds up what it has not read; it asks again once the display
  computer is shown to be past the packet, gives a credit after 20 ms (50 ms without a
  request out) without packets, and gives up after 2 s. When every byte of the code has
  arrived it reads the picture back (levels to colours) and keeps it; stop_bitmap_transfer
  ends a transfer without one. --backdrop-loss-percent loses bitmap packets on their way in.
)";
}

CommandResult Backdrop::start(const Command& c) {
    const BackdropAnnouncement a{c.numbers[0] != 0, c.numbers[1], c.numbers[2], c.numbers[3],
                                 c.numbers[4]};
    std::vector<std::int16_t> acks;
    // announce() both makes the answer's text and fills acks, so it must run before the loop
    // below.
    CommandResult result{
        command_ok, receiver_.announce(a, tracker_.setup.display, tracker_.clock.now_ms(), &acks)};
    // The first credits follow the answer, which the display computer reads first.
    for (const std::int16_t value : acks) {
        result.then_send.push_back(acknowledgement(value));
    }
    return result;
}

// Keeps the order of the values. With no display computer connected they are dropped, not saved
// for a later one.
void Backdrop::send_acks(const std::vector<std::int16_t>& acks) {
    const auto& peer = tracker_.outbox.followers.peer;
    if (!peer) {
        return;
    }
    for (const std::int16_t value : acks) {
        tracker_.outbox.send(*peer, acknowledgement(value), Numbering::own, Timing::now);
    }
}

// Callers pass the state from before their step. In the middle of a transfer the receiver is
// active before and after, so nothing is logged or copied.
void Backdrop::log_outcome(bool was_active) {
    if (was_active && !receiver_.active()) {
        tracker_.log("backdrop " + receiver_.outcome());
        const std::optional<BackdropImage>& image = receiver_.last();
        // The new Picture is complete before it replaces the old one, so picture_.version + 1
        // still reads the old number and the version rises by one with each copy.
        if (image) {
            // The page's copy is made once a transfer ends, never per view.
            picture_ = Picture{static_cast<std::uint32_t>(image->width),
                               static_cast<std::uint32_t>(image->height),
                               3,
                               image->x,
                               image->y,
                               picture_.version + 1,
                               std::make_shared<const std::vector<std::uint8_t>>(image->rgb)};
        }
    }
}

void Backdrop::show(OperatorView& view) const {
    // Until a first picture has been copied the pixels are null, and the view gets no backdrop
    // entry.
    if (picture_.pixels != nullptr) {
        view.pictures["backdrop"] = picture_;
    }
}

void Backdrop::bitmap_packet(std::span<const std::uint8_t> bytes, const sockaddr_in& from) {
    // The sender is checked before the bytes are parsed, so a packet from another address leaves
    // the transfer as it was.
    if (!tracker_.outbox.followers.is_peer(from)) {
        tracker_.log("ignored: bitmap packet from a display computer that is not connected");
        return;
    }
    const auto packet = parse_bitmap_packet(bytes);
    if (!packet) {
        tracker_.log("ignored: malformed bitmap packet");
        return;
    }
    // Taken before receive(), since this packet may be the one that completes the picture.
    const bool was_active = receiver_.active();
    const std::vector<std::int16_t> acks = receiver_.receive(*packet, tracker_.clock.now_ms());
    // The line is put together for the log alone, so the string work is skipped when there is no
    // log.
    if (tracker_.options.log != nullptr) {
        std::string line = "bitmap packet " + std::to_string(packet->number) + ", " +
                           std::to_string(packet->data.size()) + " bytes";
        for (const std::int16_t value : acks) {
            line += ", acknowledged " + std::to_string(value);
        }
        tracker_.log(line);
    }
    send_acks(acks);
    log_outcome(was_active);
}

// The receiver counts in milliseconds and the caller in microseconds: due at 20 ms becomes 20000.
// No value means that no timer is running.
std::optional<std::uint64_t> Backdrop::next_due_us() const {
    const auto due = receiver_.next_due_ms();
    return due ? std::optional<std::uint64_t>(*due * 1000) : std::nullopt;
}

void Backdrop::run_due() {
    const auto due = receiver_.next_due_ms();
    const std::uint64_t now = tracker_.clock.now_ms();
    // The due time is asked for again, so a call that comes early does nothing.
    if (due && now >= *due) {
        const bool was_active = receiver_.active();
        send_acks(receiver_.on_timer(now));
        log_outcome(was_active);
    }
}

// Nothing is logged here and picture_ is left alone, so the operator's page goes on showing the
// last backdrop.
void Backdrop::disconnected() {
    receiver_.stop();
}

BackdropStatus Backdrop::status() const {
    return {receiver_.active(), receiver_.outcome(), receiver_.packets_lost(),
            receiver_.resend_requests()};
}

bool Backdrop::save(const std::string& path, std::string* error) const {
    // error must point to a string, as it is written without a null check.
    if (!receiver_.last()) {
        *error = "no backdrop has arrived";
        return false;
    }
    return write_backdrop_png(*receiver_.last(), path, error);
}

}  // namespace ocutrax_sim
