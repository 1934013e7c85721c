// The exported calls of the calibration display: the setup, target and drift-correction loops,
// the hook setters, the colours, the target size and the sounds, and the display's steps for a
// program that runs its own target loop. Each checks its arguments and calls one internal
// function, inside the C guard.
#include "calibration/cal_colors.h"
#include "calibration/cal_display.h"
#include "calibration/cal_hooks.h"
#include "calibration/cal_sounds.h"
#include "calibration/setup_loops.h"
#include "entry/c_boundary.h"
#include "ocutrax/ocutrax.h"

namespace {

namespace cal = ocutrax::calibration;

// Every hook setter: the hook into its slot, the second argument not read, result 0.
template <typename Hook>
int16_t set_hook(cal::HookSlot<Hook> cal::HookTable::*slot, Hook hook) {
    return ocutrax::guarded<int16_t>(0, [&] {
        (cal::hooks().*slot).set(hook);
        return int16_t{0};
    });
}

}  // namespace

extern "C" {

using ocutrax::guarded;
using ocutrax::guarded_void;

OCUTRAX_API int16_t do_tracker_setup(void) {
    return guarded<int16_t>(-1, [] { return cal::follow_tracker_setup(); });
}

OCUTRAX_API int16_t target_mode_display(void) {
    return guarded<int16_t>(-1, [] { return cal::show_targets(); });
}

OCUTRAX_API int16_t do_drift_correct(int16_t x, int16_t y, int16_t draw, int16_t allow_setup) {
    return guarded<int16_t>(
        -1, [&] { return cal::run_drift_correction(x, y, draw != 0, allow_setup != 0); });
}

OCUTRAX_API int16_t set_setup_cal_display_hook(ocutrax_cal_hook hook, int32_t /*unused*/) {
    return set_hook(&cal::HookTable::setup, hook);
}

OCUTRAX_API int16_t set_clear_cal_display_hook(ocutrax_cal_dc_hook hook, int32_t /*unused*/) {
    return set_hook(&cal::HookTable::clear, hook);
}

OCUTRAX_API int16_t set_erase_cal_target_hook(ocutrax_cal_dc_hook hook, int32_t /*unused*/) {
    return set_hook(&cal::HookTable::erase, hook);
}

OCUTRAX_API int16_t set_draw_cal_target_hook(ocutrax_draw_target_hook hook, int32_t /*unused*/) {
    return set_hook(&cal::HookTable::draw, hook);
}

OCUTRAX_API int16_t set_exit_cal_display_hook(ocutrax_cal_hook hook, int32_t /*unused*/) {
    return set_hook(&cal::HookTable::exit, hook);
}

OCUTRAX_API int16_t set_cal_sound_hook(ocutrax_cal_sound_hook hook, int32_t /*unused*/) {
    return set_hook(&cal::HookTable::sound, hook);
}

OCUTRAX_API int16_t set_record_abort_hide_hook(ocutrax_cal_hook hook, int32_t /*unused*/) {
    return set_hook(&cal::HookTable::record_abort_hide, hook);
}

OCUTRAX_API void set_calibration_colors(uint32_t target, uint32_t background) {
    guarded_void([&] { cal::set_calibration_colours(target, background); });
}

OCUTRAX_API void set_target_size(uint16_t diameter, uint16_t hole) {
    guarded_void([&] { cal::set_target_size(diameter, hole); });
}

OCUTRAX_API void set_cal_sounds(const char* target, const char* success, const char* error) {
    guarded_void([&] { cal::set_sound_texts(cal::SoundSet::calibration, target, success, error); });
}

OCUTRAX_API void set_dcorr_sounds(const char* target, const char* success, const char* error) {
    guarded_void(
        [&] { cal::set_sound_texts(cal::SoundSet::drift_correction, target, success, error); });
}

OCUTRAX_API int16_t ocutrax_setup_cal_display(void) {
    return guarded<int16_t>(-1, [] { return cal::setup_cal_display(); });
}

OCUTRAX_API void ocutrax_clear_cal_display(void) {
    guarded_void([] { cal::clear_cal_display(); });
}

OCUTRAX_API void ocutrax_draw_cal_target(int16_t x, int16_t y) {
    guarded_void([&] { cal::draw_cal_target(x, y); });
}

OCUTRAX_API void ocutrax_erase_cal_target(void) {
    guarded_void([] { cal::erase_cal_target(); });
}

OCUTRAX_API void ocutrax_exit_cal_display(void) {
    guarded_void([] { cal::exit_cal_display(); });
}

OCUTRAX_API void ocutrax_cal_sound(int16_t code) {
    guarded_void([&] { cal::cal_sound(code); });
}

}  // extern "C"
