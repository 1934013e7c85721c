// The library's icon, "ocutrax_icon": the picture its windows show as theirs where the display
// shows an icon (the sdl backend's windows). Made at build time by resources/make_pictures.cpp.
#pragma once

#include <cstdint>
#include <span>

namespace ocutrax::platform {

struct LibraryIcon {
    int32_t width = 0;
    int32_t height = 0;
    std::span<const uint32_t> pixels;  // 0xAARRGGBB, rows from the top
};

const LibraryIcon& library_icon();

}  // namespace ocutrax::platform
