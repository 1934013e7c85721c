// The services behind the backend interface: what a backend leaves out answers "not supported",
// sounds are checked by the core and recorded by the headless backend, and every notice reaches
// standard error as one line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/notice.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "wave_writer.h"

namespace ocutrax::platform {
namespace {

using test::wave_file;

// Opens a display on a chosen backend, calls the platform's services and checks what they answer
// and what they leave behind. A bare backend brings out the fallback answers, while the headless
// one keeps a list of played sounds that the sound tests clear first and read back afterwards. The
// open display is state outside the tests, so a test that opens one also closes it. The notice
// test opens none and looks at captured standard error and the list of shown notices.
const std::vector<int16_t> tone = [] {
    std::vector<int16_t> s(441);
    for (size_t i = 0; i < s.size(); ++i) {
        // A sawtooth that repeats after 50 samples, from -15000 up to 49 * 600 - 15000 = 14400, so
        // it stays inside 16 bits. At the 22050 Hz used below, 441 samples last 20 ms.
        s[i] = static_cast<int16_t>((i % 50) * 600 - 15000);
    }
    return s;
}();

TEST(PlatformServices, ABackendAnswersNotSupportedForWhatItLeavesOut) {
    // Only the name and the open function are set. Being static, the table outlives the test, so a
    // pointer kept to it stays valid.
    static const DisplayBackend bare{.name = "bare", .open = [](int32_t, int32_t) { return true; }};
    ASSERT_TRUE(open_display_on(bare));
    EXPECT_STREQ(display_name(), "bare");
    EXPECT_EQ(play_sound({"t", tone, 22050}), SoundResult::not_supported);
    EXPECT_EQ(sound_output_devices(), 0u);
    EXPECT_FALSE(retrace_supported());
    EXPECT_FALSE(retrace_in_progress());
    EXPECT_EQ(show_notice("text", "caption", notice_style::ok), notice_not_shown);
    // These calls have no result to compare: the alert, the drawing and the flush pass by
    // returning normally.
    alert_sound(alert_kind::simple);
    DcId dc = get_dc(no_window);
    fill_rect(dc, {0, 0, 4, 4}, create_solid_brush(0));
    gdi_flush();
    Message m;
    EXPECT_FALSE(peek_message(m, {}, true));
    release_dc(no_window, dc);
    close_display();

    // The headless backend, by contrast, reports the screen's simulated retrace.
    ASSERT_TRUE(open_display_on(headless_backend()));
    EXPECT_TRUE(retrace_supported());
    close_display();
}

TEST(PlatformServices, HeadlessRecordsEachSoundWithItsLengthAndTime) {
    ASSERT_TRUE(open_display_on(headless_backend()));
    headless::clear_played_sounds();
    const uint32_t before =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
    EXPECT_EQ(play_sound({"124", tone, 22050}), SoundResult::played);
    std::string mono = wave_file("mono", 1, 1, 22050, 16, 300);
    std::string stereo = wave_file("stereo", 1, 2, 11025, 8, 77);
    EXPECT_EQ(play_sound_file(mono), SoundResult::played);
    EXPECT_EQ(play_sound_file(stereo), SoundResult::played);
    auto played = headless::played_sounds();
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].name, "124");
    EXPECT_EQ(played[0].samples, tone.size());
    EXPECT_EQ(played[0].rate, 22050u);
    // The subtraction is unsigned, so a start time before `before` would wrap to a huge number and
    // fail as well.
    EXPECT_LT(played[0].started_ms - before, 60000u);
    EXPECT_EQ(played[1].name, mono);
    EXPECT_EQ(played[1].samples, 300u);
    // Length counts frames, not single values: 77 stereo frames of 8 bits are 154 data bytes, yet
    // 77 is expected.
    EXPECT_EQ(played[2].samples, 77u);
    EXPECT_EQ(played[2].rate, 11025u);

    // With no output device nothing can be played.
    headless::set_sound_output_devices(0);
    EXPECT_EQ(sound_output_devices(), 0u);
    EXPECT_EQ(play_sound({"124", tone, 22050}), SoundResult::no_device);
    // The device count outlives this test, so it is put back above zero for the sounds of later
    // tests.
    headless::set_sound_output_devices(2);
    EXPECT_EQ(sound_output_devices(), 2u);
    // Still three: the attempt that ended in no_device left no record.
    EXPECT_EQ(headless::played_sounds().size(), 3u);
    std::remove(mono.c_str());
    std::remove(stereo.c_str());
    close_display();
}

TEST(PlatformServices, SoundsThatCannotBePlayedAreRefusedWithoutAnyBackendSeeingThem) {
    ASSERT_TRUE(open_display_on(headless_backend()));
    headless::clear_played_sounds();
    EXPECT_EQ(play_sound({"none", {}, 22050}), SoundResult::bad_sound);
    EXPECT_EQ(play_sound({"slow", tone, 10}), SoundResult::bad_sound);
    EXPECT_EQ(play_sound({"fast", tone, 500000}), SoundResult::bad_sound);
    std::string not_wave = "/tmp/ocutrax_sound_" + std::to_string(getpid()) + "_text.wav";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // it is played.
    std::ofstream(not_wave) << "this is not a sound";
    // The cuts are taken from the end of the file. "cut" has 44 + 600 bytes and loses 10, so its
    // header still promises 600 data bytes; "header" has 44 + 20 and keeps 34, ending before the
    // bits field.
    const std::string files[] = {
        "",
        "/nonexistent/sound.wav",
        not_wave,
        wave_file("cut", 1, 1, 22050, 16, 300, 10),    // the data chunk ends early
        wave_file("float", 3, 1, 22050, 32, 30),       // not PCM
        wave_file("deep", 1, 1, 22050, 24, 30),        // 24-bit samples
        wave_file("surround", 1, 6, 22050, 16, 30),    // six channels
        wave_file("empty", 1, 1, 22050, 16, 0),        // no samples
        wave_file("header", 1, 1, 22050, 16, 10, 30),  // cut inside the header
    };
    for (const std::string& f : files) {
        EXPECT_EQ(play_sound_file(f), SoundResult::bad_sound) << f;
        // The result is ignored because the first two names have no file to remove.
        std::remove(f.c_str());
    }
    EXPECT_TRUE(headless::played_sounds().empty());
    close_display();
}

TEST(PlatformServices, EveryNoticeIsAlsoOneLineOnStandardError) {
    clear_notices();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(show_notice("Cannot transfer\nTEST.TRK", "Error", notice_style::error), notice_ok);
    std::string err = ::testing::internal::GetCapturedStderr();
    // The line break inside the text becomes a space here, while the stored notice keeps it.
    EXPECT_EQ(err, "ocutrax: Error: Cannot transfer TEST.TRK\n");
    ASSERT_EQ(shown_notices().size(), 1u);
    EXPECT_EQ(shown_notices()[0].text, "Cannot transfer\nTEST.TRK");
}

}  // namespace
}  // namespace ocutrax::platform
