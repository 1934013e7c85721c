// Recording over the link: the data packets, their items and the stream they make, at every
// rate, with one eye or two, decoded by the test's own reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "data_fixture.h"

namespace sim_test {
namespace {

using ocutrax_sim::Mode;

// Adds nothing to DataTest; it gives these tests a suite name of their own, so a filter of
// DataStream.* runs them together.
class DataStream : public DataTest {};

// The block starts of a stream, found by type.
const DataEvent* block(const Stream& s, int type) {
    // The first block of the type wins. The pointer leads into s.blocks, so it holds only as long
    // as the stream does, and it is null when the type is absent.
    for (const DataEvent& b : s.blocks) {
        if (b.type == type) {
            return &b;
        }
    }
    return nullptr;
}

TEST_F(DataStream, EveryRateBothEyesPacketsAndSamplesFitTheLayout) {
    start_connected();
    for (const unsigned rate : {250u, 500u, 1000u, 2000u}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        ok("sample_rate = " + std::to_string(rate));
        // The clock runs around the whole record call, so the sample count is later compared with
        // the time the call really took and not with the nominal 1000 ms.
        const auto begun = std::chrono::steady_clock::now();
        const Stream s = decode(record("1,1,1,1", 1000ms));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        ASSERT_TRUE(s.problems.empty()) << s.problems.front();
        ASSERT_GE(s.packets.size(), 2u);

        // Numbers go up by one from packet to packet; each names its last sample.
        for (std::size_t i = 1; i < s.packets.size(); ++i) {
            ASSERT_EQ(s.packets[i].number, s.packets[i - 1].number + 1);
        }
        int with_extra_bytes = 0;
        for (const DataPacket& p : s.packets) {
            with_extra_bytes += p.extra != 0 ? 1 : 0;
            EXPECT_EQ(p.mode, 14);
            EXPECT_EQ(p.eye_word, 0xC000);
            EXPECT_EQ(p.rate, rate);
            EXPECT_EQ(p.position_prescaler, 10);
            EXPECT_EQ(p.velocity_prescaler, 10);
            EXPECT_LE(p.size, 580u);
            // Ends up at the last sample item of the packet, the one the header's newest fields
            // must point to, or stays null when the packet holds just events.
            const DataItem* newest = nullptr;
            for (const DataItem& item : p.items) {
                if (!item.event) {
                    newest = &item;
                }
            }
            if (newest == nullptr) {
                EXPECT_EQ(p.newest_length, 0);
            } else {
                EXPECT_EQ(p.newest_offset, newest->offset);
                // The header counts the item's own two bytes, which content leaves out: 30 bytes
                // of content give a newest_length of 32.
                EXPECT_EQ(p.newest_length, newest->content.size() + 2);
            }
        }

        // Extra header bytes come now and then, so they are asked for only when there are enough
        // packets to expect one.
        if (s.packets.size() >= 64) {
            EXPECT_GT(with_extra_bytes, 0) << "now and then a packet has extra header bytes";
        }
        // Samples: both eyes, bit 0, whole time first in each packet; the times step by the
        // sampling period (whole milliseconds, two samples a millisecond at 2000 Hz).
        const std::uint32_t period_us = 1000000 / rate;
        ASSERT_GE(s.samples.size(), 10u);
        for (std::size_t i = 0; i < s.samples.size(); ++i) {
            const DataSample& x = s.samples[i];
            // The mask takes both eye bits and bit 0, and none of them may be missing.
            EXPECT_EQ(x.flags & 0xC001, 0xC001);
            if (i > 0) {
                // Counting from the first sample, not from the one before, makes a slow drift
                // show. At 2000 Hz with a first time of 5000, sample 3 is expected at (5000000 +
                // 1500) / 1000 = 5001. The sum is 64 bits wide because a time in microseconds
                // outgrows 32 bits after about 72 minutes.
                const std::uint32_t expected = static_cast<std::uint32_t>(
                    (std::uint64_t{s.samples[0].time} * 1000 + i * period_us) / 1000);
                ASSERT_NEAR(static_cast<double>(x.time), expected, 1.0) << "sample " << i;
            }
        }
        // The first and the last (newest) sample of a packet carry their whole time.
        for (const DataPacket& p : s.packets) {
            // The samples of the stream come without packet borders, so this goes back to the
            // items and reads the flags word, the first two bytes of the content. With a single
            // sample, front and back are the same item.
            std::vector<const DataItem*> samples;
            for (const DataItem& item : p.items) {
                if (!item.event) {
                    samples.push_back(&item);
                }
            }
            if (!samples.empty()) {
                EXPECT_NE(be16(samples.front()->content, 0) & 0x2000, 0);
                EXPECT_NE(be16(samples.back()->content, 0) & 0x2000, 0);
            }
        }
        // The rate holds in real time, loosely: a loaded machine may be late, never short.
        const double expected = rate * seconds;
        // At 1000 Hz and 1.1 seconds about 1100 samples are expected, and counts from 771 to 1439
        // pass.
        EXPECT_GT(s.samples.size(), expected * 0.7);
        EXPECT_LT(s.samples.size(), expected * 1.3 + 10);

        // Blocks: starts first, ends last.
        ASSERT_EQ(s.blocks.size(), 4u);
        // Types 15 and 16 open and close the samples, 17 and 18 the events. The count of four
        // together with finding each type shows that none is doubled.
        const DataEvent* samples_start = block(s, 15);
        const DataEvent* events_start = block(s, 17);
        ASSERT_TRUE(samples_start && events_start && block(s, 16) && block(s, 18));
        // In a start block 'A' carries the rate and not a time. At 2000 Hz the product is
        // 13106000, which needs the four bytes of this tag; value() returns them as one number at
        // index 0.
        EXPECT_EQ(samples_start->value('A'), rate * 6553);
        EXPECT_EQ(samples_start->value('0'), 10u);
        EXPECT_EQ(samples_start->value('Q'), 10u);
        EXPECT_EQ(samples_start->value(0xB4) & 0xC000, 0xC000u);
        EXPECT_TRUE(samples_start->has('K') && samples_start->has('!'));
        EXPECT_EQ(events_start->value('U') & 0xC000, 0xC000u);
        EXPECT_TRUE(events_start->has(0xB4) && events_start->has('K'));
        // In the end block 'A' is a time, and it may not lie before the last sample.
        EXPECT_GE(block(s, 16)->value('A'), s.samples.back().time);
        // Looks at the raw last item rather than at s.blocks, since the point is its place:
        // nothing may follow the event block's end in the last packet.
        const DataItem& last = s.packets.back().items.back();
        EXPECT_TRUE(last.event);
        EXPECT_EQ(read_event(last.content).type, 18);
    }
}

TEST_F(DataStream, OneEyeSendsOnlyThatEyeAndMatchesWhatTheTrackerSent) {
    start_connected();
    ok("binocular_enabled = NO");
    ok("active_eye = 1");
    ok("link_sample_data = gaze,pupil,extra,skip,buttons");
    // Cleared after the settings and before the recording, so the simulator's lists and counts
    // below cover this recording alone and can be compared one to one.
    sim->clear_sent();
    const Stream s = decode(record("1,1,1,1", 400ms));
    ASSERT_TRUE(s.problems.empty()) << s.problems.front();
    ASSERT_FALSE(s.samples.empty());
    for (const DataPacket& p : s.packets) {
        EXPECT_EQ(p.eye_word, 0x4000);
    }
    // These groups need not be in every sample; one sample with extra words and one with a skip
    // list are enough.
    bool extra = false;
    bool skipped = false;
    for (const DataSample& x : s.samples) {
        // Bit 14 stands for eye 1 and bit 15 for eye 0, so exactly 0x4000 means eye 1 alone.
        EXPECT_EQ(x.flags & 0xC000, 0x4000);
        EXPECT_EQ(x.flags & 0x1800, 0);  // no raw, no ref
        // read_sample leaves an eye that was not sent at its default, so -32768 here shows that no
        // gaze of eye 0 was read.
        EXPECT_EQ(x.gaze[0][0], -32768);
        extra = extra || !x.extra.empty();
        skipped = skipped || x.skip_lists > 0;
    }
    EXPECT_TRUE(extra);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(block(s, 15)->value(0xB4) & 0xC000, 0x4000u);
    // On the wire the event type flags name eye 1 with bit 15.
    EXPECT_EQ(block(s, 17)->value('U') & 0xC000, 0x8000u);
    for (const DataEvent& e : s.events) {
        // The eye bits are checked just for types up to 10; messages (24), buttons (25) and input
        // (28) lie above that.
        if (e.type <= 10) {
            EXPECT_EQ(e.header & 0xC000, 0x4000);
        }
    }

    // What arrived is what the tracker says it sent, sample by sample.
    const auto sent = sim->sent_samples();
    // The sizes must agree before the loop below, which indexes both lists with the same i.
    ASSERT_EQ(sent.size(), s.samples.size());
    const ocutrax_sim::SentCounts counts = sim->sent_counts();
    EXPECT_EQ(counts.samples, sent.size());
    EXPECT_EQ(counts.packets, s.packets.size());
    EXPECT_EQ(counts.events, sim->sent_events().size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].time, s.samples[i].time);
        EXPECT_EQ(sent[i].flags, s.samples[i].flags);
        // The simulator keeps x and y in separate arrays indexed by eye, the reader keeps them as
        // [eye][axis]. Index 1 is the eye recorded here.
        EXPECT_EQ(sent[i].gaze_x[1], s.samples[i].gaze[1][0]);
        EXPECT_EQ(sent[i].gaze_y[1], s.samples[i].gaze[1][1]);
        EXPECT_EQ(sent[i].pupil[1], s.samples[i].pupil[1]);
    }
}

