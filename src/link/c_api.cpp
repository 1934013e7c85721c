// The exported calls of the link: the link system and the connection, discovery, this node's
// identity, node data and node addresses. Each checks its arguments and calls one internal
// function, inside the C guard.
#include "entry/c_boundary.h"
#include "link/connection.h"
#include "link/node_address.h"
#include "link/nodes.h"
#include "link/tracker_silence.h"
#include "ocutrax/ocutrax.h"

extern "C" {

using ocutrax::guarded;
namespace lk = ocutrax::link;

OCUTRAX_API int16_t text_to_otraxaddr(const char* text, node_address* address, int16_t remote) {
    return guarded<int16_t>(-1, [&] {
        return static_cast<int16_t>(lk::text_to_node_address(text, address, remote != 0));
    });
}

// Sets the address that later default and broadcast opens read; an existing connection keeps the
// address its tracker answered from.
OCUTRAX_API int16_t set_ocutrax_address(const char* text) {
    return guarded<int16_t>(-1, [&] { return lk::set_default_tracker_address(text); });
}

// Here 0 means failure, as open_system returns when the transport does not start. On a system that
// is already open the call drops dummy mode, resets the connection state and runs the owners'
// opened steps again, without restarting the transport.
OCUTRAX_API int16_t open_ocutrax_system(uint16_t buffer_size, const char* options) {
    return guarded<int16_t>(0, [&] { return lk::open_system(buffer_size, options); });
}

OCUTRAX_API void close_ocutrax_system(void) {
    ocutrax::guarded_void([] { lk::close_system(); });
}

OCUTRAX_API int16_t ocutrax_open(void) {
    return guarded<int16_t>(-1, [] { return lk::open_default_tracker(); });
}

OCUTRAX_API int16_t ocutrax_open_node(const node_address* node, int16_t busy) {
    return guarded<int16_t>(-1, [&] {
        // open_node takes a reference, so null has to be turned away before the dereference.
        if (node == nullptr) {
            return int16_t{OCUTRAX_BAD_ARGUMENT};
        }
        return lk::open_node(*node, busy != 0);
    });
}

OCUTRAX_API int16_t ocutrax_broadcast_open(void) {
    return guarded<int16_t>(-1, [] { return lk::broadcast_open(); });
}

// Refused with -1 while a connection exists, so a real session is not replaced by a dummy one;
// close it first.
OCUTRAX_API int16_t ocutrax_dummy_open(void) {
    return guarded<int16_t>(-1, [] { return lk::dummy_open(); });
}

// A nonzero send only asks for the disconnect message. It goes out when there is a connection and
// none of dummy mode, broadcast mode or a nonzero quiet level applies; if sending it fails, the
// connection state is left as it was.
OCUTRAX_API int16_t ocutrax_close(int16_t send) {
    return guarded<int16_t>(0, [&] { return lk::close_connection(send != 0); });
}

// Gives -1 in dummy mode, 0 with the link closed or no connection, 1 after a normal open and 2 as
// a broadcast listener.
OCUTRAX_API int16_t ocutrax_is_connected(void) {
    return guarded<int16_t>(0, [] { return lk::is_connected(); });
}

// Returns the level in force before the call. After a call with -1, a call with 0 returns -1 and
// changes nothing.
OCUTRAX_API int16_t ocutrax_quiet_mode(int16_t level) {
    return guarded<int16_t>(0, [&] { return lk::quiet_mode(level); });
}

OCUTRAX_API int16_t ocutrax_poll_trackers(void) {
    return guarded<int16_t>(-1, [] { return lk::poll_trackers(); });
}

OCUTRAX_API int16_t ocutrax_poll_remotes(void) {
    return guarded<int16_t>(-1, [] { return lk::poll_remotes(); });
}

OCUTRAX_API int16_t ocutrax_poll_responses(void) {
    return guarded<int16_t>(0, [] { return lk::poll_responses(); });
}

OCUTRAX_API int16_t ocutrax_get_node(int16_t index, node_info* info) {
    return guarded<int16_t>(-1, [&] { return lk::get_node(index, info); });
}

OCUTRAX_API void ocutrax_set_name(const char* name) {
    ocutrax::guarded_void([&] { lk::set_name(name); });
}

OCUTRAX_API int16_t ocutrax_get_tracker_version(char* text) {
    return guarded<int16_t>(0, [&] { return lk::tracker_version(text); });
}

OCUTRAX_API int16_t ocutrax_node_send(const node_address* node, const void* data, uint16_t length) {
    return guarded<int16_t>(-1, [&] {
        // Only the node is checked here, since it is about to be dereferenced; data and length
        // pass on unchanged.
        if (node == nullptr) {
            return int16_t{OCUTRAX_BAD_ARGUMENT};
        }
        return lk::node_send(*node, static_cast<const uint8_t*>(data), length);
    });
}

OCUTRAX_API int16_t ocutrax_node_receive(node_address* sender, void* data) {
    return guarded<int16_t>(0, [&] { return lk::node_receive(sender, data); });
}

OCUTRAX_API int32_t ocutrax_tracker_silence_msec(void) {
    // The guard is given the not-connected code instead of 0, because 0 would read as a tracker
    // heard just now.
    return guarded<int32_t>(OCUTRAX_NOT_CONNECTED, [] { return lk::tracker_silence_msec(); });
}

}  // extern "C"
