// The road of a sample from the simulated tracker's eye to the application: recordings read
// item by item and compared with what the tracker says it sent, float values at its
// prescalers, playback, and the data packet faults.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "simulator_link.h"

namespace {

using namespace std::chrono_literals;

struct Read {
    std::vector<sample_record> samples;
    std::vector<float_sample_record> float_samples;
    std::vector<event_record> eye_events;
    std::vector<std::string> messages;
    std::vector<value_event_record> buttons;
    int lost = 0;  // type 63 items
};

// Connected to the simulated tracker, with the standard data queue.
class Recording : public ocutrax_test::SimulatorLink {
  protected:
    Recording() { queue_bytes = OCUTRAX_STANDARD_QUEUE_SIZE; }

    void settings(unsigned rate, bool binocular) {
        ocutrax_sim::RecordingSettings s = sim->recording_settings();
        s.sample_rate = rate;
        s.binocular = binocular;
        s.event_classes = ocutrax_sim::event_class::all;
        ASSERT_TRUE(sim->set_recording_settings(s));
    }

    // Takes one item; false when none was queued.
    bool take(Read& read) {
        uint8_t item[268];
        const int16_t type = ocutrax_get_next_data(item);
        if (type == 0) {
            return false;
        }
        if (type == OCUTRAX_SAMPLE_TYPE) {
            sample_record s;
            std::memcpy(&s, item, sizeof s);
            read.samples.push_back(s);
            float_sample_record f;
            EXPECT_EQ(ocutrax_get_float_data(&f), 200);
            read.float_samples.push_back(f);
        } else if (type >= 1 && type <= 10) {
            event_record e;
            std::memcpy(&e, item, sizeof e);
            read.eye_events.push_back(e);
        } else if (type == OCUTRAX_MESSAGE_EVENT) {
            message_record m;
            std::memcpy(&m, item, sizeof(m));
            read.messages.emplace_back(m.text, m.length);
        } else if (type == OCUTRAX_BUTTON_EVENT) {
            value_event_record v;
            std::memcpy(&v, item, sizeof v);
            read.buttons.push_back(v);
        } else if (type == OCUTRAX_LOST_DATA_EVENT) {
            ++read.lost;
        }
        return true;
    }

    // Reads the way an experiment's loop does, draining the queue once a millisecond, until
    // the condition holds and nothing more is queued, or the time is up.
    Read read_until(const std::function<bool(const Read&)>& done, std::chrono::milliseconds limit) {
        Read read;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            bool any = false;
            while (take(read)) {
                any = true;
            }
            if (!any && done(read)) {
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        return read;
    }

    // Records for about the given time with samples and events over the link, then stops and
    // reads until the tracker's last sample has arrived.
    Read record_for(std::chrono::milliseconds length, const std::function<void()>& during = {}) {
        EXPECT_EQ(ocutrax_data_start(0x000F, 0), 0);
        EXPECT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::recording, 2s));
        Read read;
        const auto end = std::chrono::steady_clock::now() + length;
        bool done_during = false;
        while (std::chrono::steady_clock::now() < end) {
            while (take(read)) {
            }
            if (during && !done_during && std::chrono::steady_clock::now() > end - length / 2) {
                during();
                done_during = true;
            }
            std::this_thread::sleep_for(1ms);
        }
        // The tracker is stopped with the queue still taking data, so that the samples it sends
        // up to its stop arrive too (ocutrax_data_stop disables the queue first).
        ocutrax_abort();
        EXPECT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::idle, 2s));
        const size_t sent = live(sim->sent_samples()).size();
        Read rest = read_until(
            [&](const Read& r) { return r.samples.size() + read.samples.size() >= sent; }, 3s);
        append(read, rest);
        ocutrax_data_stop();
        return read;
    }

    static void append(Read& to, const Read& from) {
        to.samples.insert(to.samples.end(), from.samples.begin(), from.samples.end());
        to.float_samples.insert(to.float_samples.end(), from.float_samples.begin(),
                                from.float_samples.end());
        to.eye_events.insert(to.eye_events.end(), from.eye_events.begin(), from.eye_events.end());
        to.messages.insert(to.messages.end(), from.messages.begin(), from.messages.end());
        to.buttons.insert(to.buttons.end(), from.buttons.begin(), from.buttons.end());
        to.lost += from.lost;
    }

    static std::vector<ocutrax_sim::SentSample> live(
        const std::vector<ocutrax_sim::SentSample>& all) {
        std::vector<ocutrax_sim::SentSample> out;
        for (const auto& s : all) {
            if (!s.playback) {
                out.push_back(s);
            }
        }
        return out;
    }

    static void expect_same_sample(const ocutrax_sim::SentSample& sent, const sample_record& got) {
        EXPECT_EQ(got.time, sent.time);
        EXPECT_EQ(got.flags, sent.flags);
        for (int e = 0; e < 2; ++e) {
            EXPECT_EQ(got.gaze_x[e], sent.gaze_x[e]);
            EXPECT_EQ(got.gaze_y[e], sent.gaze_y[e]);
            EXPECT_EQ(got.raw_x[e], sent.raw_x[e]);
            EXPECT_EQ(got.ref_y[e], sent.ref_y[e]);
            if ((sent.flags & OCUTRAX_SAMPLE_PUPIL) != 0 &&
                (sent.flags & (e == 0 ? OCUTRAX_SAMPLE_EYE0 : OCUTRAX_SAMPLE_EYE1)) != 0) {
                EXPECT_EQ(got.pupil_size[e], sent.pupil[e]);
            }
        }
        EXPECT_EQ(got.resolution_x, sent.resolution_x);
        EXPECT_EQ(got.status, sent.status);
        EXPECT_EQ(got.buttons, sent.buttons);
    }
};

