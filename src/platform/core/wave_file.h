// What a WAVE file holds, read from its header: enough to tell a sound that can be played from
// a missing, truncated or foreign file before any backend tries it.
#pragma once

#include <cstdint>
#include <string>

namespace ocutrax::platform::detail {

struct WaveInfo {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint64_t frames = 0;  // samples per channel
};

// False for a file that cannot be read, or that is not an uncompressed (PCM) WAVE file of 8 or
// 16 bits, 1 or 2 channels and a rate the platform plays, with all its data present.
bool read_wave_info(const std::string& path, WaveInfo& info);

}  // namespace ocutrax::platform::detail
