// The camera image display's drawing steps, each the default that a hook of the program
// replaces: setting the display up (the scale, the image's place, the cleared window with its
// frame, the image's bitmap at the display's depth), the title line, one image line into the
// bitmap (the whole picture reaches the screen when its last line is in), the image's colours
// (the colour table turned into the display palette's image ranges on a palette display, or
// into the pixel tables of a true-colour one), and the end of the display.
//
// Everything here runs on the thread that owns the experiment window.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"
#include "platform/types.h"

namespace ocutrax::camera {

// 0 set up (or already), or a setup hook that draws the display itself; -1 when there is no
// experiment window (after the beep and the box) or the setup hook fails the display.
int16_t setup_image_display(int16_t width, int16_t lines);
void image_title(int16_t threshold, const char* camera);
void draw_image_line(int16_t width, int16_t line, int16_t lines, const uint8_t* pixels);
void set_image_palette(int16_t count, const uint8_t* red, const uint8_t* green,
                       const uint8_t* blue);
void exit_image_display();

// The colours of a palette block, through set_image_palette, and its CR threshold.
void apply_palette_block(const image_palette_block& block);
// The CR threshold of the last block applied (-1: it had none).
int image_cr_threshold();
// A later image's block whose colours did not change may still carry another CR threshold:
// true (and the threshold kept) when it does.
bool note_cr_threshold(const image_palette_block& block);
// The CR threshold the last title showed (-1 before any title); forget_titles sets both it and
// the caller's record of the last pupil threshold back to -1.
int last_title_cr();
void forget_title();

// What a test or a benchmark can see of the display.
struct ImageDisplayState {
    bool active = false;
    bool library_draws = true;
    int scale = 1;
    platform::Rect rect;
};
ImageDisplayState image_display_state();

}  // namespace ocutrax::camera
