// The camera image display on the headless screen: placement and scale, the title's text, the
// colour table a palette block makes, the pixels of an image at every depth, and the hooks (and
// the load that unsets them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/image_colours.h"
#include "camera/image_display.h"
#include "camera/image_hooks.h"
#include "camera/image_layout.h"
#include "camera/image_mode.h"
#include "entry/load.h"
#include "ocutrax/ocutrax.h"
#include "platform/handles.h"
#include "platform/notice.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::camera {
namespace {

display_information display_of(int width, int height) {
    display_information d{};
    d.width = width;
    d.height = height;
    d.right = width - 1;
    d.bottom = height - 1;
    return d;
}

// ---- Layout and title ---------------------------------------------------------------------------

TEST(ImageLayout, ScaleAndPlacementFollowTheDisplay) {
    for (const auto& [height, scale] : {std::pair{240, 1},
                                        {379, 1},
                                        {380, 2},
                                        {480, 2},
                                        {600, 3},
                                        {768, 3},
                                        {799, 3},
                                        {800, 4},
                                        {1024, 4}}) {
        EXPECT_EQ(image_scale_for(height), scale) << height;
    }
    // 1024 x 768, 192 x 160 with no position: scale 3, centred a twentieth above the middle.
    const display_information d = display_of(1024, 768);
    const platform::Rect r = place_image(192, 160, 3, d, {});
    EXPECT_EQ(r, (platform::Rect{223, 105, 799, 585}));
    EXPECT_EQ(image_frame(r, 3), (platform::Rect{217, 99, 806, 592}));
    EXPECT_EQ(title_rect(r, 3, d), (platform::Rect{172, 594, 850, 633}));
    // A position given: centred on it.
    const platform::Rect p = place_image(190, 120, 2, d, {100, 100, 500, 400});
    EXPECT_EQ(p, (platform::Rect{110, 130, 490, 370}));
}

TEST(ImageLayout, TitlesInBothFormats) {
    EXPECT_EQ(title_text(80, camera_name(1), -1),
              "          Camera:  LEFT     Threshold:  80            ");
    EXPECT_EQ(title_text(80, camera_name(3), 210),
              "    Camera:  RIGHT     Threshold:  P=80   CR=210       ");
    EXPECT_EQ(title_text(-5, camera_name(2), -1),
              "          Camera:  HEAD     Threshold:  -5            ");
    EXPECT_STREQ(camera_name(0), "");
    EXPECT_STREQ(camera_name(4), "");  // a camera the tracker does not have
    EXPECT_STREQ(camera_name(255), "");
}

// ---- Colours ------------------------------------------------------------------------------------

image_palette_block block_with_ramp(uint8_t first, uint8_t first_value, uint8_t last,
                                    uint8_t last_value) {
    image_palette_block b{};
    b.grey_ramp[0] = first;
    b.grey_ramp[1] = first_value;
    b.grey_ramp[2] = last;
    b.grey_ramp[3] = last_value;
    return b;
}

TEST(ImageColours, RampGradientsAndExtraColoursInTheirOrder) {
    image_palette_block b = block_with_ramp(0, 0, 63, 252);
    b.palette_flags = OCUTRAX_PALETTE_CR_VALID | OCUTRAX_PALETTE_GRADIENT_1;
    b.cr_threshold = 200;
    const uint8_t gradient[8] = {64, 200, 0, 0, 67, 100, 0, 0};
    std::copy(gradient, gradient + 8, b.colors.gradients.color_gradient[0]);
    b.extra_color_count = 2;
    const uint8_t extras[2][4] = {{10, 1, 2, 3}, {131, 9, 8, 7}};
    std::copy(&extras[0][0], &extras[0][0] + 8, &b.colors.extra_colors[0][0]);
    ColourTable t;
    const AppliedPalette applied = build_colour_table(b, t);
    EXPECT_EQ(applied.count, 64 + 4 + 2);
    EXPECT_EQ(applied.cr_threshold, 200);
    EXPECT_EQ(t.red[1], 4);
    EXPECT_EQ(t.blue[63], 252);
    EXPECT_EQ((std::vector<int>{t.red[64], t.red[65], t.red[66], t.red[67]}),
              (std::vector<int>{200, 233, 255, 255}));
    EXPECT_EQ(t.green[65], 0);
    // The extra colours come last and overwrite the ramp.
    EXPECT_EQ((std::vector<int>{t.red[10], t.green[10], t.blue[10]}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(t.red[131], 9);
    b.palette_flags = 0;
    EXPECT_EQ(build_colour_table(b, t).cr_threshold, -1);
}

TEST(ImageColours, BlocksThatWouldReachPastTheTablesStayInside) {
    struct Case {
        const char* name;
        image_palette_block block;
        int count;
    };
    image_palette_block high = block_with_ramp(100, 0, 255, 255);  // ends past entry 131
    image_palette_block falling = block_with_ramp(0, 200, 9, 20);
    image_palette_block single = block_with_ramp(5, 77, 5, 99);  // one entry: its first value
    image_palette_block reversed = block_with_ramp(9, 0, 2, 0);  // nothing, and a negative term
    image_palette_block many = block_with_ramp(0, 0, 0, 0);
    many.extra_color_count = 300;          // only six fit
    many.colors.extra_colors[5][0] = 200;  // an index past the table
    image_palette_block gradient_of_one = block_with_ramp(0, 0, 0, 0);
    gradient_of_one.palette_flags = OCUTRAX_PALETTE_GRADIENT_2;
    const uint8_t g[8] = {131, 250, 0, 0, 131, 255, 0, 0};
    std::copy(g, g + 8, gradient_of_one.colors.gradients.color_gradient[1]);
    const Case cases[] = {
        {"a ramp past entry 131", high, 132},
        {"a falling ramp", falling, 10},
        {"a ramp of one entry", single, 1},
        {"a ramp whose first index is above its last", reversed, 0},
        {"more extra colours than fit", many, 132},
        {"a gradient of one entry", gradient_of_one, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourTable t;
        EXPECT_EQ(build_colour_table(c.block, t).count, c.count);
    }
    ColourTable t;
    build_colour_table(falling, t);
    EXPECT_EQ(t.red[9], 20);
    EXPECT_EQ(t.red[5], 200 - 180 * 5 / 9);
    build_colour_table(single, t);
    EXPECT_EQ(t.red[5], 77);
    build_colour_table(gradient_of_one, t);
    EXPECT_EQ(t.red[131], 250);
}

TEST(ImageColours, FourBitLinesSpreadHighHalfFirst) {
    const uint8_t line[3] = {0x12, 0x34, 0x5F};
    uint8_t pixels[widest_image] = {};
    spread_four_bit_pixels(line, 5, pixels);
    EXPECT_EQ((std::vector<int>(pixels, pixels + 6)), (std::vector<int>{1, 2, 3, 4, 5, 0}));
}

// ---- On the screen ------------------------------------------------------------------------------

intptr_t queue_keys(platform::WindowId window, uint32_t message, uintptr_t wparam,
                    intptr_t lparam) {
    process_key_messages(platform::handle_of_window(window), message, wparam, lparam);
    return 0;
}

class Screen : public ::testing::Test {
  protected:
    void open(int bits) {
        platform::reset_windows();
        ASSERT_TRUE(platform::set_screen_mode({1024, 768, bits, 60.0}));
        window = platform::create_window(
            {"expt", {0, 0, 1024, 768}, true, true, platform::no_window, queue_keys, false});
        ASSERT_EQ(init_expt_graphics(platform::handle_of_window(window), nullptr), 0);
    }
    void TearDown() override {
        exit_image_display();
        close_expt_graphics();
        set_setup_hook(nullptr);
        set_title_hook(nullptr);
        set_line_hook(nullptr);
        set_palette_hook(nullptr);
        set_exit_hook(nullptr);
    }
    // A grey ramp 0 to 127 (grey 2 i), and colour 128 red.
    static image_palette_block palette() {
        image_palette_block b = block_with_ramp(0, 0, 127, 254);
        b.extra_color_count = 1;
        b.colors.extra_colors[0][0] = 128;
        b.colors.extra_colors[0][1] = 255;
        return b;
    }
    static uint8_t pixel_at(int x, int y) {
        if (x == 7 && y == 5) {
            return 128;
        }
        if (x == 8 && y == 5) {
            return 200;  // no colour: black
        }
        return static_cast<uint8_t>((x + 2 * y) % 128);
    }
    // Lines 1 to last (all of them by default) of an image of this size.
    static void draw_image(int width, int lines, int last = -1) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width));
        for (int n = 1; n <= (last < 0 ? lines : last); ++n) {
            for (int x = 0; x < width; ++x) {
                pixels[static_cast<size_t>(x)] = pixel_at(x, n - 1);
            }
            draw_image_line(static_cast<int16_t>(width), static_cast<int16_t>(n),
                            static_cast<int16_t>(lines), pixels.data());
        }
    }
    platform::WindowId window = platform::no_window;
};

// A colour as a screen of that depth holds it: five bits a channel at 16 bits.
platform::Colour on_screen(int bits, uint8_t r, uint8_t g, uint8_t b) {
    if (bits != 16) {
        return platform::rgb(r, g, b);
    }
    auto five = [](uint8_t v) { return static_cast<uint8_t>((v >> 3 << 3) | (v >> 5)); };
    return platform::rgb(five(r), five(g), five(b));
}

TEST_F(Screen, AnImageDrawnAtEveryDepth) {
    for (const int bits : {32, 24, 16, 8}) {
        SCOPED_TRACE(bits);
        open(bits);
        ASSERT_EQ(setup_image_display(192, 160), 0);
        apply_palette_block(palette());
        image_title(80, camera_name(1));
        // The window is cleared to the background colour, the frame is in the target colour.
        EXPECT_EQ(platform::screen_pixel(5, 5), on_screen(bits, 90, 90, 90));
        EXPECT_EQ(platform::screen_pixel(217, 99), on_screen(bits, 250, 250, 250));
        EXPECT_EQ(platform::screen_pixel(805, 591), on_screen(bits, 250, 250, 250));
        // Nothing of the image until its last line is in.
        draw_image(192, 160, 159);
        const platform::Colour before = platform::screen_pixel(223 + 30, 105 + 30);
        EXPECT_EQ(before, on_screen(bits, 90, 90, 90));
        draw_image(192, 160);
        for (const auto& [x, y] :
             {std::pair{0, 0}, {1, 0}, {191, 0}, {0, 159}, {100, 77}, {191, 159}, {7, 5}, {8, 5}}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const uint8_t v = pixel_at(x, y);
            const platform::Colour want =
                v == 128  ? on_screen(bits, 255, 0, 0)
                : v > 128 ? on_screen(bits, 0, 0, 0)
                          : on_screen(bits, static_cast<uint8_t>(2 * v),
                                      static_cast<uint8_t>(2 * v), static_cast<uint8_t>(2 * v));
            // Each pixel is three by three on the screen.
            EXPECT_EQ(platform::screen_pixel(223 + 3 * x, 105 + 3 * y), want);
            EXPECT_EQ(platform::screen_pixel(223 + 3 * x + 2, 105 + 3 * y + 2), want);
        }
        // The title: text in the target colour on the background in its rectangle.
        int text_pixels = 0;
        for (int y = 594; y < 633; ++y) {
            for (int x = 172; x < 850; ++x) {
                text_pixels += platform::screen_pixel(x, y) == on_screen(bits, 250, 250, 250);
            }
        }
        EXPECT_GT(text_pixels, 100);
        exit_image_display();
        // The end of the display clears the window. (On a palette display the system palette
        // then comes back, and with it other colours for the entries drawn with.)
        if (bits != 8) {
            EXPECT_EQ(platform::screen_pixel(223 + 30, 105 + 30), on_screen(bits, 90, 90, 90));
        }
        close_expt_graphics();
    }
}

TEST_F(Screen, WiderImagesAreShown384Wide) {
    open(32);
    ASSERT_EQ(setup_image_display(500, 10), 0);
    EXPECT_EQ(image_display_state().rect.right - image_display_state().rect.left, 384 * 3);
    apply_palette_block(palette());
    std::vector<uint8_t> pixels(500, 127);
    for (int16_t n = 1; n <= 10; ++n) {
        draw_image_line(500, n, 10, pixels.data());
    }
    // A line beyond the image's lines (an image of another size) is left out.
    draw_image_line(500, 11, 10, pixels.data());
    draw_image_line(500, -3, 10, pixels.data());
    const platform::Rect r = image_display_state().rect;
    EXPECT_EQ(platform::screen_pixel(r.left + 3 * 300, r.top + 1), platform::rgb(254, 254, 254));
    EXPECT_EQ(platform::screen_pixel(r.left + 3 * 300, r.bottom + 1), platform::rgb(90, 90, 90));
}

// What the hooks were called with.
struct HookCalls {
    int setup = 0, title = 0, line = 0, palette = 0, exit = 0;
    int16_t setup_result = 0, title_result = 0, line_result = 0, palette_result = 0,
            exit_result = 0;
    int16_t palette_count = -1;
    std::string camera;
};
HookCalls calls;

int16_t setup_hook(int16_t, int16_t) {
    ++calls.setup;
    return calls.setup_result;
}
int16_t title_hook(int16_t, const char* camera) {
    ++calls.title;
    calls.camera = camera;
    return calls.title_result;
}
int16_t line_hook(int16_t, int16_t line, int16_t, const uint8_t*) {
    ++calls.line;
    return line == 1 ? calls.line_result : 0;
}
int16_t palette_hook(int16_t count, const uint8_t*, const uint8_t*, const uint8_t*) {
    ++calls.palette;
    calls.palette_count = count;
    return calls.palette_result;
}
int16_t exit_hook() {
    ++calls.exit;
    return calls.exit_result;
}

TEST_F(Screen, HooksTakeOverTheirSteps) {
    open(32);
    set_setup_hook(setup_hook);
    set_title_hook(title_hook);
    set_line_hook(line_hook);
    set_palette_hook(palette_hook);
    set_exit_hook(exit_hook);

    // A setup hook that draws the display itself: the library draws nothing and calls neither
    // the title nor the exit hook, but the line and palette hooks still.
    calls = {};
    calls.setup_result = 1;
    clear_window(platform::handle_of_window(window), 0x00336699);
    EXPECT_EQ(setup_image_display(192, 160), 0);
    EXPECT_FALSE(image_display_state().active);
    apply_palette_block(palette());
    image_title(80, camera_name(1));
    draw_image(192, 160);
    exit_image_display();
    EXPECT_EQ(calls.setup, 1);
    EXPECT_EQ(calls.title, 0);
    EXPECT_EQ(calls.line, 160);
    EXPECT_EQ(calls.palette, 1);
    EXPECT_EQ(calls.palette_count, 129);
    EXPECT_EQ(calls.exit, 0);
    EXPECT_EQ(platform::screen_pixel(300, 300), platform::rgb(0x99, 0x66, 0x33));

    // -1 fails the display.
    calls.setup_result = -1;
    EXPECT_EQ(setup_image_display(192, 160), -1);

    // Hooks that return 0 let the library draw as well; a line hook that says done keeps its
    // line out of the picture; a title hook that says done keeps the title off.
    calls = {};
    calls.line_result = 1;
    calls.title_result = 1;
    ASSERT_EQ(setup_image_display(192, 160), 0);
    EXPECT_TRUE(image_display_state().active);
    apply_palette_block(palette());
    image_title(80, camera_name(3));
    EXPECT_EQ(calls.camera, " RIGHT ");
    EXPECT_EQ(platform::screen_pixel(511, 610), platform::rgb(90, 90, 90));  // no title
    draw_image(192, 160);
    EXPECT_EQ(platform::screen_pixel(223 + 3, 105), platform::rgb(0, 0, 0));  // line 1 left out
    EXPECT_EQ(platform::screen_pixel(223 + 3, 105 + 3), platform::rgb(6, 6, 6));
    // An exit hook that says done: the display ends without being cleared.
    calls.exit_result = 1;
    exit_image_display();
    EXPECT_EQ(calls.exit, 1);
    EXPECT_FALSE(image_display_state().active);
    EXPECT_EQ(platform::screen_pixel(223 + 3, 105 + 3), platform::rgb(6, 6, 6));

    // A palette hook that says done: no colours are set.
    calls = {};
    calls.palette_result = 1;
    ASSERT_EQ(setup_image_display(192, 160), 0);
    image_palette_block other = palette();
    other.grey_ramp[3] = 0;  // all black, if the library set it
    apply_palette_block(other);
    draw_image(192, 160);
    EXPECT_EQ(platform::screen_pixel(223 + 3, 105 + 3), platform::rgb(6, 6, 6));
}

TEST(ImageHooks, TheLibrarysLoadUnsetsAllFive) {
    set_setup_hook(setup_hook);
    set_title_hook(title_hook);
    set_line_hook(line_hook);
    set_palette_hook(palette_hook);
    set_exit_hook(exit_hook);
    // What the library's constructor ran when this program started, run again as a new load.
    entry::run_load_steps();
    const ImageHooks h = image_hooks();
    EXPECT_EQ(h.setup, nullptr);
    EXPECT_EQ(h.title, nullptr);
    EXPECT_EQ(h.line, nullptr);
    EXPECT_EQ(h.palette, nullptr);
    EXPECT_EQ(h.exit, nullptr);
}

TEST_F(Screen, NoWindowNoDisplay) {
    open(32);
    close_expt_graphics();
    platform::clear_notices();
    EXPECT_EQ(setup_image_display(192, 160), -1);
    const auto notices = platform::shown_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "No valid calibration window.");
    EXPECT_EQ(notices[0].caption, "Calibration Error");
    EXPECT_EQ(notices[0].style, 0x2030u);
    EXPECT_EQ(platform::played_alerts(), (std::vector<uint32_t>{0x30}));
    // Out of the camera image mode (no tracker) the loop ends at once and draws nothing.
    open(32);
    clear_window(platform::handle_of_window(window), 0x00336699);
    EXPECT_EQ(image_mode_display(), 0);
    EXPECT_EQ(platform::screen_pixel(300, 300), platform::rgb(0x99, 0x66, 0x33));
}

}  // namespace
}  // namespace ocutrax::camera
