/*
 * Shares one palette between the two calibration colours and the camera-image colours. An update
 * brings the experiment window forward, lays the palette out if that has not been done, writes the
 * image colours into their ranges and makes or refills the palette object. The built flag ties the
 * steps together: while it is set, neither the saved system entries nor the layout is recomputed,
 * and only restoring the system palette clears it again.
 */
#include "display/display_palette.h"

#include <algorithm>
#include <vector>

#include "display/graphics_environment.h"
#include "entry/never_destroyed.h"
#include "platform/graphics.h"
#include "platform/palettes.h"
#include "platform/screen.h"

namespace ocutrax::display {

DisplayPalette& display_palette() {
    static NeverDestroyed<DisplayPalette> p;
    return *p;
}

void set_calibration_colours(const CalibrationColour& target, const CalibrationColour& background) {
    DisplayPalette& p = display_palette();
    p.target = target;
    p.background = background;
}

// Does nothing once the palette is built, because the system palette may by then contain this
// palette's colours and would overwrite the saved original.
void save_system_palette() {
    DisplayPalette& p = display_palette();
    if (p.built) {
        return;
    }
    std::vector<platform::PaletteEntry> sys;
    platform::system_palette_entries(0, 256, sys);
    for (size_t i = 0; i < sys.size() && i < 256; ++i) {
        p.saved_system[i] = sys[i];
    }
}

void restore_system_palette() {
    DisplayPalette& p = display_palette();
    if (!p.built) {
        return;
    }
    // The handle is cleared along with the object, so that the next update creates a palette
    // instead of refilling a deleted one.
    if (p.palette) {
        platform::delete_object(p.palette);
        p.palette = 0;
    }
    p.working.entries = p.saved_system;
    apply_palette_to_screen(&p.working);
    p.built = false;
}

void lay_out_image_ranges(int target_index, int background_index,
                          std::array<ImageRange, 3>& ranges) {
    // Keeps both indices out of the ten entries at either end: an index of 3 is treated as 10.
    int t = std::clamp(target_index, 10, 245);
    int b = std::clamp(background_index, 10, 245);
    int lo = std::min(t, b);
    int hi = std::max(t, b);
    int used = 0;
    int k = 0;
    // The free entries from 11 up to the lower colour. For indices 100 and 200 this is 89, giving
    // the range {11, 89}. The gap between them holds 99 but only 41 are still needed, giving {101,
    // 41}, and the third range gets a count of 0. Gaps of ten entries or fewer are passed over.
    int below = lo - 11;
    if (below > 10) {
        ranges[static_cast<size_t>(k)] = ImageRange{11, std::min(below, 130)};
        used = below;
        k = 1;
    }
    int between = hi - lo - 1;
    if (between > 10 && used < 130) {
        ranges[static_cast<size_t>(k)] =
            ImageRange{lo + 1, used + between > 130 ? 130 - used : between};
        used += between;
        ++k;
    }
    int above = 244 - hi;
    if (above > 10 && used < 130) {
        ranges[static_cast<size_t>(k)] =
            ImageRange{hi + 1, used + above > 130 ? 130 - used : above};
        ++k;
    }
    for (int i = k; i < 3; ++i) {
        ranges[static_cast<size_t>(i)].count = 0;  // starts keep their old values
    }
}

int map_display_palette() {
    DisplayPalette& p = display_palette();
    if (p.built) {
        return 0;
    }
    if (!platform::is_palette_device()) {
        p.built = false;
        return -1;
    }
    save_system_palette();
    p.working.entries = p.saved_system;
    p.working.used.fill(0);
    for (CalibrationColour* c : {&p.target, &p.background}) {
        // An index that came with the colour is used as it is. Otherwise an entry is allocated,
        // the target first, so the background cannot take over a free entry the target has just
        // claimed.
        if (!c->index_given) {
            c->index = allocate_palette_color(&p.working, c->colour, true);
        }
    }
    lay_out_image_ranges(p.target.index, p.background.index, p.image_ranges);
    p.built = true;
    return 0;
}

platform::ObjectId update_display_palette() {
    if (bring_window_forward(experiment_window()) == platform::no_window) {
        return 0;
    }
    DisplayPalette& p = display_palette();
    if (!p.built && map_display_palette() != 0) {
        return 0;
    }
    const auto& r = p.image_ranges;
    // The ranges take consecutive parts of the image colours: with counts of 89 and 41, the second
    // range starts at colour 89. The offset is the sum of the counts before it.
    fill_palette_range(p.working, r[0].start, r[0].count, p.image_colors.data());
    if (r[0].count < 130) {
        fill_palette_range(p.working, r[1].start, r[1].count, p.image_colors.data() + r[0].count);
        if (r[0].count + r[1].count < 130) {
            fill_palette_range(p.working, r[2].start, r[2].count,
                               p.image_colors.data() + r[0].count + r[1].count);
        }
    }
    p.palette = make_palette(p.palette, p.working);
    return p.palette;
}

}  // namespace ocutrax::display
