// Key and button events between the display computer and the tracker: the 32-byte key/button
// packet, the receiver of the tracker's key, button and flush packets, the 16-event queue that
// keeps the newest events, the button state word and the last button press.
//
// Threading rule: the queue, the button state and the last-read fields are changed only under
// the link lock (the receiver runs on the receive thread with it held).
#pragma once

#include <cstdint>
#include <span>

namespace ocutrax::tracker {

constexpr uint16_t button_code = 0xFF00;
constexpr uint16_t flush_code = 0xFFF0;
constexpr uint16_t keybutton_packet_size = 32;
constexpr int8_t state_pressed = 10;
constexpr int8_t state_released = -1;
constexpr int8_t state_repeated = 1;

// Builds the library's packet (pure: bytes into the buffer of 32).
void build_keybutton_packet(std::span<uint8_t, keybutton_packet_size> out, uint16_t code,
                            uint16_t modifier, int8_t state);

int16_t send_keybutton(uint16_t code, uint16_t modifier, int8_t state);
int16_t flush_keybuttons(bool queue_buttons);

// The dispatcher's hand-off of a key/button packet from the connected tracker (the receive
// thread, with the link lock held).
void receive_keybutton(std::span<const uint8_t> packet);
// Empties the queue (at each open, connect and close).
void clear_keybutton_queue();
// Clears the held buttons and the last press (at each open, connect and close).
void reset_button_state();

struct KeyButtonDetails {
    uint16_t modifier = 0;
    int16_t state = 0;
    uint16_t extra = 0;
    uint32_t time = 0;
};
// The reading calls answer 0 (and write nothing) with the link system closed.
// Takes the oldest event: its code (0 when the queue is empty, the details then those of the
// previous event).
uint16_t read_keybutton(KeyButtonDetails& details);
// The same, the details written to the outputs given.
uint16_t read_keybutton(uint16_t* modifier, int16_t* state, uint16_t* extra, uint32_t* time);
uint16_t button_states();
// The last button pressed and not yet reported (0 if none), then forgotten.
uint16_t last_button_press(uint32_t* time);

}  // namespace ocutrax::tracker
