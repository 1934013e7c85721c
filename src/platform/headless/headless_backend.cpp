// The headless backend: nobody looks at the screen, so presenting and input do nothing (the
// core keeps the picture it would have shown); the retrace is the screen's simulated one.
// Nobody could answer a notice either: it is acknowledged at once. Sounds are recorded with
// their length and the time they were played, and return at once; dialogs are answered from the
// tests' script (dialog_script.cpp).
#include "entry/never_destroyed.h"
#include "platform/headless/dialog_script.h"
#include "platform/headless/headless.h"

#include <atomic>
#include <mutex>

#include "platform/core/backend.h"
#include "platform/core/wave_file.h"
#include "platform/core/world.h"
#include "platform/notice.h"
#include "platform/screen.h"

namespace ocutrax::platform {

namespace {

struct Sounds {
    std::mutex mutex;
    std::vector<headless::PlayedSound> played;
    std::atomic<uint32_t> devices{1};
};

Sounds& sounds() {
    static NeverDestroyed<Sounds> s;
    return *s;
}

SoundResult record(const std::string& name, size_t samples, uint32_t rate) {
    Sounds& s = sounds();
    if (s.devices.load() == 0) {
        return SoundResult::no_device;
    }
    std::lock_guard lock(s.mutex);
    s.played.push_back(headless::PlayedSound{name, samples, rate, detail::message_time()});
    return SoundResult::played;
}

SoundResult record_sound(const Sound& sound) {
    return record(sound.name, sound.samples.size(), sound.rate);
}

SoundResult record_sound_file(const char* path) {
    detail::WaveInfo info;
    if (!detail::read_wave_info(path, info)) {
        return SoundResult::bad_sound;
    }
    return record(path, static_cast<size_t>(info.frames), info.rate);
}

}  // namespace

namespace headless {

std::vector<PlayedSound> played_sounds() {
    Sounds& s = sounds();
    std::lock_guard lock(s.mutex);
    return s.played;
}

void clear_played_sounds() {
    Sounds& s = sounds();
    std::lock_guard lock(s.mutex);
    s.played.clear();
}

void set_sound_output_devices(uint32_t count) {
    sounds().devices.store(count);
}

}  // namespace headless

const DisplayBackend& headless_backend() {
    static const DisplayBackend backend{
        .name = "headless",
        .available = [] { return true; },
        .open = [](int32_t, int32_t) { return true; },
        .vertical_retrace =
            [] { return simulated_retrace() ? Retrace::in_retrace : Retrace::between; },
        .show_notice = [](const char*, const char*, uint32_t) { return notice_ok; },
        .play_sound = record_sound,
        .play_sound_file = record_sound_file,
        .sound_output_devices = [] { return sounds().devices.load(); },
        .show_dialog = headless::show_scripted_dialog,
        .hide_dialog = headless::hide_scripted_dialog,
    };
    return backend;
}

}  // namespace ocutrax::platform
