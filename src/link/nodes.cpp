/*
 * Implements the calls that find and name nodes and exchange node data with them. A poll empties
 * the table in the data status record and sends the request; callers then read the count with
 * poll_responses and fetch entries through get_node. Received node data waits in a single slot of
 * the link state, which node_receive empties. Record and slot are touched under the link lock,
 * while the link-open test comes before it.
 */
#include "link/nodes.h"

#include <cstring>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/packets.h"

namespace ocutrax::link {

namespace {

// The poll table's reset and the poll go together under the lock, so that no answer to this
// poll is counted before the reset or lost to it.
int16_t poll(uint16_t kind, uint8_t subtype) {
    if (link_state().link_open.load() == 0) {
        return OCUTRAX_LINK_NOT_OPEN;
    }
    OCUTRAX_LINK_GUARD();
    data_status_record& record = data_status();
    record.poll_kind = kind;
    // Earlier entries are not cleared: answers overwrite them from the first.
    record.poll_count = 0;
    const node_address destination =
        kind == 0 ? record.tracker_broadcast_address : record.remote_broadcast_address;
    return send_control(subtype, destination);
}

// Passing the full capacity is fine even for a shorter literal such as "rem broadcast", because
// copy_name stops at the NUL.
void fill_info(node_info* out, const node_address& address, const char* name) {
    out->address = address;
    copy_name(out->name, name, name_capacity);
}

}  // namespace

int16_t poll_trackers() {
    return poll(0, packet::control_poll_trackers);
}

int16_t poll_remotes() {
    return poll(1, packet::control_poll_remotes);
}

int16_t poll_responses() {
    if (link_state().link_open.load() == 0) {
        return 0;
    }
    OCUTRAX_LINK_GUARD();
    return static_cast<int16_t>(data_status().poll_count);
}

int16_t get_node(int16_t index, node_info* out) {
    if (link_state().link_open.load() == 0) {
        return 0;
    }
    OCUTRAX_LINK_GUARD();
    const data_status_record& record = data_status();
    // Filled locally first, so a refused index leaves the caller's record untouched.
    node_info info{};
    if (index == 0) {
        fill_info(&info, record.self_address, record.self_name);
    } else if (index == -1) {
        fill_info(&info, record.tracker_broadcast_address, "eye broadcast");
    } else if (index == -2) {
        fill_info(&info, record.remote_broadcast_address, "rem broadcast");
    } else if (index >= 1 && index <= record.poll_count && index <= 4) {
        // Index 1 is the table's first entry. The bound of 4 holds even if poll_count is larger.
        info = record.poll_table[index - 1];
    } else {
        return -1;
    }
    if (out != nullptr) {
        *out = info;
    }
    return 0;
}

void set_name(const char* name) {
    OCUTRAX_LINK_GUARD();
    // strlen must not see a null pointer; copy_name turns null into the empty name.
    copy_name(data_status().self_name, name, name != nullptr ? std::strlen(name) : 0);
}

int16_t tracker_version(char* text) {
    OCUTRAX_LINK_GUARD();
    const LinkState& s = link_state();
    if (text != nullptr) {
        // Copies the whole field, so the caller's buffer needs room for 40 bytes however short the
        // text is.
        std::memcpy(text, s.tracker_version_text, sizeof s.tracker_version_text);
    }
    return s.tracker_version.load();
}

int16_t node_send(const node_address& node, const uint8_t* data, uint16_t length) {
    // A node packet carries 1 to 420 bytes; anything else is refused.
    if (data == nullptr || length == 0 || length > OCUTRAX_MAX_NODE_DATA) {
        return OCUTRAX_BAD_ARGUMENT;
    }
    if (link_state().link_open.load() == 0) {
        return OCUTRAX_LINK_NOT_OPEN;
    }
    return send_node_data(node, data, length);
}

int16_t node_receive(node_address* sender, void* data) {
    OCUTRAX_LINK_GUARD();
    LinkState& s = link_state();
    const uint16_t length = s.node_data_length;
    // Taking the length empties the slot, even when both output pointers are null; a second call
    // returns 0 unless another length has been stored meanwhile.
    s.node_data_length = 0;
    if (length == 0) {
        return 0;
    }
    if (sender != nullptr) {
        *sender = s.node_data_sender;
    }
    if (data != nullptr) {
        std::memcpy(data, s.node_data, length);
    }
    return static_cast<int16_t>(length);
}

}  // namespace ocutrax::link
