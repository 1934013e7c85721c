// Sounds are checked here, whatever plays them: a sound without samples, at a rate no device
// plays, or a file that is not a complete PCM WAVE file is refused before any backend sees it.
#include "platform/sound.h"

#include "platform/core/backend.h"
#include "platform/core/wave_file.h"

namespace ocutrax::platform {

SoundResult play_sound(const Sound& sound) {
    if (sound.samples.empty() || sound.rate < lowest_sound_rate ||
        sound.rate > highest_sound_rate) {
        return SoundResult::bad_sound;
    }
    return active_backend().play_sound(sound);
}

SoundResult play_sound_file(const std::string& path) {
    detail::WaveInfo info;
    if (path.empty() || !detail::read_wave_info(path, info)) {
        return SoundResult::bad_sound;
    }
    return active_backend().play_sound_file(path.c_str());
}

uint32_t sound_output_devices() {
    return active_backend().sound_output_devices();
}

}  // namespace ocutrax::platform
