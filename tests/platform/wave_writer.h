// WAVE files written by hand for the sound tests.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ocutrax::platform::test {

inline uint8_t wave_byte(uint32_t i) {
    return static_cast<uint8_t>(i * 7);
}

// A WAVE file of the given shape, written by hand (its data bytes are wave_byte(0), wave_byte(1)
// ...), with the last `cut` bytes of the file left out if asked.
inline std::string wave_file(const std::string& name, uint16_t format, uint16_t channels,
                             uint32_t rate, uint16_t bits, uint32_t frames, int64_t cut = 0) {
    std::string path = "/tmp/ocutrax_sound_" + std::to_string(getpid()) + "_" + name + ".wav";
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    auto u16 = [&](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t block = channels * bits / 8u;
    const uint32_t data = frames * block;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    u32(36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    u32(rate * block);
    u16(block);
    u16(bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(data);
    for (uint32_t i = 0; i < data; ++i) {
        b.push_back(wave_byte(i));
    }
    b.resize(static_cast<size_t>(static_cast<int64_t>(b.size()) - cut));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
}

}  // namespace ocutrax::platform::test
