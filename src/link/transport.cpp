#include "link/transport.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "entry/never_destroyed.h"
#include "link/dispatch.h"
#include "link/link_lock.h"
#include "link/link_waits.h"
#include "link/node_address.h"
#include "link/transport_send_gate.h"
#include "link/transport_settings.h"
#include "platform/posix/priority.h"
#include "platform/posix/socket_errors.h"
#include "platform/posix/udp_socket.h"

namespace ocutrax::link {

namespace {

struct Transport {
    platform::UdpSocket socket;
    std::atomic<bool> started{false};
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> high_priority_active{false};
    std::thread receive_thread;
    platform::LocalAddresses addresses;
    std::string host_name;
    // Serialises start and stop against each other; sends and the receive thread never take it.
    std::mutex lifecycle;
    // Sends use the socket (and the address list) only between its opening and its closing.
    SendGate sends;
};

Transport& transport() {
    static NeverDestroyed<Transport> t;
    return *t;
}

// The receive step: the length of an accepted datagram, 0 when nothing was accepted, or a
// negated error.
long link_receive(Transport& t, uint8_t* buffer, node_address* sender) {
    if (!t.started.load()) {
        return -1;
    }
    platform::UdpEndpoint from;
    const long n = t.socket.receive_from(buffer, max_packet_size, &from);
    if (n < 0) {
        const int error = static_cast<int>(-n);
        if (error == platform::wsa_would_block || error == platform::wsa_timed_out) {
            return 0;
        }
        platform::set_current_thread_priority(transport_settings().low_priority);
        t.high_priority_active.store(false);
        return n;
    }
    if (!t.high_priority_active.load()) {
        platform::set_current_thread_priority(transport_settings().high_priority);
        t.high_priority_active.store(true);
    }
    *sender = make_node_address(from.address, from.port);
    // The library's own broadcasts come back to it, and nothing another program on this host
    // sends is meant for the link: both are dropped whatever their port.
    if (is_local_address(from.address)) {
        return 0;
    }
    // The receiver reads lengths from fields inside the packet; clearing what this datagram did
    // not fill keeps an earlier, longer datagram from showing through a short one.
    std::memset(buffer + n, 0, max_packet_size - static_cast<size_t>(n));
    return n;
}

void receive_loop(Transport* t) {
    platform::set_current_thread_priority(transport_settings().low_priority);
    // One fixed buffer for the thread's life: no allocation per datagram.
    std::array<uint8_t, max_packet_size> buffer{};
    while (!t->stop_requested.load()) {
        node_address sender{};
        const long n = link_receive(*t, buffer.data(), &sender);
        if (n > 0) {
            {
                OCUTRAX_LINK_GUARD();
                dispatch_packet(sender, std::span<const uint8_t, max_packet_size>(buffer));
            }
            // The waits look again once the packet is handled and the lock is free for them.
            announce_link_change();
        } else if (n < 0 && t->stop_requested.load()) {
            break;
        } else if (n < 0) {
            // A failing socket must not spin the processor: give the error a moment to clear.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

}  // namespace

int link_start(const char* options) {
    Transport& t = transport();
    std::lock_guard<std::mutex> lock(t.lifecycle);
    if (t.started.load()) {
        return -1;
    }
    if (apply_link_options(options) != 0) {
        return -1;
    }
    std::string name;
    platform::LocalAddresses addresses;
    if (!platform::host_name(&name) || !platform::local_ipv4_addresses(&addresses)) {
        return -1;
    }
    t.host_name = name;
    t.addresses = addresses;
    if (t.socket.open(transport_settings().remote_port) != 0) {
        return -1;
    }
    t.stop_requested.store(false);
    t.high_priority_active.store(false);
    // Marked started before the thread runs so that its first receive step finds the socket.
    t.started.store(true);
    try {
        t.receive_thread = std::thread(receive_loop, &t);
    } catch (...) {
        t.started.store(false);
        t.socket.close();
        return -1;
    }
    t.sends.open();
    return 0;
}

void link_stop() {
    // The receive thread may be waiting for the lock to dispatch a packet: joining it while
    // holding the lock would wait for ever.
    OCUTRAX_ASSERT_LINK_LOCK_NOT_HELD();
    Transport& t = transport();
    std::lock_guard<std::mutex> lock(t.lifecycle);
    if (!t.started.load()) {
        return;
    }
    if (t.receive_thread.joinable()) {
        platform::set_thread_priority(t.receive_thread.native_handle(),
                                      transport_settings().low_priority);
    }
    // No send may be on its way to the socket when it closes: those let through finish (a UDP
    // send waits at most for room in the socket's buffer), later ones are refused.
    t.sends.shut_and_drain();
    t.stop_requested.store(true);
    t.socket.shut_down();
    if (t.receive_thread.joinable()) {
        // The thread wakes from its receive within the socket's wake interval at the latest.
        if (t.receive_thread.get_id() == std::this_thread::get_id()) {
            t.receive_thread.detach();
        } else {
            t.receive_thread.join();
        }
    }
    t.socket.close();
    t.started.store(false);
}

bool link_started() {
    return transport().started.load();
}

int16_t link_send(const node_address& destination, const uint8_t* bytes, uint16_t length) {
    if (length > max_packet_size) {
        return -100;
    }
    Transport& t = transport();
    const SendGate::Pass pass(t.sends);
    if (!pass.admitted()) {
        return platform::wsa_not_socket;  // the link is stopped, or stopping
    }
    platform::UdpEndpoint to;
    to.port = node_port(destination);
    if (!is_broadcast(destination)) {
        std::memcpy(to.address, destination.address, 4);
        return static_cast<int16_t>(t.socket.send_to(to, bytes, length));
    }
    // One directed broadcast per local network under the fixed mask 255.255.255.0, in the order
    // of the address list; the first failure ends the loop.
    const platform::LocalAddresses& list = t.addresses;
    for (size_t i = 0; i < list.count; ++i) {
        std::memcpy(to.address, list.entries[i].data(), 3);
        to.address[3] = 255;
        const int result = t.socket.send_to(to, bytes, length);
        if (result != 0) {
            return static_cast<int16_t>(result);
        }
    }
    return 0;
}

const platform::LocalAddresses& local_addresses() {
    return transport().addresses;
}

const char* host_name_at_start() {
    return transport().host_name.c_str();
}

void set_local_addresses_for_testing(const platform::LocalAddresses& addresses) {
    transport().addresses = addresses;
}

bool is_local_address(const uint8_t ip[4]) {
    const platform::LocalAddresses& list = transport().addresses;
    for (size_t i = 0; i < list.count; ++i) {
        if (std::memcmp(list.entries[i].data(), ip, 4) == 0) {
            return true;
        }
    }
    return false;
}

int receive_thread_priority() {
    Transport& t = transport();
    std::lock_guard<std::mutex> lock(t.lifecycle);
    if (!t.started.load() || !t.receive_thread.joinable()) {
        return 0;
    }
    return platform::recorded_thread_priority(t.receive_thread.native_handle());
}

}  // namespace ocutrax::link
