// The feedback sounds of the calibration display: for each of the six sounds (target, success
// and error of calibration and of drift correction) a text that names a WAVE file to play, ""
// for the library's own sound, or "off" / "OFF" for silence; a sound that cannot be played
// falls back to the system's beep, one to three times by its kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ocutrax::calibration {

// Sound codes, as the loops pass them to cal_sound.
namespace sound_code {
constexpr int16_t calibration_target = 1;
constexpr int16_t calibration_success = 0;
constexpr int16_t calibration_error = -1;
constexpr int16_t drift_target = 3;
constexpr int16_t drift_success = 2;
constexpr int16_t drift_error = -2;
}  // namespace sound_code

// The longest sound text taken.
constexpr std::size_t max_sound_text = 199;

enum class SoundSet { calibration, drift_correction };

// Counts the sound output devices, then takes the three texts (target, success, error) of the
// set. The texts are taken together or not at all: false, with the three texts as they were,
// when one is missing or longer than max_sound_text.
bool set_sound_texts(SoundSet set, const char* target, const char* success, const char* error);
std::string sound_text(SoundSet set, int kind);  // kind: 0 target, 1 success, 2 error
uint32_t wave_device_count();

// Plays the sound of the code, after the sound hook (which may change the code or do the step).
void cal_sound(int16_t code);

}  // namespace ocutrax::calibration
