// Discovery of trackers and other display computers, this node's identity, the tracker's
// version, and small data packets between any two nodes.
#include <cstring>

#include "entry/c_boundary.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/packets.h"

namespace ocutrax::link {

namespace {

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

void fill_info(node_info* out, const node_address& address, const char* name) {
    out->address = address;
    copy_name(out->name, name, name_capacity);
}

int16_t get_node(int16_t index, node_info* out) {
    if (link_state().link_open.load() == 0) {
        return 0;
    }
    OCUTRAX_LINK_GUARD();
    const data_status_record& record = data_status();
    node_info info{};
    if (index == 0) {
        fill_info(&info, record.self_address, record.self_name);
    } else if (index == -1) {
        fill_info(&info, record.tracker_broadcast_address, "eye broadcast");
    } else if (index == -2) {
        fill_info(&info, record.remote_broadcast_address, "rem broadcast");
    } else if (index >= 1 && index <= record.poll_count && index <= 4) {
        info = record.poll_table[index - 1];
    } else {
        return -1;
    }
    if (out != nullptr) {
        *out = info;
    }
    return 0;
}

int16_t node_receive(node_address* sender, void* data) {
    OCUTRAX_LINK_GUARD();
    LinkState& s = link_state();
    const uint16_t length = s.node_data_length;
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

}  // namespace

}  // namespace ocutrax::link

extern "C" {

using ocutrax::guarded;
namespace lk = ocutrax::link;

OCUTRAX_API int16_t ocutrax_poll_trackers(void) {
    return guarded<int16_t>(-1, [] { return lk::poll(0, lk::packet::control_poll_trackers); });
}

OCUTRAX_API int16_t ocutrax_poll_remotes(void) {
    return guarded<int16_t>(-1, [] { return lk::poll(1, lk::packet::control_poll_remotes); });
}

OCUTRAX_API int16_t ocutrax_poll_responses(void) {
    return guarded<int16_t>(0, [] {
        if (lk::link_state().link_open.load() == 0) {
            return int16_t{0};
        }
        OCUTRAX_LINK_GUARD();
        return static_cast<int16_t>(lk::data_status().poll_count);
    });
}

OCUTRAX_API int16_t ocutrax_get_node(int16_t index, node_info* info) {
    return guarded<int16_t>(-1, [&] { return lk::get_node(index, info); });
}

OCUTRAX_API void ocutrax_set_name(const char* name) {
    ocutrax::guarded_void([&] {
        OCUTRAX_LINK_GUARD();
        lk::copy_name(lk::data_status().self_name, name, name != nullptr ? std::strlen(name) : 0);
    });
}

OCUTRAX_API int16_t ocutrax_get_tracker_version(char* text) {
    return guarded<int16_t>(0, [&] {
        OCUTRAX_LINK_GUARD();
        const lk::LinkState& s = lk::link_state();
        if (text != nullptr) {
            std::memcpy(text, s.tracker_version_text, sizeof s.tracker_version_text);
        }
        return s.tracker_version.load();
    });
}

OCUTRAX_API int16_t ocutrax_node_send(const node_address* node, const void* data, uint16_t length) {
    return guarded<int16_t>(-1, [&] {
        // A node packet carries 1 to 420 bytes; anything else is refused.
        if (node == nullptr || data == nullptr || length == 0 || length > OCUTRAX_MAX_NODE_DATA) {
            return int16_t{-1};
        }
        return lk::send_node_data(*node, static_cast<const uint8_t*>(data), length);
    });
}

OCUTRAX_API int16_t ocutrax_node_receive(node_address* sender, void* data) {
    return guarded<int16_t>(0, [&] { return lk::node_receive(sender, data); });
}

}  // extern "C"
