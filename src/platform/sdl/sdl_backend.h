// What the SDL backend offers beyond its table: reading back what its window shows, for the
// tests that run it under a virtual X server; and the services the table points to, each in a
// file of its own.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL.h>

#include "platform/core/backend.h"
#include "platform/sound.h"

namespace ocutrax::platform::sdl {

// The window's pixels as 0x00RRGGBB, row by row from the top; false when no window is open.
bool read_window_pixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
bool read_surface_pixels(SDL_Window* window, std::vector<uint32_t>& pixels, int32_t& width,
                         int32_t& height);

// A message box with no parent; 1 (OK) once the user closes it, 0 when none could be shown.
int32_t show_notice(const char* text, const char* caption, uint32_t style);
// A short tone on the default audio device, queued so that the call returns at once.
void alert_sound(uint32_t kind);

// Sounds played to their end on the default audio device, opened for each sound in the sound's
// own format (SDL converts it to what the device takes).
SoundResult play_sound(const Sound& sound);
SoundResult play_sound_file(const char* path);
uint32_t sound_output_devices();

// Starts SDL's video (each call to be matched by SDL_QuitSubSystem), with the window surfaces
// kept as the display server's own images.
bool init_video();

// Gives a window the library's icon.
void give_icon(SDL_Window* window);

// Dialogs and picture windows in windows of their own (dialogs.cpp), placed on the desktop
// whose size desktop_size gives.
bool show_dialog(const DialogView& view);
bool desktop_size(int32_t& width, int32_t& height);
void hide_dialog(WindowId dialog);
void wait_for_input(int32_t milliseconds);
bool has_dialogs();
// Hands an event of a dialog's window to the dialog; false for the events of other windows.
bool dialog_event(const SDL_Event& event);
// For tests: the SDL window that shows a dialog (0: none), and what it shows (as
// read_window_pixels does).
Uint32 dialog_window_id(WindowId dialog);
bool read_dialog_pixels(WindowId dialog, std::vector<uint32_t>& pixels, int32_t& width,
                        int32_t& height);

}  // namespace ocutrax::platform::sdl