TEST_F(DataStream, EyeEventsAgreeWithTheSamples) {
    start_connected();
    ok("eye_seed = 7");
    sim->clear_sent();
    // Of the four digits, the third asks for samples on the link and the fourth for events, as the
    // recordings that set just one of them show.
    const Stream s = decode(record("0,0,1,1", 1500ms));
    ASSERT_TRUE(s.problems.empty()) << s.problems.front();
    // Types 5 and 6 belong to saccades, 7 and 8 to fixations. Types 6 and 8 carry the start time
    // in '!' and the end time in 'A', so they describe a complete movement.
    const auto fixations = s.of_type(8);
    const auto saccades = s.of_type(6);
    ASSERT_FALSE(fixations.empty());
    ASSERT_FALSE(saccades.empty());
    EXPECT_FALSE(s.of_type(7).empty());
    EXPECT_FALSE(s.of_type(5).empty());
    // Gives null when no sample has that time, and the position checks below are then skipped.
    // Where two samples share a millisecond, the first is returned.
    auto sample_at = [&](std::uint32_t t) -> const DataSample* {
        for (const DataSample& x : s.samples) {
            if (x.time == t) {
                return &x;
            }
        }
        return nullptr;
    };
    // An end position comes in one of two forms, whole pixels or scaled by ten. The flags gather
    // over saccades and fixations, and both forms must turn up somewhere in the recording.
    bool pixels_form = false;
    bool scaled_form = false;
    for (const DataEvent& e : saccades) {
        const std::uint32_t start = e.value('!');
        const std::uint32_t end = e.value('A');
        // From small corrective saccades to long gaze shifts, along the main sequence.
        EXPECT_GE(end - start, 12u);
        // The difference is unsigned: an end before its start would wrap to a huge number, pass
        // the lower bound and fail here.
        EXPECT_LE(end - start, 130u);
        // The value is signed and scaled by ten, so 3456 gives a peak of 345; the division drops
        // the tenths.
        const int peak = static_cast<std::int16_t>(e.value(0x93)) / 10;
        EXPECT_GT(peak, 20);
        EXPECT_LT(peak, 900);
        EXPECT_TRUE(e.has('s') && e.has('3') && e.has('S') && e.has(0xB4));
        // The end position is the gaze of the saccade's last sample.
        const int eye = (e.header & 0x8000) != 0 ? 0 : 1;
        const DataSample* last = sample_at(end);
        // Index 1 is the first half of the four-byte value, the x coordinate. 'J' has the same
        // scale of ten as the gaze in the samples, so a difference of 1 is a tenth of a pixel.
        if (last != nullptr && e.has('J')) {
            scaled_form = true;
            EXPECT_NEAR(e.signed_value('J', 1), last->gaze[eye][0], 1.0);
        }
        if (last != nullptr && e.has('H')) {
            pixels_form = true;
            // 'H' holds whole pixels and is brought to the samples' scale first: 512 becomes 5120,
            // which agrees with a gaze of 5123. The tolerance of 10 is one pixel.
            EXPECT_NEAR(e.signed_value('H', 1) * 10.0, last->gaze[eye][0], 10.0);
        }
    }
    for (const DataEvent& e : fixations) {
        EXPECT_GE(e.value('A'), e.value('!'));
        EXPECT_TRUE(e.has('r') && e.has('Q') && e.has('0'));
        // For fixations the lower-case tags 'h' and 'j' mark the two forms; here it is enough that
        // they are present.
        pixels_form = pixels_form || e.has('h');
        scaled_form = scaled_form || e.has('j');
    }
    EXPECT_TRUE(pixels_form);
    EXPECT_TRUE(scaled_form);
    // What the tracker says it sent matches, event by event.
    const auto sent = sim->sent_events();
    // Checked with ASSERT since the loop below indexes both lists together.
    ASSERT_EQ(sent.size(), s.events.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].type, s.events[i].type);
        EXPECT_EQ(sent[i].start_time, s.events[i].value('!'));
    }
}

