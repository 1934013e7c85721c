// Sound: playing a sound to its end, from 16-bit mono samples or from a WAVE file, and the
// number of sound output devices (what PlaySoundA and waveOutGetNumDevs give the library). The
// core checks what it is given and the display backend in use plays it: `sdl` on the default
// audio device, `headless` by recording what would have been heard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ocutrax::platform {

enum class SoundResult {
    played,         // the sound has been played to its end
    bad_sound,      // no samples, an impossible rate, or a file that is missing or not a WAVE
    no_device,      // no output device could be opened
    not_supported,  // the backend plays no sound at all
};

// 16-bit signed mono samples at a rate in samples per second. The name says which sound it is
// (a resource's number, say); it is what a recorded sound is known by.
struct Sound {
    std::string name;
    std::span<const int16_t> samples;
    uint32_t rate = 22050;
};

// Both return once the sound has ended (or at once, with the reason, when it cannot be played).
SoundResult play_sound(const Sound& sound);
SoundResult play_sound_file(const std::string& path);
// The number of sound output devices (0: none; a sound cannot be played).
uint32_t sound_output_devices();

// The sample rates a sound may have.
constexpr uint32_t lowest_sound_rate = 1000;
constexpr uint32_t highest_sound_rate = 192000;

}  // namespace ocutrax::platform
