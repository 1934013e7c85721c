// The SDL backend under a virtual X server: the screen appears in a real window, and a key
// typed into that window arrives as the library's key messages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/backend.h"
#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "platform/windows.h"

#ifdef OCUTRAX_HAVE_SDL
#include <SDL.h>

#include "platform/sdl/sdl_backend.h"

namespace ocutrax::platform {
namespace {

// Starts Xvfb on a free display number and stops it at the end.
class VirtualDisplay {
  public:
    bool start() {
        for (int n = 90 + getpid() % 200; n < 400; ++n) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            struct stat st;
            if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) {
                continue;
            }
            std::string display = ":" + std::to_string(n);
            pid_ = fork();
            if (pid_ == 0) {
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "320x240x24", "-nolisten",
                       "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 100; ++i) {
                if (stat(socket.c_str(), &st) == 0) {
                    setenv("DISPLAY", display.c_str(), 1);
                    return true;
                }
                int status;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        }
        return false;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

  private:
    pid_t pid_ = -1;
};

TEST(SdlBackend, ShowsTheScreenAndDeliversTypedKeys) {
    if (system("command -v Xvfb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    VirtualDisplay x;
    ASSERT_TRUE(x.start());
    setenv("OCUTRAX_DISPLAY", "sdl", 1);
    setenv("OCUTRAX_SDL_WINDOWED", "1", 1);
    ASSERT_TRUE(set_screen_mode({160, 120, 32, 60.0}));
    ASSERT_STREQ(display_backend().name, "sdl");
    EXPECT_FALSE(retrace_supported());

    WindowId w = create_window({"expt", {0, 0, 160, 120}, true, true, no_window, nullptr, false});
    DcId dc = get_dc(w);
    fill_rect(dc, {0, 0, 160, 120}, create_solid_brush(rgb(0, 0, 255)));
    fill_rect(dc, {10, 20, 30, 40}, create_solid_brush(rgb(255, 0, 0)));
    release_dc(w, dc);
    gdi_flush();

    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(sdl::read_window_pixels(pixels, width, height));
    ASSERT_EQ(width, 160);
    ASSERT_EQ(height, 120);
    EXPECT_EQ(pixels[25 * 160 + 15], 0xFF0000u);
    EXPECT_EQ(pixels[25 * 160 + 30], 0x0000FFu);
    EXPECT_EQ(pixels[0], 0x0000FFu);

    // A key typed at the window: SDL's event becomes the key-down and character messages.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_g;
    e.key.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    std::vector<Message> got;
    Message m;
    while (peek_message(m, {}, true)) {
        got.push_back(m);
        translate_message(m);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, msg::key_down);
    EXPECT_EQ(got[0].wparam, static_cast<uintptr_t>('G'));
    EXPECT_EQ(got[0].window, w);
    EXPECT_EQ(got[1].message, msg::character);
    EXPECT_EQ(got[1].wparam, static_cast<uintptr_t>('g'));
    EXPECT_EQ(got[2].message, msg::key_up);
    display_backend().close();
}

TEST(SdlBackend, AutoFallsBackToHeadlessWithoutADisplay) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_STREQ(choose_backend("auto").name, "headless");
    EXPECT_STREQ(choose_backend("sdl").name, "headless");
    EXPECT_STREQ(choose_backend("headless").name, "headless");
}

}  // namespace
}  // namespace ocutrax::platform
#endif
