// The simulator's memory while it records at its highest rate: what it records goes to disk and
// what it keeps for observation is bounded, so a long recording leaves its memory where it was.
// The hour-long run is bench_soak (both processes); this is the tracker's short form.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "memory_use.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

using ocutrax_test::heap_in_use_bytes;
using ocutrax_test::resident_bytes;

class Memory : public SimTest {};

// 2000 Hz, both eyes, every sample group and event over the link and into an open data file,
// a message every 100 ms. After a second's warm-up, four more seconds (8000 samples) leave the
// resident memory and the heap where they were: a list or log that kept every sample grows by
// 150 kB a second or more (before its items went to disk, the playback log alone grew by
// 180 kB a second, and everything together by about 450 kB).
TEST_F(Memory, RecordingAt2000HzWithBothEyesRunsInFlatMemory) {
    start_connected();
    ok("sample_rate = 2000");
    ok("binocular_enabled = YES");
    ok("link_sample_data = raw,ref,gaze,resolution,pupil,status,input,buttons,extra,skip");
    ok("open_data_file 'soak.trk'");
    ok("start_recording break data = 1,1,1,1");
    ASSERT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::recording, 1000ms));

    // The display computer reads nothing but its own mail, so that only the tracker's memory
    // can change.
    std::uint32_t message = 0;
    auto run_for = [&](std::chrono::milliseconds length) {
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
            ++message;
            display.send(message_packet(message, "TRIALID " + std::to_string(message)));
            display.forget();
            std::this_thread::sleep_for(100ms);
        }
    };
    run_for(1000ms);
    const long resident_before = resident_bytes();
    const long heap_before = heap_in_use_bytes();
    const std::uint64_t samples_before = sim->sent_counts().samples;
    run_for(4000ms);
    const long resident_growth = resident_bytes() - resident_before;
    const long heap_growth = heap_in_use_bytes() - heap_before;
    const std::uint64_t samples = sim->sent_counts().samples - samples_before;

    EXPECT_GT(samples, 6000u) << "the tracker fell behind: too few samples to judge by";
    if (ocutrax_test::resident_memory_follows_the_program) {
        EXPECT_LT(resident_growth, 1024 * 1024) << "resident memory grew by " << resident_growth
                                                << " bytes over " << samples << " samples";
    }
    EXPECT_LT(heap_growth, 256 * 1024)
        << "the heap grew by " << heap_growth << " bytes over " << samples << " samples";

    // What was recorded is on disk, every sample of it.
    ok("set_idle_mode");
    ok("close_data_file");
    const auto file = sim->file("soak.trk");
    ASSERT_TRUE(file);
    const auto lines = std::count(file->begin(), file->end(), '\n');
    EXPECT_GT(static_cast<std::uint64_t>(lines), sim->sent_counts().samples);
}

}  // namespace
}  // namespace sim_test
