// The SDL backend under a virtual X server (started when no display is named): it opens only
// when asked, shows the same pixels as the headless backend in every depth, presents changed
// regions and scaled screens, turns its window's keys and mouse into the platform's messages,
// and plays sounds (through SDL's disk driver, which writes what it plays to a file).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disk_audio.h"
#include "platform/constants.h"
#include "platform/core/backend.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "platform/windows.h"
#include "scene.h"
#include "virtual_display.h"
#include "wave_writer.h"

#ifdef OCUTRAX_HAVE_SDL
#include <SDL.h>

#include "platform/sdl/sdl_backend.h"

namespace ocutrax::platform {
namespace {

// A key typed, or a left click at (x, y) of a window, as SDL would report them.
void push_key(SDL_Keycode key) {
    SDL_Event e{};
    e.key.keysym.sym = key;
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}
void push_button(Uint32 window, int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

class SdlBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!display.start()) {
            GTEST_SKIP() << "no display, and Xvfb is not installed";
        }
        setenv("OCUTRAX_DISPLAY", "sdl", 1);
        setenv("OCUTRAX_SDL_WINDOWED", "1", 1);
        reset_windows();
        ASSERT_TRUE(set_screen_mode({160, 120, 32, 60.0}));
        sdl = sdl_backend();
        ASSERT_NE(sdl, nullptr);
    }
    void TearDown() override { close_display(); }

    // The window's pixels, as colour values.
    std::vector<Colour> window_pixels(int32_t& width, int32_t& height) {
        std::vector<uint32_t> raw;
        std::vector<Colour> out;
        if (!sdl::read_window_pixels(raw, width, height)) {
            return out;
        }
        for (uint32_t p : raw) {
            out.push_back(rgb(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                              static_cast<uint8_t>(p)));
        }
        return out;
    }
    // Where the window and the screen (in the window, scaled by `scale`) differ.
    int differences(int scale = 1) {
        int32_t w = 0;
        int32_t h = 0;
        std::vector<Colour> shown = window_pixels(w, h);
        ScreenMode m = screen_mode();
        if (w != m.width * scale || h != m.height * scale) {
            return -1;
        }
        int n = 0;
        for (int32_t y = 0; y < m.height; ++y) {
            for (int32_t x = 0; x < m.width; ++x) {
                Colour c = screen_pixel(x, y);
                n += shown[static_cast<size_t>(y * scale) * static_cast<size_t>(w) +
                           static_cast<size_t>(x * scale)] != c;
            }
        }
        return n;
    }

    ocutrax_test::VirtualDisplay display;
    const DisplayBackend* sdl = nullptr;
};

TEST_F(SdlBackend, OpensOnlyWhenAskedAndClosesWhenTold) {
    WindowId w = create_window({"expt", {0, 0, 160, 120}, true, true, no_window, nullptr, false});
    Message m;
    peek_message(m, {}, true);
    EXPECT_FALSE(retrace_supported());  // no source of the real retrace is read
    (void)retrace_in_progress();
    gdi_flush();
    EXPECT_FALSE(display_is_open());
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_FALSE(sdl::read_window_pixels(pixels, width, height));  // no window was made

    ASSERT_TRUE(open_display());
    EXPECT_STREQ(display_name(), "sdl");
    EXPECT_TRUE(sdl::read_window_pixels(pixels, width, height));
    close_display();
    EXPECT_FALSE(display_is_open());
    EXPECT_FALSE(sdl::read_window_pixels(pixels, width, height));
    destroy_window(w);
}

TEST_F(SdlBackend, ShowsThePixelsTheHeadlessBackendShowsInEveryDepth) {
    for (int bits : {8, 16, 24, 32}) {
        ASSERT_TRUE(set_screen_mode({160, 120, bits, 60.0}));
        DcId dc = get_dc(no_window);
        scene::draw(dc, 160, 120);
        release_dc(no_window, dc);
        ASSERT_TRUE(open_display_on(headless_backend()));
        gdi_flush();
        ASSERT_TRUE(open_display_on(*sdl));  // a backend that opens shows the whole screen
        gdi_flush();
        int32_t w = 0;
        int32_t h = 0;
        std::vector<Colour> shown = window_pixels(w, h);
        ASSERT_EQ(w, 160) << bits;
        ASSERT_EQ(h, 120) << bits;
        int differing = 0;
        for (int32_t y = 0; y < 120; ++y) {
            for (int32_t x = 0; x < 160; ++x) {
                const Colour headless = presented_pixel(x, y);
                differing += shown[static_cast<size_t>(y * 160 + x)] != headless ||
                             headless != screen_pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0) << bits;
        close_display();
    }
}

TEST_F(SdlBackend, PresentsChangedRegionsAndScaledScreens) {
    DcId dc = get_dc(no_window);
    scene::draw(dc, 160, 120);
    ASSERT_TRUE(open_display());
    gdi_flush();
    fill_rect(dc, {30, 40, 35, 44}, create_solid_brush(rgb(200, 100, 0)));
    gdi_flush();
    EXPECT_EQ(last_present().changed, (Rect{30, 40, 35, 44}));
    EXPECT_EQ(differences(), 0);
    release_dc(no_window, dc);

    // A screen half the window's size is shown at twice its size.
    ASSERT_TRUE(set_screen_mode({80, 60, 32, 60.0}));
    dc = get_dc(no_window);
    scene::draw(dc, 80, 60);
    gdi_flush();
    EXPECT_EQ(differences(2), 0);
    release_dc(no_window, dc);
}

TEST_F(SdlBackend, DeliversTypedKeysAndTheMouse) {
    WindowId w = create_window({"expt", {0, 0, 160, 120}, true, true, no_window, nullptr, false});
    ASSERT_TRUE(open_display());
    gdi_flush();
    push_key(SDLK_g);
    push_button(0, 25, 30, true);
    std::vector<Message> got;
    Message m;
    while (peek_message(m, {}, true)) {
        if (m.message == msg::mouse_move) {
            continue;  // the pointer may enter the window on its own
        }
        got.push_back(m);
        translate_message(m);
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].message, msg::key_down);
    EXPECT_EQ(got[0].wparam, static_cast<uintptr_t>('G'));
    EXPECT_EQ(got[0].window, w);
    EXPECT_EQ(got[1].message, msg::character);
    EXPECT_EQ(got[1].wparam, static_cast<uintptr_t>('g'));
    EXPECT_EQ(got[2].message, msg::key_up);
    EXPECT_EQ(got[3].message, msg::left_button_down);
    EXPECT_EQ(got[3].window, w);
    EXPECT_EQ(mouse_x(got[3].lparam), 25);
    EXPECT_EQ(mouse_y(got[3].lparam), 30);
    EXPECT_EQ(got[3].wparam & mouse_bits::left, mouse_bits::left);
}

