// The owners above the link: the subsystems that own the packets of one type from the connected
// tracker (key and button events, data, camera images, file blocks) and state that the
// connection calls reset. The link never names them. Each registers itself from its own module,
// with one call made while the library loads:
//
//   [[maybe_unused]] const bool registered = link::register_owner(
//       {.packet_type = link::packet::key_button,
//        .receive = receive_keybutton,
//        .steps = {.connection_cleared = clear_keybutton_state}});
//
// and the dispatcher and the connection calls go through what was registered.
#pragma once

#include <cstdint>
#include <span>

namespace ocutrax::link {

using PacketHandler = void (*)(std::span<const uint8_t, 580> packet);

// What an owner does when the connection calls reset its state; any step may be left out.
struct ResetSteps {
    // open_ocutrax_system, after the link's own steps. started: this call started the link (the
    // data status record was just cleared, buffer_size is the data queue's size, 0 for none);
    // not started: the link was open already and only the connection was reset.
    void (*link_opened)(uint16_t buffer_size, bool started) = nullptr;
    // Every open and connect call, and ocutrax_close before it sends the disconnect: the owner
    // ends any exchange it has with the tracker (it may still send to it).
    void (*connection_ending)() = nullptr;
    // Every open and connect call (after connection_ending), and ocutrax_close after the
    // disconnect: the owner forgets what the tracker sent it.
    void (*connection_cleared)() = nullptr;
    // close_ocutrax_system, before the link stops: the owner releases what link_opened set up.
    void (*link_closing)() = nullptr;
};

struct Owner {
    // The packet type it receives from the connected tracker (0: none). The link keeps the
    // types it handles itself (replies, connection control, node data).
    uint8_t packet_type = 0;
    PacketHandler receive = nullptr;
    ResetSteps steps{};
};

// False (and nothing registered) for a type the link handles itself or another owner has, or
// when the owner table is full.
bool register_owner(const Owner& owner);

// The handler of a packet type, or null. Called by the dispatcher with the link lock held.
PacketHandler packet_handler(uint8_t type);

// Replies stay the link's (it matches them to the outstanding command, read and time requests),
// but an owner above may watch one reply subtype as well: the dispatcher hands it every reply of
// that subtype after the link's own handling, on the receive thread with the link lock held
// (the clock alignment takes the answers to its own time requests so). False for a subtype
// already watched or a full table.
bool watch_replies(uint16_t reply_subtype, PacketHandler watcher);
// The watcher of a reply subtype, or null. Called by the dispatcher with the link lock held.
PacketHandler reply_watcher(uint16_t reply_subtype);

// Runs one step of every owner that has it, in the order of registration, without the link lock
// (a step takes it itself where it needs it).
void run_reset_steps(void (*ResetSteps::*step)());
void run_link_opened_steps(uint16_t buffer_size, bool started);

}  // namespace ocutrax::link
