/*
 * Compares, builds and parses node addresses, whose port is stored as two bytes, high byte first.
 * The parser gathers all four octets locally and writes its result only at the end, which is how a
 * failed parse leaves the default tracker address as it was.
 */
#include "link/node_address.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "entry/never_destroyed.h"
#include "link/link_lock.h"

namespace ocutrax::link {

bool same_node(const node_address& a, const node_address& b) {
    return std::memcmp(a.address, b.address, 4) == 0 && std::memcmp(a.port, b.port, 2) == 0;
}

bool is_broadcast(const node_address& a) {
    return a.address[0] == 255 && a.address[1] == 255 && a.address[2] == 255 && a.address[3] == 255;
}

node_address make_node_address(const uint8_t ip[4], uint16_t port) {
    node_address a{};
    std::memcpy(a.address, ip, 4);
    // Port 589 is stored as 2 and 77, since 2 * 256 + 77 = 589; node_port reverses this.
    a.port[0] = static_cast<uint8_t>(port >> 8);
    a.port[1] = static_cast<uint8_t>(port);
    return a;
}

uint16_t node_port(const node_address& a) {
    return static_cast<uint16_t>((a.port[0] << 8) | a.port[1]);
}

int text_to_node_address(const char* text, node_address* out, bool remote) {
    if (text == nullptr || out == nullptr || *text == '\0') {
        return -1;
    }
    uint8_t octets[4] = {};
    int parts = 0;
    const char* p = text;
    while (parts < 4) {
        const char* q = p;
        while (std::isspace(static_cast<unsigned char>(*q))) {
            ++q;
        }
        // strtoul accepts a minus sign and negates the value as unsigned, so the sign must be
        // found first, past the same blanks that strtoul skips.
        if (*q == '-') {
            return -1;  // a part that reads as negative
        }
        char* end = nullptr;
        errno = 0;
        // Base 0 lets the prefix choose the base: "0x10" gives 16 and "010" gives 8.
        const unsigned long value = std::strtoul(p, &end, 0);
        if (errno == ERANGE || value > 255) {
            return -1;
        }
        octets[parts++] = static_cast<uint8_t>(value);
        p = end;
        if (*p == '\0') {
            break;
        }
        if (*p != '.') {
            return -1;
        }
        ++p;
        if (*p == '\0') {
            break;
        }
        if (parts == 4) {
            return -1;  // text left over after the fourth part and its "."
        }
    }
    // Reached with too few parts when the text ends early: "10.0.1" stops at three and is refused.
    if (parts < 4) {
        return -1;
    }
    std::memcpy(out->address, octets, 4);
    const uint16_t port = remote ? fixed_remote_port : fixed_tracker_port;
    out->port[0] = static_cast<uint8_t>(port >> 8);
    out->port[1] = static_cast<uint8_t>(port);
    return 0;
}

int16_t set_default_tracker_address(const char* text) {
    OCUTRAX_LINK_GUARD();
    return static_cast<int16_t>(text_to_node_address(text, &default_tracker_address(), false));
}

// The initial value is built once, on first use; later calls return the same object, including any
// address set since.
node_address& default_tracker_address() {
    // The tracker's fixed address on the link network: the simulated tracker listens here.
    static NeverDestroyed<node_address> address([] {
        const uint8_t ip[4] = {127, 0, 0, 2};
        return make_node_address(ip, fixed_tracker_port);
    }());
    return *address;
}

}  // namespace ocutrax::link
