// The demo's stimulus: four coloured squares around a fixation cross on a blue-grey ground,
// drawn into a bitmap of the display's size. The backdrop step sends it to the tracker's
// operator screen; the trials show it to the simulated subject.
#include "demo_steps.h"
#include "ocutrax/ocutrax.h"

ocutrax_bitmap make_stimulus() {
    ocutrax_bitmap bitmap = platform_create_bitmap(1024, 768, 32);
    ocutrax_dc dc = platform_bitmap_dc(bitmap);
    if (dc == nullptr) {
        platform_delete_bitmap(bitmap);
        return nullptr;
    }
    // Colour values: red in the low byte.
    platform_fill_rect(dc, 0, 0, 1024, 768, 0x00806040);     // a blue-grey background
    platform_fill_rect(dc, 120, 120, 360, 360, 0x000000FF);  // red
    platform_fill_rect(dc, 664, 120, 904, 360, 0x0000FF00);  // green
    platform_fill_rect(dc, 120, 408, 360, 648, 0x00FF0000);  // blue
    platform_fill_rect(dc, 664, 408, 904, 648, 0x0000FFFF);  // yellow
    platform_fill_rect(dc, 502, 354, 522, 414, 0x00FFFFFF);  // the fixation cross
    platform_fill_rect(dc, 482, 374, 542, 394, 0x00FFFFFF);
    platform_delete_bitmap_dc(dc);
    return bitmap;
}
