// The common frame of checks with which the exported link calls begin: dummy mode, the quiet
// level, the open link and the connection, always in that order, the first that applies ending
// the call with that call's own value.
#pragma once

#include <cstdint>
#include <optional>

namespace ocutrax::link {

// Quiet tolerances: the highest effective quiet level at which a call still goes ahead.
constexpr int quiet_blocks_commands = 0;  // commands and the requests of other subsystems
constexpr int quiet_blocks_messages = 1;  // messages, read and time requests, key events
constexpr int quiet_ignored = 0x7FFF;     // calls that send nothing

// Built by chaining the checks a call makes, e.g.
//   check_frame(Frame{}.dummy(0).quiet(quiet_blocks_commands).needs_connection())
class Frame {
  public:
    // Returned in dummy mode; without it dummy mode goes on to the other checks.
    constexpr Frame& dummy(int16_t value) {
        dummy_value = value;
        return *this;
    }
    // Above this quiet level the call returns 0 and sends nothing.
    constexpr Frame& quiet(int tolerance) {
        quiet_tolerance = tolerance;
        return *this;
    }
    // Returned with the link closed.
    constexpr Frame& closed(int16_t value) {
        closed_value = value;
        return *this;
    }
    // -100 when no tracker is connected.
    constexpr Frame& needs_connection() {
        connection_needed = true;
        return *this;
    }

    std::optional<int16_t> dummy_value;
    int quiet_tolerance = quiet_ignored;
    std::optional<int16_t> closed_value;
    bool connection_needed = false;
};

// The value that ends the call, or nothing when every check passes.
std::optional<int16_t> check_frame(const Frame& frame);

}  // namespace ocutrax::link
