// Setup, drift correction, the calibration result and the user menu selection.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>

#include "link/dispatch.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"
#include "link/wire.h"
#include "tracker/setup_control.h"
#include "tracker_fixture.h"

using namespace std::chrono_literals;
using namespace ocutrax::link;
using ocutrax_test::eventually;

namespace {

// Checks the setup calls from two sides. The plain tests write the process-wide link state
// directly and pass hand-built packets to the dispatcher, so they see only how replies are stored
// and read back. The fixture tests connect to the simulated tracker and follow commands out to it
// and results back. Those replies arrive asynchronously, so they are polled for rather than
// checked at once.
const uint8_t tracker_ip[4] = {127, 0, 0, 2};

// Sets only the flags and the tracker address. The address matters because deliver_reply sends its
// packets as coming from it, so this has to run first.
void pretend_connected() {
    LinkState& s = link_state();
    s.link_open.store(1);
    s.connection_state.store(1);
    OCUTRAX_LINK_GUARD();
    s.tracker_address = make_node_address(tracker_ip, 589);
}

// Builds a zeroed 580-byte packet, with the text length at offset 30 and the unterminated text
// from 32, which leaves room for 548 characters.
void deliver_reply(uint8_t mode, uint16_t subtype, uint16_t a, uint16_t b,
                   const std::string& text = "") {
    std::array<uint8_t, 580> p{};
    ocutrax::wire::Writer w(p);
    w.u8(0, 3);
    w.u8(2, mode);
    w.u16(20, subtype);
    w.u16(22, a);
    w.u16(24, b);
    w.u16(30, static_cast<uint16_t>(text.size()));
    w.bytes(32, text.data(), text.size());
    OCUTRAX_LINK_GUARD();
    dispatch_packet(link_state().tracker_address, p);
}

TEST(SignedDecimal, WritesSignAndDigitsOnly) {
    struct Case {
        int16_t value;
        const char* text;
    };
    const Case cases[] = {{0, "0"},         {7, "7"},           {-40, "-40"}, {512, "512"},
                          {32767, "32767"}, {-32767, "-32767"}, {-1, "-1"},   {1000, "1000"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ocutrax::tracker::format_signed_decimal(c.value), c.text);
    }
    // The number itself has no padding, so the extra spaces before 512 belong to the command text.
    EXPECT_EQ(ocutrax::tracker::drift_correction_target_command(512, -40),
              "drift_correction_targets =    512 -40");
}

TEST(CalibrationResult, DeliveredOnceWithItsMessage) {
    EXPECT_EQ(ocutrax_cal_result(), 27);  // link closed
    pretend_connected();
    EXPECT_EQ(ocutrax_cal_result(), OCUTRAX_NO_RESULT);
    deliver_reply(11, 103, 2, 0, "poor: 2 of 9 points");
    EXPECT_EQ(ocutrax_cal_result(), 2);
    // Reading takes the result but leaves the message, which is still readable below.
    EXPECT_EQ(ocutrax_cal_result(), OCUTRAX_NO_RESULT);
    char text[100] = {};
    EXPECT_EQ(ocutrax_cal_message(text), 19);
    EXPECT_STREQ(text, "poor: 2 of 9 points");
    EXPECT_EQ(ocutrax_cal_message(nullptr), 19);
    // 150 characters come back as 99, which with the terminator fills the 100-byte buffer.
    deliver_reply(11, 103, 0, 0, std::string(150, 'c'));
    EXPECT_EQ(ocutrax_cal_message(text), 99);  // cut to its field
    // Zero is a real result, so callers must compare with OCUTRAX_NO_RESULT and not test for zero.
    EXPECT_EQ(ocutrax_cal_result(), 0);
}

TEST(TargetAndMenu, ReadBackFromReplies) {
    int16_t x = -5;
    int16_t y = -5;
    EXPECT_EQ(ocutrax_target_check(&x, &y), 0);  // link closed: nothing written
    EXPECT_EQ(x, -5);
    pretend_connected();
    // -20 travels as 65516 and must come back signed.
    deliver_reply(11, 100, 300, static_cast<uint16_t>(-20));
    // Either pointer may be null, and reading does not use up the target: the next call still
    // finds it.
    EXPECT_EQ(ocutrax_target_check(&x, nullptr), 1);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(ocutrax_target_check(nullptr, &y), 1);
    EXPECT_EQ(y, -20);
    deliver_reply(11, 101, 0, 0);
    EXPECT_EQ(ocutrax_target_check(&x, &y), 0);

    EXPECT_EQ(ocutrax_user_menu_selection(), 0);
    deliver_reply(5, 150, 0, 2);
    deliver_reply(5, 150, 0, 4);
    EXPECT_EQ(ocutrax_user_menu_selection(), 4);  // only the latest
    EXPECT_EQ(ocutrax_user_menu_selection(), 0);

    // The prescaler comes from the data status record once the link is open.
    {
        OCUTRAX_LINK_GUARD();
        data_status().position_prescaler = 25;
    }
    EXPECT_EQ(ocutrax_position_prescaler(), 25);
    link_state().link_open.store(0);
    EXPECT_EQ(ocutrax_position_prescaler(), 10);
}

class SetupControl : public ocutrax_test::TrackerLink {};

TEST_F(SetupControl, DriftCorrectionFromStartToApply) {
    connect();
    // A result left pending from before must not be taken for this drift correction's.
    {
        OCUTRAX_LINK_GUARD();
        link_state().cal_result.store(5);
    }
    // Makes the command indexes below count from the drift correction.
    sim->clear_received();
    ASSERT_EQ(ocutrax_driftcorr_start(512, -40), 0);
    EXPECT_EQ(ocutrax_cal_result(), OCUTRAX_NO_RESULT);
    // Wait for both commands before indexing into the list.
    ASSERT_TRUE(eventually([&] { return sim->commands().size() == 2; }));
    EXPECT_EQ(command_texts()[0], "drift_correction_targets =    512 -40");
    EXPECT_EQ(command_texts()[1], "start_drift_correction data=0,0,0,0");
    EXPECT_EQ(sim->commands()[1].code, 0);

    int16_t x = 0;
    int16_t y = 0;
    ASSERT_TRUE(eventually([&] { return ocutrax_target_check(&x, &y) == 1; }));
    EXPECT_EQ(x, 512);
    EXPECT_EQ(y, -40);
    // Comparing with the whole mask requires both bits; a non-zero test would pass with one.
    EXPECT_EQ(ocutrax_current_mode() & 0x0018, 0x0018);

    // The tracker's refusal comes back as its code negated. The same command is accepted below,
    // once the result is in.
    EXPECT_EQ(eyecmd_printf("apply_last_drift_correction 1.0"), -ocutrax_sim::command_wrong_mode);
    ASSERT_EQ(ocutrax_accept_trigger(), 0);
    int16_t result = OCUTRAX_NO_RESULT;
    // Taken once the simulated eyes have gone to the target and held still on it.
    ASSERT_TRUE(eventually(
        [&] {
            // The successful poll also consumes the result, so it is kept in a variable for the
            // check after the wait.
            result = ocutrax_cal_result();
            return result != OCUTRAX_NO_RESULT;
        },
        std::chrono::milliseconds(5000)));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ocutrax_cal_result(), OCUTRAX_NO_RESULT);
    EXPECT_GT(ocutrax_cal_message(nullptr), 0);

    ASSERT_EQ(ocutrax_apply_driftcorr(), 0);
    ASSERT_TRUE(eventually([&] { return sim->commands().size() == 5; }));
    EXPECT_EQ(command_texts()[4], "apply_last_drift_correction 1.0");
    EXPECT_EQ(sim->commands()[4].code, 0);
}

TEST_F(SetupControl, AbortIsHeldBackInQuietMode) {
    connect();
    ASSERT_EQ(ocutrax_start_setup(), 0);
    ASSERT_EQ(ocutrax_wait_for_mode_ready(2000), 1);
    ocutrax_quiet_mode(1);
    EXPECT_EQ(ocutrax_abort(), 0);
    // An absent command cannot be polled for, so this gives a wrongly sent abort time to arrive.
    // The zero returned above does not show whether anything was sent.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(command_texts(), std::vector<std::string>{"setup_menu_mode"});
    ocutrax_quiet_mode(0);
    EXPECT_EQ(ocutrax_abort(), 0);
    EXPECT_EQ(ocutrax_wait_for_mode_ready(2000), 1);
    EXPECT_EQ(sim->mode(), ocutrax_sim::Mode::idle);
}

}  // namespace
