// Socket failures are reported with the Windows Sockets error numbers that experiment programs
// and the library's own callers expect (10035 for a would-block, 10060 for a time-out, ...).
#pragma once

namespace ocutrax::platform {

constexpr int wsa_would_block = 10035;
constexpr int wsa_not_socket = 10038;
constexpr int wsa_message_size = 10040;
constexpr int wsa_timed_out = 10060;

// The Windows Sockets error number that matches a Linux errno value.
int wsa_error_from_errno(int error);

}  // namespace ocutrax::platform