// SDL's disk driver writes the samples it plays to a file: what was played is read back.
TEST_F(SdlBackend, PlaysSoundsToTheirEnd) {
    const std::string out = "/tmp/ocutrax_sdl_audio_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    ASSERT_TRUE(open_display());
    EXPECT_GE(sound_output_devices(), 1u);
    std::vector<int16_t> samples(2205);  // 100 ms
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(static_cast<int>(i * 37 % 20000) - 10000);
    }
    EXPECT_EQ(play_sound({"ramp", samples, 22050}), SoundResult::played);
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), samples.size() * 2);
    std::vector<int16_t> written(bytes.size() / 2);
    std::memcpy(written.data(), bytes.data(), written.size() * 2);
    EXPECT_TRUE(ocutrax_test::played_alone<int16_t>(written, samples));

    // A WAVE file: SDL reads it and plays its data as it stands.
    std::remove(out.c_str());
    const std::string wave = test::wave_file("sdl", 1, 1, 22050, 16, 1000);
    EXPECT_EQ(play_sound_file(wave), SoundResult::played);
    std::ifstream again(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>());
    std::vector<uint8_t> data(2000);
    for (uint32_t i = 0; i < data.size(); ++i) {
        data[i] = test::wave_byte(i);
    }
    const std::vector<uint8_t> written_bytes(bytes.begin(), bytes.end());
    EXPECT_TRUE(ocutrax_test::played_alone<uint8_t>(written_bytes, data));
    EXPECT_EQ(play_sound_file("/nonexistent/sound.wav"), SoundResult::bad_sound);
    std::remove(wave.c_str());
    std::remove(out.c_str());
}

// A dialog in a window of its own: the picture the headless backend records, and a click on its
// Cancel in that window tells the dialog's procedure.
TEST_F(SdlBackend, ShowsDialogsInWindowsOfTheirOwnAndTakesTheirInput) {
    static int cancels = 0;
    const ProgressDialogSpec params{
        no_window, "File Transfer", "Transferring TEST.TRK", 100,
        [](WindowId, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
            cancels += message == msg::command;
            return 0;
        }};
    ASSERT_TRUE(open_display_on(headless_backend()));
    WindowId d = create_progress_dialog(params);
    set_progress_position(d, 40);
    const headless::ShownDialog recorded = headless::shown_dialogs().back();
    destroy_window(d);

    ASSERT_TRUE(open_display_on(*sdl));
    d = create_progress_dialog(params);
    ASSERT_NE(d, no_window);
    set_progress_position(d, 40);
    std::vector<uint32_t> shown;
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_TRUE(sdl::read_dialog_pixels(d, shown, w, h));
    EXPECT_EQ(w, recorded.width);
    EXPECT_EQ(h, recorded.height);
    EXPECT_TRUE(shown == recorded.picture);

    Rect cancel;
    for (const auto& [id, rect] : recorded.buttons) {
        if (id == dialog_item::cancel) {
            cancel = rect;
        }
    }
    push_button(sdl::dialog_window_id(d), cancel.left + 5, cancel.top + 5, true);
    push_button(sdl::dialog_window_id(d), cancel.left + 5, cancel.top + 5, false);
    Message m;
    while (peek_message(m, {}, true)) {
        is_dialog_message(d, m);
    }
    EXPECT_EQ(cancels, 1);
    destroy_window(d);
    EXPECT_EQ(sdl::dialog_window_id(d), 0u);

    // Keys typed while a modal dialog is in front reach its edit box.
    for (SDL_Keycode key : {SDLK_o, SDLK_k, SDLK_RETURN}) {
        push_key(key);
    }
    EditDialogResult r = run_edit_dialog({no_window, "Name", "Name:", "", 8, true});
    EXPECT_EQ(r.end, DialogEnd::ok);
    EXPECT_EQ(r.text, "OK");
}

TEST(SdlChoice, AutoTakesHeadlessWithoutADisplay) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_STREQ(choose_backend("auto").name, "headless");
    EXPECT_STREQ(choose_backend("sdl").name, "headless");
    EXPECT_STREQ(choose_backend("headless").name, "headless");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_STREQ(choose_backend("auto").name, "sdl");
}

}  // namespace
}  // namespace ocutrax::platform
#endif
