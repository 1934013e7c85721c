// A stand-in tracker for the data benchmarks: it binds the tracker's address, answers the
// library's connection request, and then streams data packets of binocular gaze samples as fast
// or as evenly as a benchmark asks, so that the library's receive path is measured without the
// simulator's own cost.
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
