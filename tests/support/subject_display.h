// The fixture of tests that run the library's setup, calibration and recording loops against the
// simulated tracker: connected as SimulatorLink connects, with a 1024 x 768 experiment window
// (the simulator's display coordinates) whose window procedure queues its keys, as an
// experiment's does, and hooks that watch the calibration display without taking its steps
// over: each sound played, each target drawn and erased, each setup and hiding, in order.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "simulator_link.h"

namespace ocutrax_test {

// What the calibration display did, in order: "setup", "draw X Y", "erase", "clear", "exit",
// "hide", and each sound as "sound N".
struct DisplaySteps {
    std::vector<std::string> steps;
    std::vector<int16_t> sounds;
    std::vector<std::string> targets_drawn() const {
        std::vector<std::string> out;
        for (const std::string& s : steps) {
            if (s.rfind("draw ", 0) == 0) {
                out.push_back(s.substr(5));
            }
        }
        return out;
    }
    int count(const std::string& step) const {
        int n = 0;
        for (const std::string& s : steps) {
            n += s == step ? 1 : 0;
        }
        return n;
    }
};

inline DisplaySteps& display_steps() {
    static DisplaySteps steps;
    return steps;
}
// How many times the calibration display was set up: read by a script's thread.
inline std::atomic<int>& display_setups() {
    static std::atomic<int> count{0};
    return count;
}

class SubjectDisplay : public SimulatorLink {
  protected:
    SubjectDisplay() {
        // Each target is taken once the simulated gaze has held still on it this long. The
        // simulated subject looks at each target the moment the tracker shows it, drawn or not:
        // under a sanitizer, whose pace can keep the display computer's target loop from seeing
        // a target for a few hundred milliseconds, the subject holds it longer.
#ifdef OCUTRAX_SANITIZER_BUILD
        options.auto_accept_ms = 400;
#else
        options.auto_accept_ms = 60;
#endif
    }

    void SetUp() override {
        SimulatorLink::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        open_window();
    }

    void TearDown() override {
        set_setup_cal_display_hook(nullptr, 0);
        set_draw_cal_target_hook(nullptr, 0);
        set_erase_cal_target_hook(nullptr, 0);
        set_clear_cal_display_hook(nullptr, 0);
        set_exit_cal_display_hook(nullptr, 0);
        set_cal_sound_hook(nullptr, 0);
        set_record_abort_hide_hook(nullptr, 0);
        close_expt_graphics();
        terminal_break(0);
        if (window != nullptr) {
            platform_destroy_window(window);
        }
        SimulatorLink::TearDown();
    }

    void open_window() {
        ASSERT_EQ(platform_set_screen_mode(1024, 768, 32, 60.0), 0);
        window = platform_create_window("subject", 0, 0, 1024, 768, queue_keys);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(init_expt_graphics(window, nullptr), 0);
        display_steps() = {};
        display_setups() = 0;
        set_setup_cal_display_hook(watch_setup, 0);
        set_draw_cal_target_hook(watch_draw, 0);
        set_erase_cal_target_hook(watch_erase, 0);
        set_clear_cal_display_hook(watch_clear, 0);
        set_exit_cal_display_hook(watch_exit, 0);
        set_cal_sound_hook(watch_sound, 0);
        set_record_abort_hide_hook(watch_hide, 0);
    }

    // A tracker command with its result awaited.
    void command(const char* text) {
        ASSERT_EQ(ocutrax_timed_command(2000, text), 0) << text;
    }

    // The commands the tracker executed, in order.
    std::vector<std::string> commands_sent() const {
        std::vector<std::string> out;
        for (const ocutrax_sim::CommandRecord& c : sim->commands()) {
            out.push_back(c.text);
        }
        return out;
    }
    int times_sent(const std::string& text) const {
        int n = 0;
        for (const std::string& c : commands_sent()) {
            n += c == text ? 1 : 0;
        }
        return n;
    }

    ocutrax_window window = nullptr;

  private:
    static intptr_t queue_keys(ocutrax_window w, uint32_t message, uintptr_t wparam,
                               intptr_t lparam) {
        process_key_messages(w, message, wparam, lparam);
        return 0;
    }
    static void note(std::string step) {
        display_steps().steps.push_back(std::move(step));
    }
    static int16_t watch_setup() {
        note("setup");
        ++display_setups();
        return 0;
    }
    static int16_t watch_draw(ocutrax_dc, int16_t* x, int16_t* y) {
        note("draw " + std::to_string(*x) + " " + std::to_string(*y));
        return 0;
    }
    static int16_t watch_erase(ocutrax_dc) {
        note("erase");
        return 0;
    }
    static int16_t watch_clear(ocutrax_dc) {
        note("clear");
        return 0;
    }
    static int16_t watch_exit() {
        note("exit");
        return 0;
    }
    static int16_t watch_sound(int16_t* code) {
        display_steps().sounds.push_back(*code);
        return 0;
    }
    static int16_t watch_hide() {
        note("hide");
        return 0;
    }
};

}  // namespace ocutrax_test
