// Sounds under SDL: a device is opened for each sound in the sound's own format, the samples
// are queued, and the call returns once the device has played them out, as a synchronous
// PlaySoundA does. A WAVE file is read with SDL_LoadWAV.
#include <SDL.h>

#include "platform/sdl/sdl_backend.h"

namespace ocutrax::platform::sdl {

namespace {

bool audio_ready() {
    return SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SoundResult play_buffer(const SDL_AudioSpec& format, const Uint8* data, Uint32 length) {
    if (!audio_ready()) {
        return SoundResult::no_device;
    }
    SDL_AudioSpec want = format;
    want.callback = nullptr;
    want.userdata = nullptr;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        return SoundResult::no_device;
    }
    if (SDL_QueueAudio(device, data, length) != 0) {
        SDL_CloseAudioDevice(device);
        return SoundResult::no_device;
    }
    SDL_PauseAudioDevice(device, 0);
    // The queue empties when the device has taken the last samples into its own buffer, which
    // it then plays out: wait for the queue, then for one buffer's length and a little more.
    while (SDL_GetQueuedAudioSize(device) > 0 &&
           SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PLAYING) {
        SDL_Delay(1);
    }
    const Uint32 buffer_ms =
        have.freq > 0 ? 1000u * have.samples / static_cast<Uint32>(have.freq) : 0;
    SDL_Delay(buffer_ms + 10);
    SDL_CloseAudioDevice(device);
    return SoundResult::played;
}

}  // namespace

SoundResult play_sound(const Sound& sound) {
    SDL_AudioSpec format{};
    format.freq = static_cast<int>(sound.rate);
    format.format = AUDIO_S16SYS;
    format.channels = 1;
    format.samples = 1024;
    return play_buffer(format, reinterpret_cast<const Uint8*>(sound.samples.data()),
                       static_cast<Uint32>(sound.samples.size_bytes()));
}

SoundResult play_sound_file(const char* path) {
    SDL_AudioSpec format{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path, &format, &data, &length)) {
        return SoundResult::bad_sound;
    }
    format.samples = 1024;
    SoundResult result = play_buffer(format, data, length);
    SDL_FreeWAV(data);
    return result;
}

uint32_t sound_output_devices() {
    if (!audio_ready()) {
        return 0;
    }
    // A driver that cannot list its devices (-1) still plays on its default one.
    const int count = SDL_GetNumAudioDevices(0);
    return count < 0 ? 1u : static_cast<uint32_t>(count);
}

}  // namespace ocutrax::platform::sdl
