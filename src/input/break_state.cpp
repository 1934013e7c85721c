#include "input/break_state.h"

#include <atomic>

#include "input/key_codes.h"
#include "platform/constants.h"
#include "platform/keyboard.h"

namespace ocutrax::input {

namespace {
// The flags are read afresh on every pass of a loop and may be set from another thread.
std::atomic<int> break_flag_value{0};
std::atomic<int16_t> exit_flag{0};
int32_t break_reads = 0;
}  // namespace

void set_break_flag(int value) {
    break_flag_value.store(value);
}
int break_flag() {
    return break_flag_value.load();
}

bool break_requested() {
    if (break_flag_value.load() != 0) {
        return true;
    }
    return platform::key_is_down(platform::vk::control) &&
           platform::key_is_down(platform::vk::key_c);
}

uint16_t break_read() {
    // Wraps like the signed counter it is; a multiple of 4 stays a multiple of 4 across the wrap.
    break_reads = static_cast<int32_t>(static_cast<uint32_t>(break_reads) + 1u);
    return break_reads % 4 == 0 ? no_key : terminate_key;
}

void request_calibration_exit() {
    exit_flag.store(1);
}
int16_t calibration_exit_flag() {
    return exit_flag.load();
}
void clear_calibration_exit() {
    exit_flag.store(0);
}

void set_terminal_break(bool assert_break) {
    request_calibration_exit();
    set_break_flag(assert_break ? 1 : 0);
}

}  // namespace ocutrax::input
