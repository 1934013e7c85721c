/*
 * Computes geometry and wording only, and keeps no state between calls. The scale chosen from the
 * display's height sizes the image's rectangle, from which the frame and title rectangles are then
 * offset, so all three need the same scale. The title text is built separately around a name
 * looked up by index.
 */
#include "camera/image_layout.h"

#include <cstdio>

namespace ocutrax::camera {

int image_scale_for(int display_height) {
    if (display_height < 380) {
        return 1;
    }
    if (display_height < 500) {
        return 2;
    }
    if (display_height < 800) {
        return 3;
    }
    return 4;
}

platform::Rect place_image(int width, int lines, int scale, const display_information& display,
                           const CameraPosition& position) {
    const int sw = width * scale;
    const int sh = lines * scale;
    int left = 0;
    int top = 0;
    // Only left and right are compared, so an all-zero position means the default and top and
    // bottom are then ignored.
    if (position.left == position.right) {
        left = (display.left + display.right) / 2 - sw / 2;
        // With top 0, bottom 767, height 768 and 160 lines at scale 3: 383 - 38 - 240 = 105.
        top = (display.top + display.bottom) / 2 - display.height / 20 - sh / 2;
    } else {
        left = (position.left + position.right) / 2 - sw / 2;
        top = (position.top + position.bottom) / 2 - sh / 2;
    }
    return {left, top, left + sw, top + sh};
}

platform::Rect image_frame(const platform::Rect& image, int scale) {
    return {image.left - 2 * scale, image.top - 2 * scale, image.right + 2 * scale + 1,
            image.bottom + 2 * scale + 1};
}

// Starts at or below the frame's excluded bottom edge: both are image.bottom + 3 at scale 1.
platform::Rect title_rect(const platform::Rect& image, int scale,
                          const display_information& display) {
    return {image.left - display.width / 20, image.bottom + 3 * scale,
            image.right + display.width / 20, image.bottom + 12 * scale + 12};
}

const char* camera_name(int camera_index) {
    static const char* const names[] = {"", " LEFT  ", " HEAD  ", " RIGHT "};
    return camera_index >= 0 && camera_index <= 3 ? names[camera_index] : "";
}

std::string title_text(int16_t threshold, const char* camera, int cr_threshold) {
    // snprintf cuts a longer text to 127 characters.
    char text[128];
    if (cr_threshold == -1) {
        std::snprintf(text, sizeof text, "          Camera: %s   Threshold:% 4d            ",
                      camera, threshold);
    } else {
        std::snprintf(text, sizeof text, "    Camera: %s    Threshold:  P=%d   CR=%d       ",
                      camera, threshold, cr_threshold);
    }
    return text;
}

}  // namespace ocutrax::camera