TEST_F(DataStream, TheEyeProfileSetsWhatTheEyesDo) {
    // Steady fixation: no saccades, the gaze stays near the display's centre.
    start_connected();
    ok("eye_profile = fixation");
    const Stream s = decode(record("0,0,1,1", 1200ms));
    ASSERT_TRUE(s.problems.empty()) << s.problems.front();
    // Keeps the checks below from passing on an almost empty recording.
    ASSERT_GT(s.samples.size(), 500u);
    EXPECT_TRUE(s.of_type(5).empty());
    EXPECT_TRUE(s.of_type(6).empty());
    EXPECT_FALSE(s.of_type(7).empty());
    for (const DataSample& x : s.samples) {
        // -32768 stands for no gaze, so such samples have no position to compare.
        if (x.gaze[0][0] != -32768) {
            // Gaze is in tenths of a pixel. The tolerance is 1.5 * 1024 / 40 = 38.4 pixels, so x
            // may run from 470.6 to 547.4 around 509.
            EXPECT_NEAR(x.gaze[0][0] / 10.0, 512 - 3, 1.5 * 1024 / 40);
            EXPECT_NEAR(x.gaze[0][1] / 10.0, 384 + 1, 1.5 * 1024 / 40);
        }
    }
}

TEST_F(DataStream, MessagesButtonsAndInputDuringARecordingAreItems) {
    start_connected();
    ok("button_schedule = 60 2");
    // Drops what came before, so that the datagrams gathered below belong to this recording.
    display.forget();
    ok("start_recording break data = 1,1,1,1");
    display.send(message_packet(9, "TRIALID 12"));
    sim->set_input(0x00A5);
    std::vector<Bytes> got = collect(400ms);
    ok("set_idle_mode");
    // The end blocks are sent when the recording stops, so a second short collection is joined to
    // the first; without it the decoded stream could lack its end.
    const auto rest = collect(50ms);
    got.insert(got.end(), rest.begin(), rest.end());
    const Stream s = decode(got);
    ASSERT_TRUE(s.problems.empty()) << s.problems.front();

    const auto messages = s.of_type(24);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "TRIALID 12");
    EXPECT_TRUE(messages[0].has('!'));
    const auto inputs = s.of_type(28);
    // The input is set once during the recording, so one item is expected, with the new word in
    // 'U'.
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].value('U'), 0x00A5u);

    // The schedule pressed and released button 2 every 60 ms: key packets, button items with
    // the state word, and the state in the samples.
    const auto buttons = s.of_type(25);
    ASSERT_GE(buttons.size(), 4u);
    // The state word has one bit per button, button 1 being bit 0. Button 2 held gives 0x0002, and
    // the release brings it back to 0.
    EXPECT_EQ(buttons[0].value('V'), 0x0002u);
    EXPECT_EQ(buttons[1].value('V'), 0u);
    int presses = 0;
    for (const Bytes& k : s.keys) {
        // In a key packet byte 29 is the button and byte 28 its state; the value 10 counts as a
        // press here.
        if (k[29] == 2 && k[28] == 10) {
            ++presses;
        }
    }
    EXPECT_GE(presses, 2);
    bool held = false;
    for (const DataSample& x : s.samples) {
        held = held || x.buttons == 0x0002;
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(sim->button_states(), 0);  // let go when the recording ended
}

