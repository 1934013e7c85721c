// The feedback sounds: the library's own sound for each code, silence, file names, the beeps
// that stand in for a sound that cannot be played, the sound hook, and sound texts refused.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../platform/wave_writer.h"
#include "calibration/cal_sounds.h"
#include "calibration/default_sounds.h"
#include "calibration_fixture.h"

namespace ocutrax::calibration::test {
namespace {

using pl::headless::played_sounds;

class Sounds : public CalibrationDisplay {
  protected:
    void SetUp() override {
        pl::headless::set_sound_output_devices(1);
        pl::headless::clear_played_sounds();
        pl::clear_notices();
    }
    // The names of the sounds played since the last look, and the beeps.
    std::string heard() {
        std::string out;
        for (const auto& s : played_sounds()) {
            out += s.name + "(" + std::to_string(s.samples) + ") ";
        }
        for (const uint32_t kind : pl::played_alerts()) {
            out += kind == pl::alert_kind::simple ? "beep " : "other-alert ";
        }
        pl::headless::clear_played_sounds();
        pl::clear_notices();
        return out;
    }
};

TEST_F(Sounds, EachCodePlaysItsOwnSoundAndOtherCodesNothing) {
    // The library's own sounds: 18, 70 and 220 ms at 22,050 samples per second.
    EXPECT_EQ(default_sound(target_sound_resource).size(), 397u);
    EXPECT_EQ(default_sound(success_sound_resource).size(), 1544u);
    EXPECT_EQ(default_sound(error_sound_resource).size(), 4851u);
    struct Case {
        int16_t code;
        const char* heard;
    };
    for (const Case c :
         {Case{1, "123(397) "}, Case{3, "123(397) "}, Case{0, "124(1544) "}, Case{2, "124(1544) "},
          Case{-1, "125(4851) "}, Case{-2, "125(4851) "}, Case{7, ""}, Case{-3, ""}, Case{4, ""}}) {
        cal_sound(c.code);
        EXPECT_EQ(heard(), c.heard) << c.code;
    }
    EXPECT_EQ(played_sounds().size(), 0u);
}

TEST_F(Sounds, TextsChooseFilesOrSilenceForTheirSetOnly) {
    const std::string wave = pl::test::wave_file("target", 1, 1, 22050, 16, 300);
    set_cal_sounds(wave.c_str(), "off", "OFF");
    EXPECT_EQ(sound_text(SoundSet::calibration, 0), wave);
    cal_sound(sound_code::calibration_target);
    cal_sound(sound_code::calibration_success);
    cal_sound(sound_code::calibration_error);
    EXPECT_EQ(heard(), wave + "(300) ");
    // Drift correction keeps its own texts.
    cal_sound(sound_code::drift_target);
    EXPECT_EQ(heard(), "123(397) ");
    set_dcorr_sounds("off", "", "");
    cal_sound(sound_code::drift_target);
    cal_sound(sound_code::drift_success);
    EXPECT_EQ(heard(), "124(1544) ");

    // Only "off" and "OFF" are silence: "Off" is the name of a file, here one in the current
    // directory, and a backslash is taken as '/'.
    char dir_template[] = "/tmp/ocutrax_sounds_XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    ASSERT_EQ(std::rename(wave.c_str(), (dir + "/Off").c_str()), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    set_cal_sounds("Off", "oFF", (dir + "\\Off").c_str());
    cal_sound(sound_code::calibration_target);
    EXPECT_EQ(heard(), "Off(300) ");
    cal_sound(sound_code::calibration_success);  // no file "oFF": two beeps instead
    EXPECT_EQ(heard(), "beep beep ");
    cal_sound(sound_code::calibration_error);
    EXPECT_EQ(heard(), dir + "/Off(300) ");
    std::remove((dir + "/Off").c_str());
    ASSERT_EQ(chdir("/"), 0);
    rmdir(dir.c_str());
}

TEST_F(Sounds, ASoundThatCannotBePlayedGivesOneToThreeBeeps) {
    set_cal_sounds("/nonexistent/target.wav", "/nonexistent/success.wav", "");
    cal_sound(sound_code::calibration_target);
    EXPECT_EQ(heard(), "beep ");
    cal_sound(sound_code::calibration_success);
    EXPECT_EQ(heard(), "beep beep ");
    // Without a sound device (counted when the texts are set), even the library's own sound
    // cannot be played; the error's beeps come 200 ms apart.
    pl::headless::set_sound_output_devices(0);
    set_cal_sounds("", "", "");
    EXPECT_EQ(wave_device_count(), 0u);
    const auto start = std::chrono::steady_clock::now();
    cal_sound(sound_code::calibration_error);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(390));
    EXPECT_EQ(heard(), "beep beep beep ");
    // Silence needs no device.
    set_dcorr_sounds("off", "off", "off");
    cal_sound(sound_code::drift_error);
    EXPECT_EQ(heard(), "");
}

int16_t change_to_error(int16_t* code) {
    *code = sound_code::calibration_error;
    return 0;
}
int16_t play_it_myself(int16_t* code) {
    return *code == sound_code::calibration_target ? 1 : 0;
}

TEST_F(Sounds, TheSoundHookMayChangeTheCodeOrPlayTheSoundItself) {
    set_cal_sound_hook(change_to_error, 0);
    cal_sound(sound_code::calibration_target);
    EXPECT_EQ(heard(), "125(4851) ");
    set_cal_sound_hook(play_it_myself, 0);
    cal_sound(sound_code::calibration_target);
    EXPECT_EQ(heard(), "");
    cal_sound(sound_code::drift_target);
    EXPECT_EQ(heard(), "123(397) ");
}

TEST_F(Sounds, TextsTooLongOrMissingAreRefusedWholeNotCut) {
    set_cal_sounds("a.wav", "b.wav", "off");
    const std::string longest(199, 'x');
    const std::string too_long(200, 'y');
    set_cal_sounds(longest.c_str(), "", too_long.c_str());
    set_dcorr_sounds(nullptr, "", "");
    const char* kept[] = {"a.wav", "b.wav", "off"};
    for (int kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(sound_text(SoundSet::calibration, kind), kept[kind]);
        EXPECT_EQ(sound_text(SoundSet::drift_correction, kind), "");
    }
    set_cal_sounds(longest.c_str(), "", "off");
    EXPECT_EQ(sound_text(SoundSet::calibration, 0), longest);
}

}  // namespace
}  // namespace ocutrax::calibration::test
