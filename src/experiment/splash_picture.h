// The splash window's picture, carried in the library as resource 122: 400 x 300 pixels in 16
// colours, made at build time by resources/make_pictures.cpp.
#pragma once

#include <cstdint>
#include <span>

namespace ocutrax::experiment {

constexpr int splash_picture_resource = 122;

struct SplashPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::span<const uint8_t, 48> colours;  // red, green and blue of each of the 16 colours
    // Four bits a pixel (its colour's number), two a byte, the left one in the high bits; rows
    // from the top.
    std::span<const uint8_t> pixels;
};

const SplashPicture& splash_picture();

}  // namespace ocutrax::experiment
