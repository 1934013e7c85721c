#include "camera/image_display.h"

#include <algorithm>
#include <string>
#include <vector>

#include "calibration/cal_display.h"
#include "camera/image_colours.h"
#include "camera/image_hooks.h"
#include "camera/image_layout.h"
#include "display/display_information.h"
#include "display/display_palette.h"
#include "display/graphics_environment.h"
#include "entry/never_destroyed.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/notice.h"
#include "platform/palettes.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::camera {

namespace {

constexpr int most_placed_colours = 130;  // the display palette's image entries

struct DisplayState {
    bool active = false;
    bool library_draws = true;
    int scale = 1;
    platform::Rect rect;
    // The image's bitmap: width x lines at the display's depth, rows bottom-up.
    platform::ObjectId dib = 0;
    uint8_t* bits = nullptr;
    int width = 0;
    int lines = 0;
    int bits_per_pixel = 0;
    int stride = 0;
    platform::DibSource source;
    ColourTable colours;
    PixelTables tables;
    int cr_threshold = -1;
    int last_title_cr = -1;
};

DisplayState& state() {
    static NeverDestroyed<DisplayState> s;
    return *s;
}

uint32_t palette_relative(uint32_t colour) {
    return colour | platform::gdi::palette_relative_flag;
}

// The experiment window's context, with the display palette selected and realized on a palette
// display (made afresh from the image colours when asked), for the length of one drawing step.
class WindowContext {
  public:
    WindowContext(platform::WindowId window, bool refresh_palette)
        : window_(window), dc_(platform::get_dc(window)) {
        if (!platform::is_palette_device()) {
            return;
        }
        const platform::ObjectId palette = refresh_palette ? display::update_display_palette()
                                                           : display::display_palette().palette;
        if (palette != 0) {
            old_palette_ = platform::select_palette(dc_, palette, false);
            platform::realize_palette(dc_);
        }
    }
    ~WindowContext() {
        if (old_palette_ != 0) {
            platform::select_palette(dc_, old_palette_, false);
        }
        platform::gdi_flush();
        platform::release_dc(window_, dc_);
    }
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;
    platform::DcId dc() const { return dc_; }

  private:
    platform::WindowId window_;
    platform::DcId dc_;
    platform::ObjectId old_palette_ = 0;
};

// The window cleared to the background colour, and the frame in the target colour.
void clear_and_frame(platform::DcId dc, platform::WindowId window, const DisplayState& s) {
    const display::DisplayPalette& p = display::display_palette();
    platform::Rect w;
    platform::window_rect(window, w);
    const platform::ObjectId brush =
        platform::create_solid_brush(palette_relative(p.background.colour));
    const platform::ObjectId old_brush = platform::select_object(dc, brush);
    const platform::ObjectId old_pen = platform::select_object(dc, platform::null_pen());
    // Its screen coordinates serve as the window's own (the window covers the screen from its
    // corner); the null pen leaves one pixel out on the right and bottom, the + 1 covers it.
    platform::rectangle(dc, w.left, w.top, w.right + 1, w.bottom + 1);
    const platform::ObjectId pen =
        platform::create_pen(platform::PenStyle::solid, s.scale, palette_relative(p.target.colour));
    platform::select_object(dc, pen);
    platform::select_object(dc, platform::null_brush());
    const platform::Rect f = image_frame(s.rect, s.scale);
    platform::rectangle(dc, f.left, f.top, f.right, f.bottom);
    platform::select_object(dc, old_brush);
    platform::select_object(dc, old_pen);
    platform::delete_object(brush);
    platform::delete_object(pen);
}

// The image's bitmap at the display's depth; none for a depth without a pixel table or a size
// that cannot be made (lines are then not drawn).
void make_bitmap(DisplayState& s, int width, int lines, int bits) {
    s.width = std::clamp(width, 0, widest_image);
    s.lines = std::max(lines, 0);
    s.bits_per_pixel = bits;
    s.stride = (bits / 8 * s.width + 3) / 4 * 4;
    s.source = {};
    s.source.format = platform::BitmapFormat{s.width, s.lines, bits, {}};
    const bool known_depth = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    s.dib = known_depth && s.width > 0 && s.lines > 0
                ? platform::create_dib_section(s.source.format)
                : 0;
    s.bits = s.dib != 0 ? platform::bitmap_bits(s.dib) : nullptr;
    s.source.bits = s.bits;
    if (bits == 8) {
        // On a palette display the pixels are indices of the display palette.
        s.source.palette_indices.resize(256);
        for (uint16_t i = 0; i < 256; ++i) {
            s.source.palette_indices[i] = i;
        }
    }
}

void release_bitmap(DisplayState& s) {
    if (s.dib != 0) {
        platform::delete_object(s.dib);
    }
    s.dib = 0;
    s.bits = nullptr;
    s.source.bits = nullptr;
}

// The picture to the screen, scaled into its rectangle.
void blit_image(DisplayState& s) {
    if (s.bits == nullptr) {
        return;
    }
    WindowContext c(display::experiment_window(), false);
    const uint32_t usage = platform::is_palette_device() && display::display_palette().palette != 0
                               ? platform::gdi::dib_pal_colors
                               : platform::gdi::dib_rgb_colors;
    platform::stretch_dibits(c.dc(), s.rect.left, s.rect.top, s.width * s.scale, s.lines * s.scale,
                             0, 0, s.width, s.lines, s.source, usage, platform::gdi::srccopy);
}

}  // namespace

