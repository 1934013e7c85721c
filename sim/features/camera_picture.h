// The eye camera's picture: a synthetic grey image of one eye as a tracker's eye camera sees it
// under infrared light. Skin around it, the eyelids with their lashes, the white of the eye,
// the iris with its fibres and dark rim, the dark pupil and one or two bright corneal
// reflections of the illuminators, and some sensor noise. The pupil sits where the eye looks
// and is as large as the eye's pupil is; the reflections move less than the pupil as the eye
// turns (their offset from the pupil is what a tracker measures); the lids close as the eye
// blinks.
//
// The picture is then classified as the tracker's operator sees it: pixels darker than the
// pupil threshold take the pupil colour, pixels brighter than the corneal reflection threshold
// the reflection colour, the pupil's centre is marked with a cross, and every other pixel is a
// step of the grey ramp.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace ocutrax_sim {

// What the camera sees of the eye.
struct EyeView {
    double look_x = 0;    // where the eye looks, -1 (left edge of the display) to 1 (right)
    double look_y = 0;    // -1 top to 1 bottom
    double pupil = 1100;  // the eye model's pupil area (about 800 to 1400)
    double closure = 0;   // 0 open to 1 closed
    bool right_eye = false;
    int reflections = 2;  // corneal reflections: 1 or 2 illuminators
};

// Pixel values of a classified picture: grey ramp steps 0 to grey_steps - 1, then the pupil,
// reflection and cross colours.
struct PixelClasses {
    int grey_steps = 125;
    bool mark_centre = true;  // false: no cross (the colour set has no entry for it)
};

struct CameraPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;    // width x height, rows from the top, 0 to 255
    std::vector<std::uint8_t> pixels;  // the classified pixel values, same layout
};

// Renders the eye (noise from the generator) and classifies it with the thresholds.
CameraPicture render_eye(int width, int height, const EyeView& view, int pupil_threshold,
                         int cr_threshold, const PixelClasses& classes, std::minstd_rand& noise);

// Thresholds set by the automatic threshold: halfway between the pupil's grey and the iris's,
// and between the white of the eye and the reflections.
int automatic_pupil_threshold();
int automatic_cr_threshold();

}  // namespace ocutrax_sim
