// Messages: lines of text sent to the tracker (or any node) without an answer, and the text of
// the tracker's last command reply.
#include "tracker/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "entry/c_boundary.h"
#include "link/frame.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"
#include "link/packets.h"
#include "ocutrax/ocutrax.h"

namespace ocutrax::tracker {

namespace {

// eyemsg_printf formats into a buffer of this size.
constexpr size_t message_format_buffer = 200;

const link::Frame message_frame = link::Frame{}.dummy(0).quiet(link::quiet_blocks_messages);

int16_t message_to(const node_address& node, const char* text) {
    if (const auto r = link::check_frame(message_frame)) {
        return *r;
    }
    if (text == nullptr) {
        return 0;
    }
    if (std::strlen(text) > OCUTRAX_MAX_TEXT) {
        return OCUTRAX_TEXT_TOO_LONG;
    }
    return link::send_message(text, node);
}

int16_t send_message(const char* text) {
    if (link::link_state().dummy_mode.load() != 0) {
        return 0;
    }
    // Without a connection a message still goes out, to the tracker's fixed default address, so
    // that a tracker listening there can log it.
    node_address destination;
    {
        OCUTRAX_LINK_GUARD();
        destination = link::link_state().connection_state.load() != 0
                          ? link::link_state().tracker_address
                          : link::default_tracker_address();
    }
    return message_to(destination, text);
}

int16_t node_send_message(const node_address* node, const char* text) {
    if (const auto r = link::check_frame(link::Frame{}.dummy(0).closed(OCUTRAX_NOT_CONNECTED))) {
        return *r;
    }
    if (node == nullptr) {
        return OCUTRAX_BAD_ARGUMENT;
    }
    return message_to(*node, text);
}

}  // namespace

int16_t last_message(char* buffer) {
    if (const auto r = link::check_frame(link::Frame{}.dummy(0).closed(0))) {
        return *r;
    }
    if (buffer == nullptr) {
        return OCUTRAX_TEXT_TOO_LONG;
    }
    OCUTRAX_LINK_GUARD();
    const char* text = link::link_state().last_message;
    const size_t n = strnlen(text, link::reply_text_limit);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<int16_t>(n);
}

}  // namespace ocutrax::tracker

extern "C" {

using ocutrax::guarded;

OCUTRAX_API int16_t ocutrax_send_message(const char* text) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED,
                            [&] { return ocutrax::tracker::send_message(text); });
}

OCUTRAX_API int16_t eyemsg_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int16_t result = guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] {
        if (format == nullptr) {
            return ocutrax::tracker::send_message(nullptr);
        }
        char buffer[ocutrax::tracker::message_format_buffer];
        const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        if (n < 0) {
            return int16_t{OCUTRAX_BAD_ARGUMENT};
        }
        if (static_cast<size_t>(n) >= sizeof buffer) {
            // The message does not fit the buffer: it is refused whole rather than sent cut
            // (dummy and quiet mode still answer 0, as for any message).
            if (const auto r = ocutrax::link::check_frame(ocutrax::tracker::message_frame)) {
                return *r;
            }
            return int16_t{OCUTRAX_TEXT_TOO_LONG};
        }
        return ocutrax::tracker::send_message(buffer);
    });
    va_end(args);
    return result;
}

OCUTRAX_API int16_t ocutrax_node_send_message(const node_address* node, const char* text) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED,
                            [&] { return ocutrax::tracker::node_send_message(node, text); });
}

OCUTRAX_API int16_t ocutrax_last_message(char* buffer) {
    return guarded<int16_t>(0, [&] { return ocutrax::tracker::last_message(buffer); });
}

}  // extern "C"
