// A stand-in tracker for the data and wait benchmarks: it binds the tracker's address, answers
// the library's connection request, streams data packets of binocular gaze samples as fast or as
// evenly as a benchmark asks, and answers commands and reports mode changes when told to, so
// that the library's receive path is measured without the simulator's own cost.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>

namespace ocutrax_bench {

class Feeder {
  public:
    Feeder() = default;
    ~Feeder();
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

    // Opens the link system with the standard queue and connects it to this feeder, with
    // samples and events enabled. False (with a message on stderr) when that fails.
    bool connect_library();
    // The tracker's side of the library's next connection request: waits up to timeout_ms for
    // it and answers it delay_ms later. The steady clock's nanoseconds just before the answer
    // went out, or -1 when no request came.
    int64_t answer_connection(int timeout_ms, int delay_ms = 0);
    // Waits up to timeout_ms for the library's next request (packet type 1): true with its
    // number. Other packets are passed over.
    bool receive_request(uint32_t* number, int timeout_ms);
    // A command's result: a reply of subtype 22 with the tracker's code (0 accepted).
    long send_command_result(uint32_t number, uint16_t code);
    // A packet that carries only the common header: the tracker's mode and its mode-change flag.
    long send_mode(uint8_t mode, uint8_t changing);
    // Sends one data packet of count samples (1 to 16), times time, time + 1, ...; the packet
    // numbers follow each other. Returns the bytes sent.
    long send_samples(uint32_t time, int count);

  private:
    int fd_ = -1;
    sockaddr_in display_{};
    uint32_t number_ = 1;
    std::array<uint8_t, 580> packet_{};
};

}  // namespace ocutrax_bench