// --log-data: each data packet's samples and events in words, read here against what arrived.
TEST_F(DataStream, TheDataLogShowsEverySampleAndEventOfEachPacket) {
    std::ostringstream log;
    ocutrax_sim::Options o = fast();
    // The simulator writes through this pointer to a local stream, so log must stay in scope while
    // the simulator runs.
    o.log = &log;
    o.log_data = true;
    start_connected(o);
    display.forget();
    ok("start_recording break data = 0,0,1,1");
    display.send(message_packet(9, "TRIALID 12"));
    std::vector<Bytes> got = collect(300ms);
    ok("set_idle_mode");
    const auto rest = collect(50ms);
    got.insert(got.end(), rest.begin(), rest.end());
    // Stopped before log.str() is taken, so the text is complete when its lines are counted.
    sim->stop();
    const Stream s = decode(got);
    ASSERT_TRUE(s.problems.empty()) << s.problems.front();
    ASSERT_FALSE(s.samples.empty());
    const std::string text = log.str();
    // Counts the places where the text occurs. The newline at the start of the sample and event
    // patterns ties a match to the beginning of a line, so the same words inside a message do not
    // count.
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("\n  sample "), s.samples.size());
    EXPECT_EQ(count("\n  event "), s.events.size());
    EXPECT_EQ(count("] data packet "), s.packets.size());
    EXPECT_NE(text.find("] data packet " + std::to_string(s.packets[0].number) + ": "),
              std::string::npos);
    const DataSample& first = s.samples.front();
    char expected[128];
    // The log shows pixels with one decimal while the sample holds tenths: 5123 is printed as
    // 512.3. The pattern stops after the name of eye 1, whose numbers are not compared.
    std::snprintf(expected, sizeof expected,
                  "\n  sample %u ms, eye 0 gaze %.1f %.1f pupil %u, eye 1", first.time,
                  first.gaze[0][0] / 10.0, first.gaze[0][1] / 10.0, first.pupil[0]);
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text.substr(0, 2000);
    const auto messages = s.of_type(24);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(text.find("\n  event 24 message at " + std::to_string(messages[0].value('!')) +
                        " ms: \"TRIALID 12\""),
              std::string::npos);
}