// The same with the largest data queue the library takes. A reader held off by a busy machine
// for longer than the standard queue lasts at 2000 Hz with both eyes (a fraction of a second)
// loses the oldest samples, reported as lost, as it should be; the largest queue gives the
// reader twice that, so that what this judges is the library's road, not the machine.
class RecordingAtTheHighestRate : public Recording {
  protected:
    RecordingAtTheHighestRate() { queue_bytes = 65535; }
};

TEST_F(RecordingAtTheHighestRate, EverySampleArrivesInOrderAt2000HzWithBothEyes) {
#ifdef OCUTRAX_THREAD_SANITIZER_BUILD
    // This asks that the library and the simulator in the same process keep up with 2000 Hz,
    // both eyes, without a single loss, which ThreadSanitizer slows several times over: on a busy
    // machine a burst is then now and then lost (and reported as lost, as it should be). Their
    // threads are checked under ThreadSanitizer by the other recordings (the fault matrix, the
    // soak's short run).
    GTEST_SKIP() << "a test of real-time capacity, which ThreadSanitizer's slowness cannot judge";
#endif
    settings(2000, true);
    const Read read = record_for(2500ms, [] { eyemsg_printf("TRIALID %d", 7); });
    const std::vector<ocutrax_sim::SentSample> sent = live(sim->sent_samples());
    ASSERT_GT(sent.size(), 3000u);
    EXPECT_EQ(read.lost, 0);
    ASSERT_EQ(read.samples.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        expect_same_sample(sent[i], read.samples[i]);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    EXPECT_EQ(ocutrax_eye_available(), 2);
    EXPECT_EQ(read.messages.size(), 1u);
    if (!read.messages.empty()) {
        EXPECT_EQ(read.messages[0], "TRIALID 7");
    }

    // Events: the same ones the tracker sent, in order, and consistent with the samples.
    std::vector<ocutrax_sim::SentEvent> sent_eye;
    for (const auto& e : sim->sent_events()) {
        if (!e.playback && e.type >= 1 && e.type <= 10) {
            sent_eye.push_back(e);
        }
    }
    ASSERT_EQ(read.eye_events.size(), sent_eye.size());
    ASSERT_FALSE(sent_eye.empty());
    const uint32_t first_time = sent.front().time;
    const uint32_t last_time = sent.back().time;
    int fixation_ends = 0;
    for (size_t i = 0; i < sent_eye.size(); ++i) {
        const event_record& got = read.eye_events[i];
        EXPECT_EQ(got.type, sent_eye[i].type);
        EXPECT_EQ(got.eye, sent_eye[i].eye);
        EXPECT_EQ(got.time, sent_eye[i].time);
        // An event's start time of 0 (the tracker's clock at its start) reads as absent, and the
        // end time stands in for it.
        const uint32_t start =
            sent_eye[i].start_time != 0 ? sent_eye[i].start_time : sent_eye[i].end_time;
        EXPECT_EQ(got.start_time, start);
        EXPECT_GE(got.start_time, first_time);
        EXPECT_LE(got.time, last_time);
        if (got.type == OCUTRAX_END_FIXATION && sent_eye[i].start_time != 0) {
            ++fixation_ends;
            // The fixation's average lies within the range of its eye's gaze samples.
            int16_t lo = INT16_MAX;
            int16_t hi = INT16_MIN;
            for (const auto& s : read.samples) {
                if (s.time >= got.start_time && s.time <= got.end_time &&
                    s.gaze_x[got.eye] != OCUTRAX_MISSING_DATA) {
                    lo = std::min(lo, s.gaze_x[got.eye]);
                    hi = std::max(hi, s.gaze_x[got.eye]);
                }
            }
            const bool pixels = (got.read & 0x0400) != 0;
            const int scale = pixels ? ocutrax_data_status()->position_prescaler : 1;
            EXPECT_GE(got.avg_gaze_x * scale, lo - scale) << "fixation at " << got.start_time;
            EXPECT_LE(got.avg_gaze_x * scale, hi + scale) << "fixation at " << got.start_time;
        }
    }
    EXPECT_GT(fixation_ends, 0);
}

TEST_F(Recording, OneEyeAndFloatValuesAtTheTrackersPrescalers) {
    settings(500, false);
    const Read read = record_for(800ms);
    const std::vector<ocutrax_sim::SentSample> sent = live(sim->sent_samples());
    ASSERT_EQ(read.samples.size(), sent.size());
    ASSERT_FALSE(sent.empty());
    const data_status_record* status = ocutrax_data_status();
    ASSERT_GT(status->position_prescaler, 0);
    EXPECT_EQ(ocutrax_eye_available(), 0);
    for (size_t i = 0; i < sent.size(); ++i) {
        const float_sample_record& f = read.float_samples[i];
        EXPECT_EQ(f.time, sent[i].time);
        if (sent[i].gaze_x[0] == OCUTRAX_MISSING_DATA) {
            EXPECT_FLOAT_EQ(f.gaze_x[0], -32768.0f);
        } else {
            EXPECT_FLOAT_EQ(f.gaze_x[0], static_cast<float>(sent[i].gaze_x[0]) /
                                             static_cast<float>(status->position_prescaler));
        }
        EXPECT_FLOAT_EQ(f.gaze_x[1], -32768.0f) << "eye 1 was not recorded";
    }
}

TEST_F(Recording, PlaybackReplaysTheRecording) {
    settings(500, true);
    const Read recorded = record_for(600ms);
    ASSERT_FALSE(recorded.samples.empty());
    sim->clear_sent();

    ASSERT_EQ(ocutrax_playback_start(), 0);
    const Read played = read_until(
        [&](const Read& r) {
            return r.samples.size() >= recorded.samples.size() &&
                   sim->mode() == ocutrax_sim::Mode::idle;
        },
        10s);
    ocutrax_playback_stop();
    ASSERT_EQ(played.samples.size(), recorded.samples.size());
    for (size_t i = 0; i < played.samples.size(); ++i) {
        EXPECT_EQ(played.samples[i].time, recorded.samples[i].time);
        EXPECT_EQ(played.samples[i].gaze_x[0], recorded.samples[i].gaze_x[0]);
        EXPECT_EQ(played.samples[i].gaze_y[1], recorded.samples[i].gaze_y[1]);
    }
    EXPECT_EQ(played.eye_events.size(), recorded.eye_events.size());
}

struct FaultCase {
    ocutrax_sim::DataFault fault;
    const char* name;
};

class DataFaults : public Recording, public ::testing::WithParamInterface<FaultCase> {};

// Whatever the network does to data packets, the library hands out each sample at most once and
// in order, and reports every gap in the packet numbers as lost data.
TEST_P(DataFaults, SamplesStayInOrderAndGapsAreReported) {
    settings(1000, true);
    sim->set_data_fault(GetParam().fault, 15, 7);
    const Read read = record_for(1000ms);
    const std::vector<ocutrax_sim::SentSample> sent = live(sim->sent_samples());
    ASSERT_FALSE(read.samples.empty());
    for (size_t i = 1; i < read.samples.size(); ++i) {
        ASSERT_GT(read.samples[i].time, read.samples[i - 1].time) << "sample " << i;
    }
    // Every sample read is one the tracker sent, with its values.
    size_t k = 0;
    for (const sample_record& got : read.samples) {
        while (k < sent.size() && sent[k].time != got.time) {
            ++k;
        }
        ASSERT_LT(k, sent.size()) << "a sample the tracker never sent, time " << got.time;
        EXPECT_EQ(got.gaze_x[0], sent[k].gaze_x[0]);
    }
    // The packets that reached the library in order: those the fault left alone or sent twice.
    // A run of missing packets is reported once, by the next packet that arrives; a run at the
    // very end is followed by none.
    size_t gaps = 0;
    bool in_gap = false;
    for (const ocutrax_sim::SentDataPacket& p : sim->sent_data_packets()) {
        if (p.playback) {
            continue;
        }
        const bool missing =
            p.fault == ocutrax_sim::DataFault::drop || p.fault == ocutrax_sim::DataFault::reorder;
        if (!missing && in_gap) {
            ++gaps;
        }
        in_gap = missing;
    }
    if (GetParam().fault == ocutrax_sim::DataFault::duplicate) {
        EXPECT_EQ(read.lost, 0);
        EXPECT_EQ(read.samples.size(), sent.size());
    } else {
        EXPECT_GT(gaps, 0u);
        EXPECT_EQ(static_cast<size_t>(read.lost), gaps);
        EXPECT_LT(read.samples.size(), sent.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, DataFaults,
                         ::testing::Values(FaultCase{ocutrax_sim::DataFault::drop, "drop"},
                                           FaultCase{ocutrax_sim::DataFault::duplicate,
                                                     "duplicate"},
                                           FaultCase{ocutrax_sim::DataFault::reorder, "reorder"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
