// This host's name and its IPv4 addresses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ocutrax::platform {

constexpr size_t max_local_addresses = 16;

struct LocalAddresses {
    std::array<std::array<uint8_t, 4>, max_local_addresses> entries{};
    size_t count = 0;
};

// The host's name (at most 99 characters); false when it cannot be read.
bool host_name(std::string* name);

// The IPv4 addresses of the interfaces that are up: the others first in interface order, the
// loopback ones last (a Debian host name resolves to 127.0.1.1, which would hide the networks
// that trackers are on), at most 16. False when the interfaces cannot be listed.
bool local_ipv4_addresses(LocalAddresses* out);

}  // namespace ocutrax::platform