TEST_F(DataStream, FilterAndGroupsChooseWhatGoes) {
    start_connected();
    ok("link_event_filter = saccade");
    ok("link_sample_data = NONE");
    display.send(message_packet(3, "not sent"));
    const Stream s = decode(record("1,1,1,1", 600ms));
    ASSERT_TRUE(s.problems.empty()) << s.problems.front();
    // The message sent above would appear as type 24 and fixations as 7 or 8, so either one
    // getting past the filter fails here.
    for (const DataEvent& e : s.events) {
        EXPECT_TRUE(e.type == 5 || e.type == 6) << e.type;
    }
    ASSERT_FALSE(s.samples.empty());
    // The mask covers the bits from raw (0x1000) down to the extra words (0x0010). The eye bits,
    // the whole-time bit, the skip lists and bit 0 lie outside it and may be set.
    EXPECT_EQ(s.samples[0].flags & 0x1FF0, 0);
    // Only events: no sample block and no samples.
    const Stream only = decode(record("0,0,0,1", 200ms));
    EXPECT_TRUE(only.samples.empty());
    EXPECT_EQ(block(only, 15), nullptr);
    EXPECT_NE(block(only, 17), nullptr);
    for (const DataPacket& p : only.packets) {
        // With no sample in the packet the header has no newest item to name.
        EXPECT_EQ(p.newest_length, 0);
    }
}

