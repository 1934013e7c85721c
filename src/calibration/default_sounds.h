// The library's own feedback sounds, carried in the library by resource number: 16-bit mono
// samples at 22,050 per second, made at build time by resources/make_sounds.cpp.
#pragma once

#include <cstdint>
#include <span>

namespace ocutrax::calibration {

constexpr int target_sound_resource = 123;   // about 18 ms
constexpr int success_sound_resource = 124;  // about 70 ms
constexpr int error_sound_resource = 125;    // about 220 ms
constexpr uint32_t default_sound_rate = 22050;

// The samples of the resource; none for another number.
std::span<const int16_t> default_sound(int resource);

}  // namespace ocutrax::calibration
