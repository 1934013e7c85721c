// Read and time requests, their answers, and the small requests other subsystems send.
#include "tracker/requests.h"

#include <cstring>

#include "link/frame.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"
#include "link/packets.h"
#include "ocutrax/ocutrax.h"

namespace ocutrax::tracker {

namespace {

// The playback flag of the header's status byte.
constexpr uint8_t playback_flag = 0x02;

}  // namespace

int16_t read_request(const char* text) {
    link::LinkState& s = link::link_state();
    // Cleared before the checks, so even a request that is refused discards the earlier answer's
    // status.
    s.read_status.store(OCUTRAX_NO_RESULT);
    // The test is whether check_frame gave an answer, not what it is: an answer of 0 also ends the
    // call.
    if (const auto r = link::check_frame(
            link::Frame{}.dummy(0).quiet(link::quiet_blocks_messages).needs_connection())) {
        return *r;
    }
    if (text == nullptr) {
        return 0;
    }
    if (std::strlen(text) > OCUTRAX_MAX_TEXT) {
        return OCUTRAX_TEXT_TOO_LONG;
    }
    // Held from the send until the number is stored. The receive thread needs this lock to deliver
    // the answer, so a quick reply cannot be handled before its number is known.
    OCUTRAX_LINK_GUARD();
    uint32_t number = 0;
    const int16_t sent =
        link::send_request(link::packet::request_read, 0, text, 0, s.tracker_address, &number);
    if (sent == 0) {
        s.read_number.store(number);
    }
    return sent;
}

int16_t read_reply(char* buffer) {
    if (const auto r =
            link::check_frame(link::Frame{}.dummy(OCUTRAX_NO_RESULT).closed(OCUTRAX_NO_RESULT))) {
        return *r;
    }
    if (buffer == nullptr) {
        return OCUTRAX_TEXT_TOO_LONG;
    }
    OCUTRAX_LINK_GUARD();
    const link::LinkState& s = link::link_state();
    const int16_t status = s.read_status.load();
    // Without an answer the buffer is left untouched. With one it needs room for reply_text_limit
    // bytes and the NUL. The status is not reset, so the same reply can be read again.
    if (status != OCUTRAX_NO_RESULT) {
        const size_t n = strnlen(s.read_reply, link::reply_text_limit);
        std::memcpy(buffer, s.read_reply, n);
        buffer[n] = '\0';
    }
    return status;
}

int16_t request_time(const node_address* node) {
    if (const auto r = link::check_frame(link::Frame{}
                                             .dummy(0)
                                             .quiet(link::quiet_blocks_messages)
                                             .closed(OCUTRAX_NOT_CONNECTED))) {
        return *r;
    }
    link::LinkState& s = link::link_state();
    OCUTRAX_LINK_GUARD();
    // A node given by the caller comes first, then the connected tracker, then the default
    // address, so a time request can go out without a connection.
    const node_address destination = node != nullptr ? *node
                                     : s.connection_state.load() != 0
                                         ? s.tracker_address
                                         : link::default_tracker_address();
    uint32_t number = 0;
    const int16_t sent =
        link::send_request(link::packet::request_time, 0, nullptr, 0, destination, &number);
    if (sent == 0) {
        s.time_number.store(number);
        // Zeroed under the same lock as the send; after releasing it, this store could wipe out an
        // answer that had already arrived. If the send fails, the earlier number and time both
        // stay.
        s.time_value.store(0);
    }
    return sent;
}

// 0 stands for dummy mode, a closed link and an answer not yet received alike. Reading does not
// use the value up.
uint32_t read_time() {
    if (link::check_frame(link::Frame{}.dummy(0).closed(0))) {
        return 0;
    }
    return link::link_state().time_value.load();
}

namespace {

// The common checks of the requests other subsystems send, then the send to the tracker. Nobody
// records their numbers, so they go out without the link lock.
int16_t tracker_request(uint8_t subtype, uint32_t argument, uint16_t textless_length) {
    if (const auto r =
            link::check_frame(link::Frame{}.dummy(0).quiet(link::quiet_blocks_commands))) {
        return *r;
    }
    link::LinkState& s = link::link_state();
    // Broadcast mode counts as success with nothing sent, and is tested before the connection, so
    // it gives 0 even when there is none.
    if (s.broadcast_mode.load() != 0) {
        return 0;
    }
    if (s.connection_state.load() == 0) {
        return OCUTRAX_NOT_CONNECTED;
    }
    node_address tracker;
    {
        OCUTRAX_LINK_GUARD();
        tracker = s.tracker_address;
    }
    return link::send_request(subtype, argument, nullptr, textless_length, tracker);
}

}  // namespace

// The length value travels in the place of a text's length, with no text behind it.
int16_t send_image_acknowledgement(uint16_t length_value) {
    return tracker_request(link::packet::request_image_ack, 0, length_value);
}

int16_t send_file_block_request(uint32_t argument) {
    return tracker_request(link::packet::request_file_block, argument, 0);
}

int16_t send_playback_request() {
    uint8_t flags = 0;
    {
        OCUTRAX_LINK_GUARD();
        flags = link::data_status().status_flags;
    }
    // Outside playback there is nothing to ask for: the answer is 0 before any connection check.
    // The flags were copied under the lock, which is released again before the send.
    if ((flags & playback_flag) == 0) {
        return 0;
    }
    return tracker_request(link::packet::request_playback_data, 0, 0);
}

}  // namespace ocutrax::tracker
