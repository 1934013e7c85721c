#include "tracker/messages.h"

#include <cstdio>
#include <cstring>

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

// Messages need the link system open (they go out without a connection, to the default tracker
// address when there is none).
const link::Frame message_frame =
    link::Frame{}.dummy(0).quiet(link::quiet_blocks_messages).closed(OCUTRAX_NOT_CONNECTED);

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

}  // namespace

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

int16_t message_vprintf(const char* format, va_list args) {
    if (format == nullptr) {
        return send_message(nullptr);  // a missing text, refused as for any message
    }
    char buffer[message_format_buffer];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) {
        return OCUTRAX_BAD_ARGUMENT;
    }
    if (static_cast<size_t>(n) >= sizeof buffer) {
        // The message does not fit the buffer: it is refused whole rather than sent cut (dummy
        // and quiet mode and a closed link still answer as for any message).
        if (const auto r = link::check_frame(message_frame)) {
            return *r;
        }
        return OCUTRAX_TEXT_TOO_LONG;
    }
    return send_message(buffer);
}

int16_t node_send_message(const node_address& node, const char* text) {
    return message_to(node, text);
}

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
