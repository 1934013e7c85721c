#include "calibration/cal_sounds.h"

#include <array>
#include <cstring>

#include "calibration/cal_hooks.h"
#include "calibration/default_sounds.h"
#include "input/pumps.h"
#include "platform/notice.h"
#include "platform/sound.h"

namespace ocutrax::calibration {

namespace {

using Text = std::array<char, max_sound_text + 1>;

struct SoundSettings {
    // Calibration target, success, error; drift-correction target, success, error.
    std::array<Text, 6> texts{};
    uint32_t wave_devices = 1;
};

SoundSettings& settings() {
    // Plain characters and a count: nothing to destroy.
    static SoundSettings s;
    return s;
}

Text& text_of(SoundSet set, int kind) {
    return settings().texts[static_cast<size_t>((set == SoundSet::calibration ? 0 : 3) + kind)];
}

// A backslash in a file name written for another system is taken as '/'.
std::string file_name(const char* text) {
    std::string name = text;
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    return name;
}

// What each code plays: which text, which of the library's own sounds for an empty text, and
// how many beeps stand in when it cannot be played.
struct SoundOfCode {
    int16_t code;
    SoundSet set;
    int kind;  // 0 target, 1 success, 2 error
    int resource;
    int beeps;
};
constexpr SoundOfCode sounds_of_codes[] = {
    {sound_code::calibration_target, SoundSet::calibration, 0, target_sound_resource, 1},
    {sound_code::calibration_success, SoundSet::calibration, 1, success_sound_resource, 2},
    {sound_code::calibration_error, SoundSet::calibration, 2, error_sound_resource, 3},
    {sound_code::drift_target, SoundSet::drift_correction, 0, target_sound_resource, 1},
    {sound_code::drift_success, SoundSet::drift_correction, 1, success_sound_resource, 2},
    {sound_code::drift_error, SoundSet::drift_correction, 2, error_sound_resource, 3},
};

// Plays the text's sound: 0 when played or silenced, -1 when it could not be played.
int play_text(const Text& text, int resource) {
    const char* t = text.data();
    // These two spellings only: any other is a file name.
    if (std::strcmp(t, "off") == 0 || std::strcmp(t, "OFF") == 0) {
        return 0;
    }
    if (settings().wave_devices == 0) {
        return -1;
    }
    const platform::SoundResult r =
        t[0] == '\0' ? platform::play_sound(
                           {std::to_string(resource), default_sound(resource), default_sound_rate})
                     : platform::play_sound_file(file_name(t));
    return r == platform::SoundResult::played ? 0 : -1;
}

// The beeps that stand in for a sound that could not be played: one for a target, two for a
// success, three spaced out for an error.
void beep_instead(int times) {
    for (int i = 0; i < times; ++i) {
        if (i > 0 && times == 3) {
            input::pumped_delay(200);
        }
        platform::alert_sound(platform::alert_kind::simple);
    }
}

}  // namespace

bool set_sound_texts(SoundSet set, const char* target, const char* success, const char* error) {
    settings().wave_devices = platform::sound_output_devices();
    const std::array<const char*, 3> given{target, success, error};
    for (const char* t : given) {
        if (t == nullptr || std::strlen(t) > max_sound_text) {
            return false;
        }
    }
    for (int kind = 0; kind < 3; ++kind) {
        std::strcpy(text_of(set, kind).data(), given[static_cast<size_t>(kind)]);
    }
    return true;
}

std::string sound_text(SoundSet set, int kind) {
    if (kind < 0 || kind > 2) {
        return {};
    }
    return text_of(set, kind).data();
}

uint32_t wave_device_count() {
    return settings().wave_devices;
}

void cal_sound(int16_t code) {
    const ocutrax_cal_sound_hook hook = hooks().sound.get();
    if (hook != nullptr && hook(&code) != 0) {
        return;
    }
    for (const SoundOfCode& s : sounds_of_codes) {
        if (s.code == code) {
            if (play_text(text_of(s.set, s.kind), s.resource) != 0) {
                beep_instead(s.beeps);
            }
            return;
        }
    }
    // No sound has this code.
}

}  // namespace ocutrax::calibration
