// The standing fault matrix: what an experiment program sees through the public interface when
// the network or the tracker fails it. Data packets dropped, sent twice or out of order at 1, 5
// and 20 %: samples stay in order, each gap is reported once, duplicates are filtered. The
// tracker killed mid-recording: the silence grows, waits end by their limits, and the program
// reconnects to the restarted tracker and records again. The tracker silent: the same, and once
// it answers again the recording goes on with its gap reported once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "sim_process.h"
#include "simulator_link.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint16_t all_data =
    OCUTRAX_FILE_SAMPLES | OCUTRAX_FILE_EVENTS | OCUTRAX_LINK_SAMPLES | OCUTRAX_LINK_EVENTS;

// What the program has read of a recording.
struct Taken {
    std::vector<sample_record> samples;
    int lost = 0;  // data-lost items
};

// Takes every item queued now.
void take_queued(Taken& taken) {
    uint8_t item[268];
    int16_t type = 0;
    while ((type = ocutrax_get_next_data(item)) != 0) {
        if (type == OCUTRAX_SAMPLE_TYPE) {
            sample_record s;
            std::memcpy(&s, item, sizeof s);
            taken.samples.push_back(s);
        } else if (type == OCUTRAX_LOST_DATA_EVENT) {
            ++taken.lost;
        }
    }
}

// Reads as an experiment's loop does, once a millisecond, for the given time.
void read_for(Taken& taken, std::chrono::milliseconds length) {
    const auto end = Clock::now() + length;
    while (Clock::now() < end) {
        take_queued(taken);
        std::this_thread::sleep_for(1ms);
    }
}

void expect_in_order(const Taken& taken) {
    for (size_t i = 1; i < taken.samples.size(); ++i) {
        ASSERT_GT(taken.samples[i].time, taken.samples[i - 1].time) << "sample " << i;
    }
}

