// One picture drawn with every kind of drawing call (fills, shapes with and without a pen, text,
// a blit of an 8-bit bitmap with its own colours), for the tests that show it through the
// backends and compare what each shows with the screen itself.
#pragma once

#include <string>

#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/screen.h"

namespace ocutrax::platform::scene {

inline void draw(DcId dc, int32_t width, int32_t height) {
    fill_rect(dc, {0, 0, width, height}, create_solid_brush(rgb(20, 40, 160)));
    fill_rect(dc, {5, 7, width / 2, height / 3}, create_solid_brush(rgb(250, 200, 10)));
    select_object(dc, create_solid_brush(rgb(0, 255, 0)));
    select_object(dc, create_pen(PenStyle::solid, 2, rgb(255, 0, 255)));
    ellipse(dc, width / 2, 10, width - 4, height / 2);
    select_object(dc, null_pen());
    rectangle(dc, 10, height / 2, width / 3, height - 5);
    BitmapFormat format{4, 2, 8, {{0, 0, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}}};
    ObjectId bitmap = create_dib_section(format);
    uint8_t* bits = bitmap_bits(bitmap);
    const uint8_t pattern[] = {1, 2, 1, 2, 2, 1, 2, 1};  // two rows of 4, padded to 4 bytes
    for (int i = 0; i < 8; ++i) {
        bits[i] = pattern[i];
    }
    DcId memory = create_memory_dc();
    select_object(memory, bitmap);
    stretch_blt(dc, width - 40, height - 30, 32, 24, memory, 0, 0, 4, 2, gdi::srccopy);
    delete_dc(memory);
    delete_object(bitmap);
    select_object(dc, create_font(-14, gdi::fw_bold, "Arial"));
    set_text_colour(dc, rgb(255, 255, 255));
    set_background_mode(dc, gdi::transparent);
    text_out(dc, width / 3, height / 2, "Ocutrax");
}

}  // namespace ocutrax::platform::scene
