// SDL key codes to the virtual keys that the library's key messages carry.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace ocutrax::platform::sdl {

// 0 for keys the library has no virtual key for.
uint32_t virtual_key_of(SDL_Keycode key);

}  // namespace ocutrax::platform::sdl