TEST_F(DataStream, ListenersGetTheStreamAndAnOperatorAbortClosesTheBlocks) {
    start_connected();
    // A second client with its own socket; what it hears is decoded apart from what the first
    // display receives.
    DisplayClient listener;
    ASSERT_TRUE(listener.connect(3));
    display.forget();
    ok("start_recording break data = 1,1,1,1");
    // The result is dropped: this call just lets the recording run for a while.
    collect(200ms);
    sim->operator_abort();
    // The abort is made on the simulator and brings no reply to wait for, so the test waits for
    // the mode before it reads the stream.
    ASSERT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
    std::vector<Bytes> heard;
    // Reads on until 100 ms pass with nothing new, which is taken as the end of the stream.
    while (auto d = listener.next(100ms)) {
        heard.push_back(d->bytes);
    }
    const Stream s = decode(heard);
    ASSERT_TRUE(s.problems.empty()) << s.problems.front();
    EXPECT_GT(s.samples.size(), 100u);
    ASSERT_EQ(s.blocks.size(), 4u);
    // The order matters as well as the number: the sample block closes before the event block, as
    // after a normal stop.
    EXPECT_EQ(s.blocks[2].type, 16);
    EXPECT_EQ(s.blocks[3].type, 18);
}

TEST_F(DataStream, ALargeDisplayGetsWholePixels) {
    start_connected();
    ok("display_coords = 0 0 3839 2159");
    const Stream s = decode(record("0,0,1,0", 200ms));
    ASSERT_TRUE(s.problems.empty()) << s.problems.front();
    ASSERT_FALSE(s.samples.empty());
    // Ten times 3839 is 38390, more than the 32767 a signed 16-bit coordinate can hold, so the
    // positions go unscaled with a prescaler of 1.
    EXPECT_EQ(s.packets.front().position_prescaler, 1);
    EXPECT_EQ(block(s, 15)->value('0'), 1u);
    // The eyes start at the display's centre, in whole pixels now.
    EXPECT_NEAR(s.samples.front().gaze[0][0], 1919 - 3, 3);
    // 3840 / 40 is 96, and like the gaze it comes without the factor of ten.
    EXPECT_NEAR(s.samples.front().resolution[0], 3840 / 40, 1);
}

TEST_F(DataStream, RecordingSettingsAreCheckedAndHeldDuringARecording) {
    start_connected();
    struct Case {
        const char* text;
        std::uint16_t code;
    };
    // Code 0 is an accepted setting and 2 a refused value. The cases share one connection and run
    // in order, so the accepted ones leave the state that is read back below.
    for (const Case& c :
         {Case{"sample_rate = 300", 2}, Case{"sample_rate = 2000", 0}, Case{"active_eye = 2", 2},
          Case{"binocular_enabled = MAYBE", 2}, Case{"link_sample_data = gaze,colour", 2},
          Case{"link_event_filter = fixation,,saccade", 2}, Case{"button_schedule = 100 16", 2},
          Case{"button_schedule = 100", 0}, Case{"eye_seed = -1", 2},
          Case{"eye_profile = dozing", 2}, Case{"eye_profile = reading extra", 2},
          Case{"eye_profile = Reading", 0}}) {
        EXPECT_EQ(display.command(c.text)->a, c.code) << c.text;
    }
    EXPECT_NE(display.command("sample_rate = 300")->text.find("250, 500, 1000 or 2000"),
              std::string::npos);
    // The refused 300 was sent again just before, yet 2000 still stands: a refused value leaves
    // the setting as it was.
    EXPECT_EQ(display.read("sample_rate")->text, "2000");
    // The schedule was given without a button, and button 1 was filled in.
    EXPECT_EQ(display.read("button_schedule")->text, "100 1");
    // The name was sent as "Reading" and is read back in lower case, so case does not matter on
    // input.
    EXPECT_EQ(display.read("eye_profile")->text, "reading");
    ok("start_recording break data = 1,1,1,1");
    // The value is a valid one; code 3 instead of 2 tells that the recording is what forbids the
    // change.
    EXPECT_EQ(display.command("sample_rate = 500")->a, 3);
    ok("set_idle_mode");
    EXPECT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
}

}  // namespace
}  // namespace sim_test
