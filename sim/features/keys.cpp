/*
 * Brings keys from the connected display computer and from the tracker's own keyboard together in
 * tracker_.key(), and passes button and input port changes on to the tracker. Forwarded packets
 * have to get through the checks in key_packet first. The button and input calls bring the samples
 * up to date before they change anything.
 */
#include "features/keys.h"

#include "tracker.h"
#include "tracker_rules.h"

namespace ocutrax_sim {

std::unique_ptr<Feature> make_keys(Tracker& tracker) {
    return std::make_unique<Keys>(tracker);
}

void Keys::routes(Routes& routes) {
    routes.packet(packet_type::keybutton,
                  [this](std::span<const std::uint8_t> bytes, const sockaddr_in& from) {
                      key_packet(bytes, from);
                  });
}

void Keys::key_packet(std::span<const std::uint8_t> bytes, const sockaddr_in& from) {
    const auto parsed = parse_key(bytes);
    if (!parsed.packet) {
        tracker_.log("ignored: " + parsed.problem);
        return;
    }
    const KeyIn& key = *parsed.packet;
    if (!tracker_.outbox.followers.is_peer(from)) {
        tracker_.log("ignored: key from a display computer that is not connected");
        return;
    }
    // Answered ahead of the button test below, so a flush gets its report whatever its button and
    // state fields hold.
    if (key.code == keys::flush) {
        // The answering flush report carries the button state in its modifier's low byte.
        tracker_.outbox.send(
            from,
            build_key(keys::flush, static_cast<std::uint16_t>(tracker_.buttons & 0xFF), 0, 0,
                      tracker_.clock.time_ms()),
            Numbering::own, Timing::now);
        return;
    }
    if (key.button != 0 || key.code == 0) {
        tracker_.log("ignored: button events go from the tracker to the display computer");
        return;
    }
    // A held key acts again at each repeat; a packet in another state, such as a release, ends
    // here without effect.
    if (key.state == key_pressed || key.state == key_repeated) {
        tracker_.note(LogKind::event,
                      "key " + std::to_string(key.code) + " from the display computer");
        tracker_.key(key.code);
    }
}

bool Keys::operator_key(std::uint16_t code) {
    tracker_.note(LogKind::event, "key " + std::to_string(code) + " at the tracker");
    // With no display computer connected the key still drives the tracker.
    if (const auto& peer = tracker_.outbox.followers.peer) {
        tracker_.outbox.send(*peer, build_key(code, 0, key_pressed, 0, tracker_.clock.time_ms()),
                             Numbering::own, Timing::now);
    }
    return tracker_.key(code);
}

void Keys::button(std::uint8_t number, bool pressed) {
    // The samples due so far carry the button state before the change.
    tracker_.catch_up();
    tracker_.note(LogKind::event,
                  "button " + std::to_string(number) + (pressed ? " pressed" : " released"));
    tracker_.change_button(number, pressed, tracker_.clock.time_ms());
}

void Keys::set_input(std::uint16_t value) {
    tracker_.catch_up();
    // Writing the value already held is no change, so no event is announced for it.
    if (value == tracker_.input) {
        return;
    }
    tracker_.input = value;
    TrackerEvent event;
    event.kind = TrackerEvent::Kind::input;
    event.time_ms = tracker_.clock.time_ms();
    event.value = value;
    tracker_.announce(event);
}

}  // namespace ocutrax_sim