// The milliseconds a call took.
template <typename F>
long long took_ms(F&& call) {
    const auto start = Clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A connected tracker's waits, once it has gone quiet: each gives up at its limit (never at once,
// never much later), and the connection and the mode stay as the tracker left them.
void expect_waits_end_by_their_limits() {
    int16_t result = -1;
    long long ms = took_ms([&] { result = ocutrax_wait_for_data(300, 1, 1); });
    EXPECT_EQ(result, 0) << "data arrived from a tracker that is gone";
    EXPECT_GE(ms, 299);
    EXPECT_LT(ms, 300 + 2000);
    ms = took_ms([&] { result = ocutrax_timed_command(300, "record_status_message 'x'"); });
    EXPECT_EQ(result, OCUTRAX_NO_RESULT);
    EXPECT_GE(ms, 299);
    EXPECT_LT(ms, 300 + 2000);
    EXPECT_EQ(ocutrax_is_connected(), 1);
    EXPECT_NE(ocutrax_current_mode() & 0x0004, 0) << "the last mode the tracker sent stays";
}

// The silence grows while nothing comes: past the time waited, and further a while later.
void expect_silence_grows() {
    std::this_thread::sleep_for(300ms);
    const int32_t first = ocutrax_tracker_silence_msec();
    EXPECT_GE(first, 290);
    std::this_thread::sleep_for(300ms);
    const int32_t second = ocutrax_tracker_silence_msec();
    EXPECT_GE(second, first + 290);
}

// ---- The data faults -------------------------------------------------------------------------

struct DataFaultCase {
    ocutrax_sim::DataFault fault;
    unsigned percent;
    const char* name;
};

class DataFaultMatrix : public ocutrax_test::SimulatorLink,
                        public ::testing::WithParamInterface<DataFaultCase> {
  protected:
    DataFaultMatrix() { queue_bytes = OCUTRAX_STANDARD_QUEUE_SIZE; }
};

TEST_P(DataFaultMatrix, SamplesStayInOrderGapsAreReportedOnceDuplicatesFiltered) {
    const DataFaultCase c = GetParam();
    ocutrax_sim::RecordingSettings settings = sim->recording_settings();
    // 1000 Hz: each sample has a millisecond of its own, by which it is found among those sent.
    settings.sample_rate = 1000;
    settings.binocular = true;
    ASSERT_TRUE(sim->set_recording_settings(settings));
    sim->set_data_fault(c.fault, c.percent, 3);
    ASSERT_EQ(ocutrax_data_start(all_data, 0), 0);
    ASSERT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::recording, 2s));
    Taken taken;
    read_for(taken, 1500ms);
    // The tracker stops with the queue still taking data, so that all it sent arrives.
    ocutrax_abort();
    EXPECT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::idle, 2s));
    read_for(taken, 300ms);
    ocutrax_data_stop();

    std::vector<ocutrax_sim::SentSample> sent;
    for (const auto& s : sim->sent_samples()) {
        if (!s.playback) {
            sent.push_back(s);
        }
    }
    ASSERT_FALSE(taken.samples.empty());
    expect_in_order(taken);
    // Every sample read is one the tracker sent, with its values.
    size_t k = 0;
    for (const sample_record& got : taken.samples) {
        while (k < sent.size() && sent[k].time != got.time) {
            ++k;
        }
        ASSERT_LT(k, sent.size()) << "a sample the tracker never sent, time " << got.time;
        EXPECT_EQ(got.gaze_x[0], sent[k].gaze_x[0]);
    }
    // A run of packets that did not arrive in order (dropped, or held back behind the next) is
    // reported once, by the next packet that arrives; a run at the very end by none, and so is
    // one at the very start: the first packet after the start of a recording is taken whatever
    // its number, as nothing came before it to count from.
    size_t faults = 0;
    size_t gaps = 0;
    bool in_gap = false;
    bool any_arrived = false;
    for (const ocutrax_sim::SentDataPacket& p : sim->sent_data_packets()) {
        if (p.playback) {
            continue;
        }
        faults += p.fault != ocutrax_sim::DataFault::none ? 1 : 0;
        const bool missing =
            p.fault == ocutrax_sim::DataFault::drop || p.fault == ocutrax_sim::DataFault::reorder;
        if (!missing && in_gap && any_arrived) {
            ++gaps;
        }
        any_arrived = any_arrived || !missing;
        in_gap = missing;
    }
    ASSERT_GT(faults, 0u) << "the fault never struck: the case shows nothing";

    if (c.fault == ocutrax_sim::DataFault::duplicate) {
        EXPECT_EQ(taken.lost, 0);
        EXPECT_EQ(taken.samples.size(), sent.size());
    } else {
        EXPECT_EQ(static_cast<size_t>(taken.lost), gaps);
        EXPECT_LT(taken.samples.size(), sent.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DataFaultMatrix,
    ::testing::Values(DataFaultCase{ocutrax_sim::DataFault::drop, 1, "drop_1"},
                      DataFaultCase{ocutrax_sim::DataFault::drop, 5, "drop_5"},
                      DataFaultCase{ocutrax_sim::DataFault::drop, 20, "drop_20"},
                      DataFaultCase{ocutrax_sim::DataFault::duplicate, 1, "duplicate_1"},
                      DataFaultCase{ocutrax_sim::DataFault::duplicate, 5, "duplicate_5"},
                      DataFaultCase{ocutrax_sim::DataFault::duplicate, 20, "duplicate_20"},
                      DataFaultCase{ocutrax_sim::DataFault::reorder, 1, "reorder_1"},
                      DataFaultCase{ocutrax_sim::DataFault::reorder, 5, "reorder_5"},
                      DataFaultCase{ocutrax_sim::DataFault::reorder, 20, "reorder_20"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- The tracker killed and restarted, the tracker silent ----------------------------------

// The link system open with a data queue; the simulated tracker is a process of its own, so
// that it can be killed.
class TrackerFaults : public ocutrax_test::SimulatorLink {
  protected:
    TrackerFaults() {
        queue_bytes = OCUTRAX_STANDARD_QUEUE_SIZE;
        start_at_setup = false;
    }

    void start_tracker_process() {
        tracker = std::make_unique<ocutrax_test::SimProcess>(std::vector<std::string>{});
        ASSERT_TRUE(tracker->listening()) << tracker->first_line();
    }

    // Connects, records at 1000 Hz for half a second and checks that samples flow.
    void connect_and_record(Taken& taken) {
        ASSERT_EQ(ocutrax_open(), 0);
        EXPECT_LT(ocutrax_tracker_silence_msec(), 1000) << "just connected";
        ASSERT_EQ(eyecmd_printf("sample_rate = 1000"), 0);
        ASSERT_EQ(ocutrax_data_start(all_data, 0), 0);
        ASSERT_EQ(ocutrax_wait_for_block_start(2000, 1, 0), 1);
        read_for(taken, 500ms);
        EXPECT_GT(taken.samples.size(), 200u);
        expect_in_order(taken);
        // While it records the tracker is heard from all the time.
        EXPECT_LT(ocutrax_tracker_silence_msec(), 500);
    }

    std::unique_ptr<ocutrax_test::SimProcess> tracker;
};

TEST_F(TrackerFaults, KilledMidRecordingIsSilentAndTheRestartedTrackerRecordsAgain) {
    EXPECT_EQ(ocutrax_tracker_silence_msec(), OCUTRAX_NOT_CONNECTED) << "open, not connected";
    start_tracker_process();
    Taken before;
    connect_and_record(before);
    if (HasFatalFailure()) {
        return;
    }
    tracker->kill_now();
    expect_silence_grows();
    take_queued(before);
    expect_waits_end_by_their_limits();

    // The tracker comes back (restarted, idle, knowing nothing of the old connection): the
    // program connects again and records.
    start_tracker_process();
    Taken after;
    connect_and_record(after);
    ocutrax_data_stop();
    EXPECT_EQ(after.lost, 0) << "a new connection's recording starts a stream of its own";
}

TEST_F(TrackerFaults, SilentMidRecordingThenAnsweringAgainReportsItsGapOnce) {
    start_simulator();
    Taken taken;
    connect_and_record(taken);
    if (HasFatalFailure()) {
        return;
    }
    const size_t before = taken.samples.size();
    sim->set_silent(true);
    // What was sent before the silence may still be on its way: it has all been handled once
    // the silence has grown, and is taken before the waits are tried.
    expect_silence_grows();
    take_queued(taken);
    expect_waits_end_by_their_limits();
    take_queued(taken);
    EXPECT_EQ(taken.lost, 0);

    // It answers again: the recording it kept up goes on, with what it did not send reported
    // as one gap.
    sim->set_silent(false);
    read_for(taken, 500ms);
    ocutrax_data_stop();
    EXPECT_LT(ocutrax_tracker_silence_msec(), 500);
    EXPECT_GT(taken.samples.size(), before + 200);
    EXPECT_EQ(taken.lost, 1);
    expect_in_order(taken);
}

TEST(TrackerSilence, NotConnectedDummyModeAndClosedLinkAreClearValues) {
    EXPECT_EQ(ocutrax_tracker_silence_msec(), OCUTRAX_NOT_CONNECTED) << "link system closed";
    EXPECT_EQ(ocutrax_dummy_open(), 0);
    EXPECT_EQ(ocutrax_tracker_silence_msec(), 0) << "dummy mode has no tracker to lose";
    EXPECT_EQ(ocutrax_close(0), 0);
    EXPECT_EQ(ocutrax_tracker_silence_msec(), OCUTRAX_NOT_CONNECTED);
}

}  // namespace
