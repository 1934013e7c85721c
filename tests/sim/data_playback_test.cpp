// The data file of a recording, the playback of the last recording paced by the display
// computer's requests, and the fault that drops, duplicates or reorders data packets.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>

#include "data_fixture.h"

namespace sim_test {
namespace {

using ocutrax_sim::DataFault;
using ocutrax_sim::Mode;

class DataPlayback : public DataTest {
  protected:
    // The number rises before each use, so the first request of a test is 7001 and no two requests
    // in one test share a number.
    Bytes playback_request() { return request_packet(61, ++request_number_, ""); }
    std::uint32_t request_number_ = 7000;
};

// Splits the file into lines and each line into its tab-separated fields. A blank line gives an
// empty list, which the caller must check before it reads field 0. A tab at the end of a line adds
// no empty last field.
std::vector<std::vector<std::string>> lines_of(const std::vector<std::uint8_t>& file) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(std::string(file.begin(), file.end()));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        std::string field;
        while (std::getline(f, field, '\t')) {
            fields.push_back(field);
        }
        out.push_back(fields);
    }
    return out;
}

TEST_F(DataPlayback, TheDataFileHoldsTheWholeRecording) {
    start_connected();
    ok("sample_rate = 500");
    ok("button_schedule = 80");
    // The file must be open before the recording starts, as the test expects the START line and
    // the first sample in it.
    ok("open_data_file 'rec.trk'");
    // Forgets what was sent earlier, so that sent_samples() can be compared with the file one to
    // one.
    sim->clear_sent();
    display.forget();
    ok("start_recording break data = 1,1,1,1");
    display.send(message_packet(4, "TRIALID 3"));
    sim->set_input(7);
    // The datagrams are thrown away; the call is there to let the recording run. At 500 samples a
    // second, 800 ms give about 400 samples, well above the 150 asked for below.
    collect(800ms);
    // Recording stops before the file is closed, so that the END line still gets into the file.
    ok("set_idle_mode");
    ok("close_data_file");
    const auto file = sim->file("rec.trk");
    ASSERT_TRUE(file);
    std::vector<std::uint32_t> sample_times;
    std::map<std::string, int> kinds;
    for (const auto& f : lines_of(*file)) {
        ASSERT_FALSE(f.empty());
        ++kinds[f[0]];
        if (f[0] == "SMP") {
            ASSERT_EQ(f.size(), 8u);
            sample_times.push_back(static_cast<std::uint32_t>(std::stoul(f[1])));
        } else if (f[0] == "RATE") {
            EXPECT_EQ(f[1], "500");
            EXPECT_EQ(f[2], "0,1");
        } else if (f[0] == "BUTTON") {
            EXPECT_EQ(f[2], "1");
        } else if (f[0] == "INPUT") {
            EXPECT_EQ(f[2], "0x0007");
        } else if (f[0] == "MSG") {
            EXPECT_EQ(f[2], "TRIALID 3");
        }
    }
    // Every sample, two milliseconds apart, the same ones that went over the link.
    ASSERT_GT(sample_times.size(), 150u);
    // With one sample every 2 ms, a time of 1000 must be followed by 1002. A lost or repeated
    // sample breaks the chain, and the test stops at the first break.
    for (std::size_t i = 1; i < sample_times.size(); ++i) {
        ASSERT_EQ(sample_times[i], sample_times[i - 1] + 2);
    }
    const auto sent = sim->sent_samples();
    ASSERT_EQ(sent.size(), sample_times.size());
    EXPECT_EQ(sent.front().time, sample_times.front());
    EXPECT_EQ(sent.back().time, sample_times.back());
    EXPECT_GE(kinds["SFIX"], 1);
    EXPECT_GE(kinds["EFIX"], 1);
    // An eye movement may end as a saccade or as a blink, so the two are counted together. A kind
    // that never occurred reads as 0 from the map.
    EXPECT_GE(kinds["ESACC"] + kinds["EBLINK"], 1);
    EXPECT_GE(kinds["BUTTON"], 4);
    EXPECT_EQ(kinds["INPUT"], 1);
    EXPECT_EQ(kinds["START"], 1);
    EXPECT_EQ(kinds["END"], 1);
}

