// The headless backend: nobody looks at the screen, so presenting and input do nothing; the
// screen and every window live in memory, where tests read them back.
#include "platform/backend.h"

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
}  // namespace

const DisplayBackend& headless_backend() {
    static const DisplayBackend backend{"headless", available,  open,  close,
                                        present,    pump_input, false, true};
    return backend;
}

}  // namespace ocutrax::platform
