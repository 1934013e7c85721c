// The headless backend: nobody looks at the screen, so presenting and input do nothing; the
// screen and every window live in memory, where tests read them back. Nobody could answer a
// notice either: it is acknowledged at once, and the platform's record of it is all that stays.
#include "platform/core/backend.h"

namespace ocutrax::platform {

namespace {
bool available() {
    return true;
}
bool open(int32_t, int32_t) {
    return true;
}
void close() {}
void present(const Surface&) {}
void pump_input() {}
int32_t show_notice(const char*, const char*, uint32_t) {
    return 1;  // OK
}
void alert_sound(uint32_t) {}
}  // namespace

const DisplayBackend& headless_backend() {
    static const DisplayBackend backend{"headless", available, open, close,       present,
                                        pump_input, false,     true, show_notice, alert_sound};
    return backend;
}

}  // namespace ocutrax::platform
