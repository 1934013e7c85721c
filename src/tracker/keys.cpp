/*
 * Keeps the tracker's key and button events in a ring of 16, next to a word of held buttons and
 * the last press, and sends key/button packets the other way. The receiver fills this state under
 * the link lock, and the reading calls take from it under the same lock. Functions here take the
 * guard while a caller already holds it (the receiver calls push, the flush calls the clear), so
 * the lock has to be one that nests.
 */
#include "tracker/keys.h"

#include <array>

#include "entry/never_destroyed.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/owners.h"
#include "link/packets.h"
#include "link/transport.h"
#include "link/wire.h"

namespace ocutrax::tracker {

namespace {

// Byte offsets shared by the builder and the receiver; the last field, two bytes at 30, ends
// exactly at the packet's 32.
constexpr size_t off_time = 20;
constexpr size_t off_code = 24;
constexpr size_t off_modifier = 26;
constexpr size_t off_state = 28;
constexpr size_t off_button = 29;
constexpr size_t off_extra = 30;
constexpr int capacity = 16;

struct Event {
    uint16_t code = 0;
    uint8_t modifier = 0;
    int8_t state = 0;
    uint16_t extra = 0;
    uint32_t time = 0;
};

struct KeyButtons {
    std::array<Event, capacity> events{};
    // Needed beside the two indexes, because read equals write both when the ring is empty and
    // when it is full.
    int count = 0;
    int read = 0;
    int write = 0;
    uint16_t button_states = 0;
    uint16_t last_button = 0;
    uint32_t last_button_time = 0;
    bool buttons_to_queue = true;
    // Outlives the event it came from, so that a read of an empty queue can repeat the previous
    // details.
    KeyButtonDetails last_read;
};

// Built on first use, so a call made during static initialisation still finds it constructed.
KeyButtons& kb() {
    static NeverDestroyed<KeyButtons> k;
    return *k;
}

bool link_is_open() {
    return link::link_state().link_open.load() != 0;
}

// Whether buttons are queued and the last details read are left alone, so both carry over a reset.
void clear_keybutton_state() {
    clear_keybutton_queue();
    reset_button_state();
}

// The key queue owns the tracker's key and button packets, and forgets them whenever the
// connection is reset.
[[maybe_unused]] const bool registered = link::register_owner(
    {.packet_type = link::packet::key_button,
     .receive = [](std::span<const uint8_t, 580> packet) { receive_keybutton(packet); },
     .steps = {.connection_cleared = clear_keybutton_state}});

void push(const Event& e) {
    OCUTRAX_LINK_GUARD();
    KeyButtons& k = kb();
    k.events[static_cast<size_t>(k.write)] = e;
    k.write = (k.write + 1) % capacity;
    // In a full ring the write has just replaced the oldest slot. With read and write both at 5,
    // the event lands in slot 5, both move to 6 and the count stays 16.
    if (k.count == capacity) {
        k.read = (k.read + 1) % capacity;  // the oldest event is lost, the new one kept
    } else {
        ++k.count;
    }
}

}  // namespace

void build_keybutton_packet(std::span<uint8_t, keybutton_packet_size> out, uint16_t code,
                            uint16_t modifier, int8_t state) {
    wire::Writer w(out);
    for (size_t i = 0; i < out.size(); ++i) {
        w.u8(i, 0);
    }
    w.u8(0, link::packet::key_button);
    w.u8(1, link::packet::library_marker);
    w.u8(off_state, static_cast<uint8_t>(state));
    // A button's number goes in its own byte and the code field stays 0: modifier 3 gives byte 29
    // = 3. A key leaves that byte 0, which is how the receiver tells the two apart.
    if (code == button_code) {
        w.u8(off_button, static_cast<uint8_t>(modifier & 0xFF));
    } else {
        w.u16(off_code, code);
        w.u16(off_modifier, modifier);
    }
}

int16_t send_keybutton(uint16_t code, uint16_t modifier, int8_t state) {
    link::LinkState& s = link::link_state();
    // Tested before the connection, so these modes answer 0 even with no tracker connected.
    if (s.dummy_mode.load() != 0 || link::effective_quiet_level() > 1) {
        return 0;
    }
    if (s.connection_state.load() == 0) {
        return OCUTRAX_NOT_CONNECTED;
    }
    std::array<uint8_t, keybutton_packet_size> packet{};
    build_keybutton_packet(packet, code, modifier, state);
    // The address is copied under the lock, so a change of connection cannot leave it half
    // updated.
    node_address destination;
    {
        OCUTRAX_LINK_GUARD();
        destination = s.tracker_address;
    }
    return link::link_send(destination, packet.data(), keybutton_packet_size);
}

int16_t flush_keybuttons(bool queue_buttons) {
    link::LinkState& s = link::link_state();
    if (s.dummy_mode.load() != 0) {
        return 0;
    }
    // The request goes out and the queue is cleared under the link lock, so the tracker's
    // report, and any press that follows it at once, is dispatched after the clear, never
    // between the send and the clear, where it would be thrown away.
    OCUTRAX_LINK_GUARD();
    int16_t result = OCUTRAX_NOT_CONNECTED;
    if (s.connection_state.load() != 0) {
        result = send_keybutton(flush_code, 0, 0);
    }
    // Done whatever the send gave, also without a connection. The held-button word is not touched
    // here: the tracker's flush report replaces it.
    kb().buttons_to_queue = queue_buttons;
    kb().last_button = 0;
    clear_keybutton_queue();
    return result;
}

void receive_keybutton(std::span<const uint8_t> packet) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    wire::Reader r(packet);
    uint32_t t = r.u32(off_time);
    uint16_t code = r.u16(off_code);
    uint16_t modifier = r.u16(off_modifier);
    auto state = static_cast<int8_t>(r.u8(off_state));
    uint8_t button = r.u8(off_button);
    uint16_t extra = r.u16(off_extra);
    // One test after the last read covers all the fields, before any state changes.
    if (r.overrun()) {
        return;  // a short packet carries no event
    }
    OCUTRAX_LINK_GUARD();
    KeyButtons& k = kb();
    if (code == flush_code) {
        clear_keybutton_queue();
        // The report's low byte replaces the whole word: 0x05 means buttons 1 and 3 are down and
        // all others up.
        k.button_states = modifier & 0xFF;
        return;
    }
    // A button number decides the kind of event, whatever the code field holds.
    if (button != 0) {
        // Button n has bit n - 1, so button 3 is 0x0004. Numbers from 16 up leave the word alone
        // but can still be queued.
        if (button < 16) {
            auto bit = static_cast<uint16_t>(1u << (button - 1));
            if (state == state_pressed) {
                k.button_states |= bit;
                k.last_button = button;
                k.last_button_time = t;
            } else if (state == state_released) {
                k.button_states &= static_cast<uint16_t>(~bit);
            }
        }
        // Only the queue depends on this setting; the word and the last press are already up to
        // date.
        if (k.buttons_to_queue) {
            push(Event{button_code, button, state, 0, t});
        }
        return;
    }
    push(Event{code, static_cast<uint8_t>(modifier & 0xFF), state, extra, t});
}

