// The graphics environment: the adopted experiment window and the screen context that lives
// from init_expt_graphics to close_expt_graphics, with the halftone palette selected into it on
// palette devices. Used from the thread that owns the experiment window.
#pragma once

#include "ocutrax/ocutrax.h"
#include "platform/types.h"

namespace ocutrax::display {

platform::WindowId experiment_window();
platform::DcId display_dc();
// The screen context as the interface hands it out (none before init_expt_graphics), and its
// release: 0 while it exists, -2 when there is none (it lives until close_expt_graphics).
ocutrax_dc display_dc_handle();
int32_t release_display_dc();

// Adopts the window (the foreground window for none): 0, or -1 when it is not a window.
int16_t init_graphics(platform::WindowId window, display_information* information);
void close_graphics();

// Enables, raises and shows the window; returns it, or none when it is not a window.
platform::WindowId bring_window_forward(platform::WindowId window);

}  // namespace ocutrax::display