int16_t setup_image_display(int16_t width, int16_t lines) {
    DisplayState& s = state();
    if (s.active) {
        return 0;
    }
    const platform::WindowId window = display::bring_window_forward(display::experiment_window());
    if (window == platform::no_window) {
        platform::alert_sound(platform::alert_kind::exclamation);
        platform::show_notice(
            "No valid calibration window.", "Calibration Error",
            platform::notice_style::task_modal | platform::notice_style::exclamation);
        return -1;
    }
    s.library_draws = false;
    if (const auto hook = image_hooks().setup) {
        const int16_t r = hook(width, lines);
        if (r == -1) {
            return -1;
        }
        if (r != 0) {
            return 0;  // the program draws the display; the library stays out of it
        }
    }
    s.library_draws = true;
    display::map_display_palette();
    const display_information& info = display::current_display_information();
    WindowContext c(window, true);
    s.scale = image_scale_for(info.height);
    s.rect = place_image(std::clamp<int>(width, 0, widest_image), std::max<int>(lines, 0), s.scale,
                         info, camera_image_position());
    clear_and_frame(c.dc(), window, s);
    make_bitmap(s, width, lines, info.bits_per_pixel);
    s.active = true;
    return 0;
}

void image_title(int16_t threshold, const char* camera) {
    DisplayState& s = state();
    const platform::WindowId window = display::experiment_window();
    if (!s.active || !platform::is_window(window)) {
        return;
    }
    s.last_title_cr = s.cr_threshold;
    if (const auto hook = image_hooks().title; hook != nullptr && hook(threshold, camera) != 0) {
        return;
    }
    if (!s.library_draws) {
        return;
    }
    const display_information& info = display::current_display_information();
    const display::DisplayPalette& p = display::display_palette();
    const std::string text = title_text(threshold, camera, s.cr_threshold);
    WindowContext c(window, false);
    platform::set_background_mode(c.dc(), platform::gdi::opaque);
    platform::set_background_colour(c.dc(), palette_relative(p.background.colour));
    platform::set_text_colour(c.dc(), palette_relative(p.target.colour));
    const platform::ObjectId font = platform::create_font(6 * s.scale + 8, 0, "Arial Bold");
    const platform::ObjectId old_font = platform::select_object(c.dc(), font);
    platform::draw_text(c.dc(), text, title_rect(s.rect, s.scale, info), platform::gdi::dt_center);
    platform::select_object(c.dc(), old_font);
    platform::delete_object(font);
}

