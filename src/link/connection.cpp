#include "link/connection.h"

#include <cstring>

#include "entry/unload.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/link_waits.h"
#include "link/node_address.h"
#include "link/owners.h"
#include "link/packets.h"
#include "link/transport.h"
#include "link/transport_settings.h"
#include "timing/clock.h"

namespace ocutrax::link {

namespace {

// Unloading the library closes the link system if it is still open, so that the receive thread
// has stopped before anything it uses goes away.
[[maybe_unused]] const bool closes_at_unload = entry::at_unload(close_system);

node_address broadcast_address(uint16_t port) {
    const uint8_t all[4] = {255, 255, 255, 255};
    return make_node_address(all, port);
}

}  // namespace

void reset_connection_state() {
    link_state().dummy_mode.store(0);
    // The owners end their exchanges with the tracker (a file transfer in progress), then forget
    // what it sent them (the key queue and the buttons).
    run_reset_steps(&ResetSteps::connection_ending);
    run_reset_steps(&ResetSteps::connection_cleared);
}

int16_t open_system(uint16_t buffer_size, const char* options) {
    LinkState& s = link_state();
    s.dummy_mode.store(0);
    if (s.link_open.load() != 0) {
        reset_connection_state();
        run_link_opened_steps(buffer_size, false);
        return OCUTRAX_OPEN_SUCCESS;
    }
    {
        OCUTRAX_LINK_GUARD();
        data_status_record& record = data_status();
        std::memset(&record, 0, sizeof record);
        copy_name(record.self_name, "Remote", 7);
    }
    if (link_start(options) != 0) {
        return 0;
    }
    {
        OCUTRAX_LINK_GUARD();
        data_status_record& record = data_status();
        const char* host = host_name_at_start();
        copy_name(record.self_name, host, std::strlen(host));
        const platform::LocalAddresses& own = local_addresses();
        const TransportSettings& settings = transport_settings();
        uint8_t first[4] = {0, 0, 0, 0};
        if (own.count > 0) {
            std::memcpy(first, own.entries[0].data(), 4);
        }
        record.self_address = make_node_address(first, settings.remote_port);
        record.tracker_broadcast_address = broadcast_address(settings.tracker_port);
        record.remote_broadcast_address = broadcast_address(settings.remote_port);
        seed_request_counter(first);
    }
    reset_connection_state();
    // The owners start afresh (the data stream sets up its queue of buffer_size bytes); a link
    // with a data queue starts the clock from zero.
    run_link_opened_steps(buffer_size, true);
    if (buffer_size != 0) {
        timing::reset_clock();
    }
    s.link_open.store(1);
    return OCUTRAX_OPEN_SUCCESS;
}

void close_system() {
    LinkState& s = link_state();
    s.dummy_mode.store(0);
    if (s.link_open.load() == 0) {
        return;
    }
    close_connection(false);
    run_reset_steps(&ResetSteps::link_closing);
    link_stop();
    s.link_open.store(0);
    announce_link_change();
}

int16_t connect_handshake(const node_address& target, uint8_t subtype, uint32_t seconds) {
    // The acceptance arrives through the receive thread, which needs the lock to deliver it.
    OCUTRAX_ASSERT_LINK_LOCK_NOT_HELD();
    LinkState& s = link_state();
    const uint32_t start = timing::milliseconds();
    {
        OCUTRAX_LINK_GUARD();
        s.connect_accepted.store(0);
        s.connect_refused.store(0);
        s.connect_target = target;
    }
    const int16_t sent = send_control(subtype, target);
    if (sent != 0) {
        return sent;
    }
    LinkPause pause;
    for (;;) {
        if (timing::milliseconds() - start > seconds * 1000u) {
            return s.protocol_version.load() == packet::protocol_version ? OCUTRAX_CONNECT_TIMEOUT
                                                                         : OCUTRAX_WRONG_VERSION;
        }
        if (s.connect_refused.load() != 0) {
            return OCUTRAX_CONNECT_REFUSED;
        }
        if (s.connect_accepted.load() != 0) {
            if (s.protocol_version.load() == packet::protocol_version) {
                s.connection_state.store(1);
                return 0;
            }
            return OCUTRAX_WRONG_VERSION;
        }
        pause.until_change(microseconds_until(start, seconds * 1000u + 1));
    }
}

namespace {

// The common start of the connect calls: leave dummy mode, record how this attempt connects,
// end any connection first, and reset the connection state. False when the link system is
// closed.
bool begin_connect(bool broadcast) {
    LinkState& s = link_state();
    s.dummy_mode.store(0);
    s.broadcast_mode.store(broadcast ? 1 : 0);
    if (s.connection_state.load() != 0) {
        close_connection(false);
    }
    if (s.link_open.load() == 0) {
        return false;
    }
    reset_connection_state();
    return true;
}

}  // namespace

int16_t open_default_tracker() {
    link_state().dummy_mode.store(0);
    node_address target;
    {
        OCUTRAX_LINK_GUARD();
        target = default_tracker_address();
    }
    return open_node(target, false);
}

int16_t open_node(const node_address& node, bool busy) {
    if (!begin_connect(false)) {
        return OCUTRAX_LINK_NOT_OPEN;
    }
    return connect_handshake(node,
                             busy ? packet::control_connect_unless_busy : packet::control_connect,
                             handshake_seconds);
}

int16_t broadcast_open() {
    if (!begin_connect(true)) {
        return OCUTRAX_LINK_NOT_OPEN;
    }
    node_address target;
    {
        OCUTRAX_LINK_GUARD();
        target = default_tracker_address();
    }
    const int16_t r =
        connect_handshake(target, packet::control_connect_broadcast, handshake_seconds);
    if (r == 0) {
        // The listener state; broadcast_mode stays set after a failure too.
        link_state().connection_state.store(2);
    }
    return r;
}

int16_t dummy_open() {
    LinkState& s = link_state();
    if (s.connection_state.load() != 0) {
        return -1;
    }
    s.broadcast_mode.store(0);
    reset_connection_state();
    s.dummy_mode.store(1);
    // A wait in another thread of the application ends on dummy mode at once.
    announce_link_change();
    return 0;
}

int16_t close_connection(bool send) {
    LinkState& s = link_state();
    const bool wanted = send && s.dummy_mode.load() == 0 && s.broadcast_mode.load() == 0 &&
                        s.quiet_level.load() == 0 && s.connection_state.load() != 0;
    run_reset_steps(&ResetSteps::connection_ending);
    if (s.connection_state.load() != 0) {
        if (wanted) {
            node_address tracker;
            {
                OCUTRAX_LINK_GUARD();
                tracker = s.tracker_address;
            }
            if (send_control(packet::control_disconnect, tracker) == 0) {
                s.connection_state.store(0);
            }
        } else {
            s.connection_state.store(0);
        }
    }
    run_reset_steps(&ResetSteps::connection_cleared);
    s.dummy_mode.store(0);
    // A wait in another thread of the application ends on the lost connection at once.
    announce_link_change();
    return 0;
}

int16_t is_connected() {
    const LinkState& s = link_state();
    if (s.dummy_mode.load() != 0) {
        return -1;
    }
    if (s.link_open.load() == 0) {
        return 0;
    }
    return s.connection_state.load();
}

int16_t quiet_mode(int16_t level) {
    LinkState& s = link_state();
    int16_t old = s.quiet_level.load();
    // A negative level, once set, stays for the rest of the process.
    while (old >= 0 && !s.quiet_level.compare_exchange_weak(old, level)) {
    }
    return old;
}

}  // namespace ocutrax::link
