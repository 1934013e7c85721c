// Keys and buttons: key packets from the display computer (which drive the tracker's menus) and
// key-queue flushes, keys typed at the tracker's own keyboard, the response buttons wired to the
// tracker, and its input port.
#pragma once

#include <cstdint>

#include "feature.h"

namespace ocutrax_sim {

class Keys : public Feature {
  public:
    explicit Keys(Tracker& tracker) : tracker_(tracker) {}

    void routes(Routes& routes) override;

    // A key at the tracker's own keyboard: it drives the menus like a forwarded key and goes to
    // the connected display computer as a key packet.
    bool operator_key(std::uint16_t code);  // true when the tracker acted on it
    void button(std::uint8_t number, bool pressed);
    // The input port; a change during a recording is an input event.
    void set_input(std::uint16_t value);

  private:
    void key_packet(std::span<const std::uint8_t> bytes, const sockaddr_in& from);

    Tracker& tracker_;
};

}  // namespace ocutrax_sim
