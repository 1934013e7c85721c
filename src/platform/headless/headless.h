// What the headless backend lets tests see and set: nobody listens to its sounds or looks at its
// screen, so it records what would have been heard, and its number of sound devices is whatever
// a test says (1 at first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ocutrax::platform::headless {

struct PlayedSound {
    std::string name;    // the sound's name, or the path of the file played
    size_t samples = 0;  // per channel
    uint32_t rate = 0;
    uint32_t started_ms = 0;  // on the clock of the messages' times
};

std::vector<PlayedSound> played_sounds();
void clear_played_sounds();
void set_sound_output_devices(uint32_t count);

}  // namespace ocutrax::platform::headless