// The slots keep their old contents; a count of 0 is what makes them unreadable.
void clear_keybutton_queue() {
    OCUTRAX_LINK_GUARD();
    kb().count = 0;
    kb().read = 0;
    kb().write = 0;
}

void reset_button_state() {
    OCUTRAX_LINK_GUARD();
    kb().button_states = 0;
    kb().last_button = 0;
}

uint16_t read_keybutton(KeyButtonDetails& details) {
    if (!link_is_open()) {
        return 0;
    }
    OCUTRAX_LINK_GUARD();
    KeyButtons& k = kb();
    uint16_t code = 0;
    if (k.count > 0) {
        const Event& e = k.events[static_cast<size_t>(k.read)];
        k.last_read = KeyButtonDetails{e.modifier, e.state, e.extra, e.time};
        code = e.code;
        k.read = (k.read + 1) % capacity;
        --k.count;
    }
    details = k.last_read;
    return code;
}

uint16_t read_keybutton(uint16_t* modifier, int16_t* state, uint16_t* extra, uint32_t* time) {
    // Tested here as well, since the zeros in a fresh d would otherwise be written to the outputs.
    if (!link_is_open()) {
        return 0;
    }
    KeyButtonDetails d;
    const uint16_t code = read_keybutton(d);
    if (modifier != nullptr) {
        *modifier = d.modifier;
    }
    if (state != nullptr) {
        *state = d.state;
    }
    if (extra != nullptr) {
        *extra = d.extra;
    }
    if (time != nullptr) {
        *time = d.time;
    }
    return code;
}

uint16_t button_states() {
    if (!link_is_open()) {
        return 0;
    }
    OCUTRAX_LINK_GUARD();
    return kb().button_states;
}

uint16_t last_button_press(uint32_t* time) {
    if (!link_is_open()) {
        return 0;
    }
    OCUTRAX_LINK_GUARD();
    KeyButtons& k = kb();
    uint16_t b = k.last_button;
    // The time is written only with a press to report, so the caller's value stays when the answer
    // is 0.
    if (b != 0 && time) {
        *time = k.last_button_time;
    }
    k.last_button = 0;
    return b;
}

}  // namespace ocutrax::tracker