TEST_F(DataPlayback, PlaybackIsPacedByRequestsAndReplaysTheRecording) {
    start_connected();
    // The live recording is decoded before the playback starts and serves as the reference for it.
    const Stream live = decode(record("1,1,1,1", 300ms));
    ASSERT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
    display.forget();
    const Reply started = ok("start_playback");
    EXPECT_EQ(started.mode, 9);
    EXPECT_EQ(started.flags18 & 2, 2);

    // One burst comes at once; without a request nothing more.
    std::vector<Bytes> got = collect(150ms);
    const std::size_t first_burst = data_packets(got).size();
    EXPECT_GE(first_burst, 1u);
    EXPECT_LE(first_burst, 6u);
    EXPECT_TRUE(data_packets(collect(150ms)).empty());

    // Each request releases the next burst, until the playback ends in idle.
    int requests = 0;
    // The limit keeps a playback that never ends from hanging the test: 500 turns of 20 ms are
    // about 10 seconds.
    while (sim->mode() == Mode::playback && requests < 500) {
        display.send(playback_request());
        ++requests;
        const auto more = collect(20ms);
        got.insert(got.end(), more.begin(), more.end());
    }
    ASSERT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
    // The mode can turn idle while the last packets still wait in the client's socket, so they are
    // fetched before the comparison.
    const auto rest = collect(30ms);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_GT(requests, 1);
    const Stream played = decode(got);
    ASSERT_TRUE(played.problems.empty()) << played.problems.front();
    for (std::size_t i = 0; i < played.packets.size(); ++i) {
        EXPECT_EQ(played.packets[i].mode, 9);
        EXPECT_EQ(played.packets[i].flags18 & 2, 2);
        if (i > 0) {
            EXPECT_EQ(played.packets[i].number, played.packets[i - 1].number + 1);
        }
    }
    // Types 15 to 18 are kept apart from the other events by decode(). The third block item is
    // counted here, but its type is not checked.
    ASSERT_EQ(played.blocks.size(), 4u);
    EXPECT_EQ(played.blocks[0].type, 15);
    EXPECT_EQ(played.blocks[1].type, 17);
    EXPECT_EQ(played.blocks[3].type, 18);
    // The same samples and events as the live recording; playback packets are full, so most of
    // their samples carry only the step from the one before, and the steps add up.
    int stepped = 0;
    for (const DataSample& x : played.samples) {
        // Bit 0x2000 is clear in a sample that carries only the step from the one before.
        stepped += (x.flags & 0x2000) == 0 ? 1 : 0;
    }
    EXPECT_GT(stepped, static_cast<int>(played.samples.size()) / 2);
    // Fatal, because the loop indexes both lists by the same position.
    ASSERT_EQ(played.samples.size(), live.samples.size());
    for (std::size_t i = 0; i < live.samples.size(); ++i) {
        EXPECT_EQ(played.samples[i].time, live.samples[i].time);
        EXPECT_EQ(played.samples[i].gaze[0][0], live.samples[i].gaze[0][0]);
    }
    EXPECT_EQ(played.events.size(), live.events.size());

    // Over: the flag is down and a late request gets nothing.
    EXPECT_EQ(display.time_request()->flags18 & 2, 0);
    display.send(playback_request());
    EXPECT_TRUE(data_packets(collect(100ms)).empty());
}

TEST_F(DataPlayback, AbortPlaybackEndsItAtOnce) {
    start_connected();
    record("1,1,1,1", 300ms);
    ASSERT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
    display.forget();
    ok("start_playback");
    // Shows that packets were flowing before the abort, so the silence after it means something.
    EXPECT_FALSE(data_packets(collect(100ms)).empty());
    const Reply aborted = ok("abort_playback");
    // The playback bit is already down in the reply to the abort itself, before the wait for idle.
    EXPECT_EQ(aborted.flags18 & 2, 0);
    ASSERT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
    display.forget();
    display.send(playback_request());
    EXPECT_TRUE(data_packets(collect(100ms)).empty());
}

TEST_F(DataPlayback, TheDataFaultTakesItsShareRepeatably) {
    start_connected();
    for (const DataFault fault : {DataFault::drop, DataFault::duplicate, DataFault::reorder}) {
        SCOPED_TRACE(static_cast<int>(fault));
        std::vector<DataFault> pattern[2];
        for (int run = 0; run < 2; ++run) {
            // Setting the fault again with the same share, 25, and seed, 42, starts its choices
            // afresh; without this the second run could not be expected to repeat the first.
            sim->set_data_fault(fault, 25, 42);
            sim->clear_sent();
            const std::vector<DataPacket> received = data_packets(record("1,1,1,1", 400ms));
            const auto sent = sim->sent_data_packets();
            ASSERT_GT(sent.size(), 100u);
            std::map<std::uint32_t, int> times_received;
            for (const DataPacket& p : received) {
                ++times_received[p.number];
            }
            int faulted = 0;
            for (const auto& p : sent) {
                pattern[run].push_back(p.fault);
                const bool hit = p.fault == fault;
                faulted += hit ? 1 : 0;
                // How often a packet must arrive: a dropped one never, a duplicated one twice. A
                // reordered one still arrives once, as do all packets that were not hit.
                const int expected = fault == DataFault::drop        ? (hit ? 0 : 1)
                                     : fault == DataFault::duplicate ? (hit ? 2 : 1)
                                                                     : 1;
                // A packet that never arrived has no entry, and the map's operator then supplies
                // 0, the count expected of a dropped one.
                EXPECT_EQ(times_received[p.number], expected) << p.number;
            }
            // The bounds are wide because the share is only met roughly: of 120 packets sent,
            // about 30 should be hit, and 13 to 59 are accepted.
            EXPECT_GT(faulted, static_cast<int>(sent.size()) / 10);
            EXPECT_LT(faulted, static_cast<int>(sent.size()) / 2);
            if (fault == DataFault::reorder) {
                // A reordered packet arrives right after the one that followed it.
                for (std::size_t i = 1; i < received.size(); ++i) {
                    // For an arrival order of 8, 10, 9 the number falls at 9, and 9 + 1 must equal
                    // the 10 just before it.
                    if (received[i].number < received[i - 1].number) {
                        EXPECT_EQ(received[i].number + 1, received[i - 1].number);
                    }
                }
            }
        }
        // The two recordings are timed by the clock and may differ by a few packets, so only the
        // length they share is compared. This also keeps std::equal from reading past the end of
        // the shorter pattern.
        const std::size_t n = std::min(pattern[0].size(), pattern[1].size());
        EXPECT_TRUE(std::equal(pattern[0].begin(), pattern[0].begin() + n, pattern[1].begin()));
    }
    sim->set_data_fault(DataFault::none, 0);
}

}  // namespace
}  // namespace sim_test
