// The hooks: a setup hook that takes the display over, a draw hook that moves the target, hooks
// that say they did their step (also with -1), the record-abort hiding step, and the load that
// unsets them all.
#include <string>

#include "calibration/cal_hooks.h"
#include "calibration_fixture.h"
#include "display/display_palette.h"
#include "entry/load.h"

namespace ocutrax::calibration::test {
namespace {

// What the hooks saw, in order, and what they answer.
struct Calls {
    std::string log;
    int16_t answer = 0;
    int16_t dx = 0;
};
Calls calls;

int16_t setup_hook() {
    calls.log += "setup ";
    return calls.answer;
}
int16_t clear_hook(ocutrax_dc dc) {
    calls.log += dc != nullptr ? "clear " : "clear-without-context ";
    return calls.answer;
}
int16_t erase_hook(ocutrax_dc) {
    calls.log += "erase ";
    return calls.answer;
}
int16_t draw_hook(ocutrax_dc, int16_t* x, int16_t* y) {
    calls.log += "draw " + std::to_string(*x) + "," + std::to_string(*y) + " ";
    *x = static_cast<int16_t>(*x + calls.dx);
    return calls.answer;
}
int16_t exit_hook() {
    calls.log += "exit ";
    return calls.answer;
}

void set_all_drawing_hooks() {
    set_setup_cal_display_hook(setup_hook, 0);
    set_clear_cal_display_hook(clear_hook, 0);
    set_erase_cal_target_hook(erase_hook, 0);
    set_draw_cal_target_hook(draw_hook, 0);
    set_exit_cal_display_hook(exit_hook, 0);
}

TEST_F(CalibrationDisplay, ASetupHookThatReturnsOneTakesTheDisplayOver) {
    open({256, 192, 8, 60.0});
    ASSERT_EQ(setup_cal_display(), 0);  // the library's own display first: its palette is laid
    ASSERT_TRUE(display::display_palette().built);
    paint({0, 0, 256, 192}, marker);
    const std::vector<pl::Colour> before = pixels({0, 0, 256, 192});
    set_all_drawing_hooks();
    calls = {"", 1, 0};
    EXPECT_EQ(setup_cal_display(), 0);
    EXPECT_FALSE(library_draws());
    // Later steps only call their hooks, whatever those answer.
    calls.answer = 0;
    clear_cal_display();
    draw_cal_target(100, 100);
    erase_cal_target();
    exit_cal_display();
    EXPECT_EQ(calls.log, "setup clear draw 100,100 erase exit ");
    EXPECT_TRUE(before == pixels({0, 0, 256, 192})) << "the library drew nothing";
    EXPECT_TRUE(display::display_palette().built) << "nor gave the palette back";

    // The next setup without a hook draws again.
    set_setup_cal_display_hook(nullptr, 0);
    calls.log.clear();
    ASSERT_EQ(setup_cal_display(), 0);
    EXPECT_TRUE(library_draws());
    EXPECT_EQ(calls.log, "clear ");  // the clear hook is asked first, and said not done
    EXPECT_EQ(other_than({0, 0, 256, 192}, initial_background), 0);
}

TEST_F(CalibrationDisplay, ASetupHookThatFailsLeavesTheLibraryNotDrawing) {
    open();
    paint({0, 0, 256, 192}, marker);
    set_setup_cal_display_hook(setup_hook, 0);
    calls = {"", -1, 0};
    EXPECT_EQ(setup_cal_display(), -1);
    EXPECT_FALSE(library_draws());
    draw_cal_target(100, 100);
    clear_cal_display();
    EXPECT_EQ(other_than({0, 0, 256, 192}, marker), 0);
    EXPECT_TRUE(pl::shown_notices().empty()) << "the warning is for a missing window only";
}

TEST_F(CalibrationDisplay, ADrawHookThatMovesTheTargetGetsItDrawnAndErasedThere) {
    open();
    set_draw_cal_target_hook(draw_hook, 0);
    ASSERT_EQ(setup_cal_display(), 0);
    calls = {"", 0, 10};
    draw_cal_target(100, 100);
    EXPECT_EQ(calls.log, "draw 100,100 ");
    EXPECT_EQ(shown_target().x, 110);
    EXPECT_EQ(shown_target().y, 100);
    // Radius 8 around (110, 100): the disc covers 102..117.
    EXPECT_EQ(extent_of(initial_target), (pl::Rect{102, 92, 118, 108}));
    erase_cal_target();
    EXPECT_EQ(extent_of(initial_target), pl::Rect{});
    EXPECT_EQ(other_than({0, 0, 256, 192}, initial_background), 0);
}

TEST_F(CalibrationDisplay, HooksThatSayDoneReplaceTheLibrarysStep) {
    open();
    set_all_drawing_hooks();
    set_setup_cal_display_hook(nullptr, 0);
    // 1 and -1 both mean "done": only 0 leaves the step to the library.
    for (const int16_t done : {int16_t{1}, int16_t{-1}}) {
        calls = {"", 0, 0};
        ASSERT_EQ(setup_cal_display(), 0);
        paint({0, 0, 256, 192}, marker);
        calls = {"", done, 5};
        draw_cal_target(100, 100);
        EXPECT_EQ(shown_target().x, 100) << "the position before the hook is kept";
        erase_cal_target();
        clear_cal_display();
        EXPECT_EQ(other_than({0, 0, 256, 192}, marker), 0) << done;
        calls.answer = done;
        exit_cal_display();
        EXPECT_EQ(other_than({0, 0, 256, 192}, marker), 0) << done;
        EXPECT_EQ(calls.log, "draw 100,100 erase clear exit ");
    }
}

TEST_F(CalibrationDisplay, RecordAbortHidingClearsTheWindowUnlessTheHookDidIt) {
    // A window from the screen's corner: the window's clearing fills its screen rectangle as
    // the window's own coordinates, which agree only there.
    open({256, 192, 32, 60.0}, {0, 0, 110, 90});
    set_calibration_colors(0x00FFFFFF, 0x00102030);
    set_record_abort_hide_hook(setup_hook, 0);  // any hook of no arguments
    paint({0, 0, 256, 192}, marker);
    calls = {"", 7, 0};
    EXPECT_EQ(hide_for_record_abort(), 7);
    EXPECT_EQ(other_than({0, 0, 256, 192}, marker), 0);
    calls = {"", 0, 0};
    EXPECT_EQ(hide_for_record_abort(), 0);
    EXPECT_EQ(other_than({0, 0, 110, 90}, pl::rgb(0x30, 0x20, 0x10)), 0);
    EXPECT_EQ(other_than({0, 90, 256, 192}, marker), 0);
    set_record_abort_hide_hook(nullptr, 0);
    paint({0, 0, 256, 192}, marker);
    EXPECT_EQ(hide_for_record_abort(), 0);
    EXPECT_EQ(other_than({0, 0, 110, 90}, pl::rgb(0x30, 0x20, 0x10)), 0);
}

int16_t sound_hook(int16_t*) {
    return 0;
}

TEST_F(CalibrationDisplay, TheLibrarysLoadUnsetsEveryHook) {
    set_all_drawing_hooks();
    set_cal_sound_hook(sound_hook, 0);
    set_record_abort_hide_hook(setup_hook, 0);
    HookTable& h = hooks();
    ASSERT_TRUE(h.setup.get() && h.clear.get() && h.erase.get() && h.draw.get() && h.exit.get() &&
                h.sound.get() && h.record_abort_hide.get());
    // What the library's constructor ran when this program started, run again as a new load.
    entry::run_load_steps();
    EXPECT_EQ(h.setup.get(), nullptr);
    EXPECT_EQ(h.clear.get(), nullptr);
    EXPECT_EQ(h.erase.get(), nullptr);
    EXPECT_EQ(h.draw.get(), nullptr);
    EXPECT_EQ(h.exit.get(), nullptr);
    EXPECT_EQ(h.sound.get(), nullptr);
    EXPECT_EQ(h.record_abort_hide.get(), nullptr);
    // The library's own drawing is back.
    open({256, 192, 32, 60.0});
    calls = {"", 1, 0};
    EXPECT_EQ(setup_cal_display(), 0);
    EXPECT_TRUE(library_draws());
    EXPECT_EQ(calls.log, "");
}

}  // namespace
}  // namespace ocutrax::calibration::test