void draw_image_line(int16_t width, int16_t line, int16_t lines, const uint8_t* pixels) {
    DisplayState& s = state();
    if (const auto hook = image_hooks().line;
        hook != nullptr && hook(width, line, lines, pixels) != 0) {
        return;
    }
    if (!s.library_draws) {
        return;
    }
    // Line 1 is the top row of the bottom-up picture: row lines - 1 from the start of its
    // memory. A line that falls outside the bitmap (an image of another size than the first) is
    // left out; a longer one is cut to the bitmap's width.
    const int row = lines - line;
    if (s.bits != nullptr && row >= 0 && row < s.lines) {
        write_pixel_row(s.tables, s.bits_per_pixel, pixels, std::min<int>(width, s.width),
                        s.bits + static_cast<size_t>(row) * static_cast<size_t>(s.stride));
    }
    if (line == lines) {
        blit_image(s);
    }
}

void set_image_palette(int16_t count, const uint8_t* red, const uint8_t* green,
                       const uint8_t* blue) {
    DisplayState& s = state();
    if (const auto hook = image_hooks().palette;
        hook != nullptr && hook(count, red, green, blue) != 0) {
        return;
    }
    if (!s.library_draws) {
        return;
    }
    const int n = std::clamp<int>(count, 0, image_colour_count);
    if (s.bits_per_pixel != 8) {
        ColourTable table;
        std::copy(red, red + n, table.red.begin());
        std::copy(green, green + n, table.green.begin());
        std::copy(blue, blue + n, table.blue.begin());
        fill_true_colour_tables(table, n, s.tables);
        return;
    }
    display::DisplayPalette& p = display::display_palette();
    const int placed = std::min(n, most_placed_colours);
    for (int k = 0; k < placed; ++k) {
        platform::PaletteEntry& e = p.image_colors[static_cast<size_t>(k)];
        e.red = red[k];
        e.green = green[k];
        e.blue = blue[k];
    }
    if (!platform::is_palette_device()) {
        return;
    }
    display::update_display_palette();
    // Colour k is the k-th entry of the image ranges taken in order.
    int k = 0;
    for (const display::ImageRange& r : p.image_ranges) {
        for (int i = 0; i < r.count && k < placed; ++i, ++k) {
            s.tables.index8[static_cast<size_t>(k)] = static_cast<uint8_t>(r.start + i);
        }
    }
}

void exit_image_display() {
    DisplayState& s = state();
    if (!s.active) {
        return;
    }
    if (const auto hook = image_hooks().exit; hook != nullptr && hook() != 0) {
        s.active = false;
        return;
    }
    if (s.library_draws) {
        release_bitmap(s);
        // The window as the calibration display leaves it between targets.
        calibration::clear_cal_display();
        s.active = false;
        display::restore_system_palette();
    }
}

void apply_palette_block(const image_palette_block& block) {
    DisplayState& s = state();
    const AppliedPalette applied = build_colour_table(block, s.colours);
    s.cr_threshold = applied.cr_threshold;
    set_image_palette(static_cast<int16_t>(applied.count), s.colours.red.data(),
                      s.colours.green.data(), s.colours.blue.data());
}

int image_cr_threshold() {
    return state().cr_threshold;
}

bool note_cr_threshold(const image_palette_block& block) {
    const int cr = (block.palette_flags & OCUTRAX_PALETTE_CR_VALID) != 0 ? block.cr_threshold : -1;
    if (cr == state().cr_threshold) {
        return false;
    }
    state().cr_threshold = cr;
    return true;
}

int last_title_cr() {
    return state().last_title_cr;
}

void forget_title() {
    state().last_title_cr = -1;
}

ImageDisplayState image_display_state() {
    const DisplayState& s = state();
    return {s.active, s.library_draws, s.scale, s.rect};
}

}  // namespace ocutrax::camera
