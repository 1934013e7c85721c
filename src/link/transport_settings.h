// The transport's settings and the option string that tunes them. Settings keep the last value
// set: options given to one start of the link stay in force for later starts in this process.
#pragma once

#include <cstdint>

namespace ocutrax::link {

struct TransportSettings {
    uint16_t remote_port = 4000;  // "remport": the port this node binds and remotes listen on
    uint16_t tracker_port = 589;  // "eyeport": the port of the tracker broadcast address
    int32_t high_priority = 15;   // "hiprio": receive thread while datagrams arrive
    int32_t low_priority = 1;     // "loprio": receive thread at start, after errors, at stop
};

TransportSettings& transport_settings();

// Applies "key=value" tokens separated by blanks, tabs or newlines. A null string changes
// nothing. Returns 0, or -1 for a token without "=", an unknown key or a port outside 0 to 65535;
// tokens before the failing one keep their effect.
int apply_link_options(const char* options);

}  // namespace ocutrax::link
