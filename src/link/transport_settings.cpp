/*
 * Splits an option string into tokens, each token at its first "=", and writes the number straight
 * into one settings object shared by the whole process. Keys match without regard to case, and a
 * number passes a range check only where it sets a port. Tokens take effect from left to right as
 * they are read, so a repeated key ends with its last value.
 */
#include "link/transport_settings.h"

#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "entry/never_destroyed.h"

namespace ocutrax::link {

TransportSettings& transport_settings() {
    // Built on the first call; later calls return the same object, which is how settings outlive
    // one start of the link.
    static NeverDestroyed<TransportSettings> settings;
    return *settings;
}

namespace {

// A signed 32-bit number with automatic base (0x hexadecimal, leading 0 octal, else decimal);
// text without digits reads as 0.
int64_t read_number(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 0);
}

bool set_port(uint16_t* port, int64_t value) {
    // A port that does not fit in 16 bits would silently bind another one; refuse it.
    if (value < 0 || value > 65535) {
        return false;
    }
    *port = static_cast<uint16_t>(value);
    return true;
}

bool apply_token(const std::string& token) {
    const size_t eq = token.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    const std::string key = token.substr(0, eq);
    const auto value32 = static_cast<int32_t>(read_number(token.substr(eq + 1)));
    // Ports are checked at 64 bits: 4294971296 would narrow to 4000 in 32 bits and pass, but here
    // set_port sees the full value and refuses it.
    const int64_t value = read_number(token.substr(eq + 1));
    TransportSettings& s = transport_settings();
    if (strcasecmp(key.c_str(), "remport") == 0) {
        return set_port(&s.remote_port, value);
    }
    if (strcasecmp(key.c_str(), "eyeport") == 0) {
        return set_port(&s.tracker_port, value);
    }
    if (strcasecmp(key.c_str(), "hiprio") == 0) {
        s.high_priority = value32;
        return true;
    }
    if (strcasecmp(key.c_str(), "loprio") == 0) {
        s.low_priority = value32;
        return true;
    }
    return false;
}

}  // namespace

int apply_link_options(const char* options) {
    if (options == nullptr) {
        return 0;
    }
    const char* p = options;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t' || *p == '\n') {
            ++p;
        }
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') {
            ++p;
        }
        // An empty token arises only from blanks at the end of the text, and is no error.
        if (p != start && !apply_token(std::string(start, p))) {
            return -1;
        }
    }
    return 0;
}

}  // namespace ocutrax::link
