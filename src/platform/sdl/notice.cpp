// Notices and alert sounds under SDL: a real message box, and a short tone on the default audio
// device. Where no audio device opens, the terminal's bell stands in for the sound.
#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <vector>

#include "entry/never_destroyed.h"
#include "platform/notice.h"
#include "platform/sdl/sdl_backend.h"

namespace ocutrax::platform::sdl {

namespace {

constexpr int tone_rate = 22050;

struct AlertDevice {
    std::mutex mutex;
    bool tried = false;
    SDL_AudioDeviceID device = 0;
};

AlertDevice& alert_device() {
    static NeverDestroyed<AlertDevice> d;
    return *d;
}

// Opened once and kept: a sound is queued and plays while the caller goes on, as the system's
// alert sounds do.
SDL_AudioDeviceID open_device(AlertDevice& d) {
    if (d.tried) {
        return d.device;
    }
    d.tried = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return 0;
    }
    SDL_AudioSpec want{};
    want.freq = tone_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    d.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    return d.device;
}

// A sine tone with short ramps at both ends, so that it starts and stops without a click.
std::vector<int16_t> tone(double hz, double seconds) {
    const auto count = static_cast<size_t>(seconds * tone_rate);
    const size_t ramp = tone_rate / 200;  // 5 ms
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        double gain = 0.4;
        if (i < ramp) {
            gain *= static_cast<double>(i) / ramp;
        } else if (count - i < ramp) {
            gain *= static_cast<double>(count - i) / ramp;
        }
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / tone_rate;
        samples[i] = static_cast<int16_t>(gain * 32767.0 * std::sin(phase));
    }
    return samples;
}

}  // namespace

int32_t show_notice(const char* text, const char* caption, uint32_t style) {
    // The icon is a number in its bits, not a set of flags: the exclamation (0x30) shares a bit
    // with the stop sign (0x10).
    const uint32_t icon = style & notice_style::icon_mask;
    const Uint32 flags = icon == notice_style::error         ? SDL_MESSAGEBOX_ERROR
                         : icon == notice_style::exclamation ? SDL_MESSAGEBOX_WARNING
                                                             : SDL_MESSAGEBOX_INFORMATION;
    // The core has written the notice to standard error already, so one that cannot be shown
    // as a box still reaches the user.
    return SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) == 0 ? notice_ok
                                                                        : notice_not_shown;
}

void alert_sound(uint32_t kind) {
    AlertDevice& d = alert_device();
    std::lock_guard lock(d.mutex);
    if (SDL_AudioDeviceID device = open_device(d)) {
        // The error sound is lower and longer than the plain beep.
        const std::vector<int16_t> samples =
            kind == alert_kind::error ? tone(440.0, 0.25) : tone(880.0, 0.12);
        SDL_ClearQueuedAudio(device);
        SDL_QueueAudio(device, samples.data(), static_cast<Uint32>(samples.size() * 2));
        SDL_PauseAudioDevice(device, 0);
        return;
    }
    if (isatty(STDERR_FILENO) != 0) {
        std::fputs("\a", stderr);
        std::fflush(stderr);
    }
}

}  // namespace ocutrax::platform::sdl
