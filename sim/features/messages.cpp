/*
 * Stamps each readable message packet with the tracker's clock, whoever sent it, then announces it
 * as an event, logs it and keeps it in the ring.
 */
#include "features/messages.h"

#include "tracker.h"

namespace ocutrax_sim {

std::unique_ptr<Feature> make_messages(Tracker& tracker) {
    return std::make_unique<Messages>(tracker);
}

void Messages::routes(Routes& routes) {
    routes.packet(packet_type::message,
                  [this](std::span<const std::uint8_t> bytes, const sockaddr_in&) {
                      const auto parsed = parse_message(bytes);
                      if (!parsed.packet) {
                          tracker_.log("ignored: " + parsed.problem);
                          return;
                      }
                      // The samples due so far go first, so that a recording's stream stays in time
                      // order.
                      tracker_.catch_up();
                      TrackerEvent event;
                      event.kind = TrackerEvent::Kind::message;
                      event.time_ms = tracker_.clock.time_ms();
                      event.text = parsed.packet->text;
                      tracker_.announce(event);
                      tracker_.note(LogKind::message, event.text);
                      // The text is moved out only here, after the announcement and the log have
                      // read it.
                      messages_.push({event.time_ms, std::move(event.text)});
                      ++count_;
                  });
    // Counts every message since the start, so it can exceed the number that received() returns.
    routes.variable("messages", [this] { return std::to_string(count_); });
}

}  // namespace ocutrax_sim
