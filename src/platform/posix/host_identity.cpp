/*
 * Asks the system for the host's name and walks its interface list for IPv4 addresses; neither
 * function keeps state, and each writes its output only on success.
 */
#include "platform/posix/host_identity.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

namespace ocutrax::platform {

bool host_name(std::string* name) {
    char buffer[100] = {};
    // The last byte is withheld from the call and stays zero, so the text is terminated whatever
    // the call writes.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) {
        return false;
    }
    *name = buffer;
    return true;
}

bool local_ipv4_addresses(LocalAddresses* out) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return false;
    }
    LocalAddresses result;
    for (int loopback_pass = 0; loopback_pass < 2; ++loopback_pass) {
        for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET ||
                (i->ifa_flags & IFF_UP) == 0) {
                continue;
            }
            const bool loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
            // Loopback waits for the second pass, so it loses out when space is short: 15 others
            // and 2 loopback addresses leave room for one loopback.
            if (loopback != (loopback_pass == 1) || result.count == max_local_addresses) {
                continue;
            }
            sockaddr_in sa{};
            std::memcpy(&sa, i->ifa_addr, sizeof sa);
            // The address is in network byte order, so byte 0 is the first dotted number on any
            // host.
            std::memcpy(result.entries[result.count].data(), &sa.sin_addr.s_addr, 4);
            ++result.count;
        }
    }
    ::freeifaddrs(list);
    *out = result;
    return true;
}

}  // namespace ocutrax::platform
