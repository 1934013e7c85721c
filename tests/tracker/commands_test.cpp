// Commands, messages, read and time requests against the simulated tracker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"
#include "tracker/requests.h"
#include "tracker_fixture.h"

using namespace std::chrono_literals;
using ocutrax_test::eventually;

namespace {

// The fixture adds nothing to its base: the link system is open when a test starts, but the
// tracker is connected only once the test calls connect(), which the tests of unconnected calls
// rely on.
class Commands : public ocutrax_test::TrackerLink {};

// Refusals are checked twice over, by the code the call returns and by the count of texts that
// reach the simulator, so a text that was refused but sent all the same would show up as one
// arrival too many.
TEST_F(Commands, TextLimitsOf219And220Characters) {
    connect();
    const std::string longest(219, 'x');
    const std::string too_long(220, 'x');

    EXPECT_EQ(ocutrax_send_command(longest.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return sim->commands().size() == 1; }));
    EXPECT_EQ(sim->commands()[0].text, longest);

    EXPECT_EQ(ocutrax_send_command(too_long.c_str()), OCUTRAX_TEXT_TOO_LONG);
    // The refused command must not let the answer to the 219-character one before it pass for its
    // own: the result reads as none.
    EXPECT_EQ(ocutrax_command_result(), OCUTRAX_NO_RESULT);
    EXPECT_EQ(ocutrax_timed_command(100, too_long.c_str()), OCUTRAX_TEXT_TOO_LONG);

    EXPECT_EQ(ocutrax_send_message(longest.c_str()), 0);
    EXPECT_EQ(ocutrax_send_message(too_long.c_str()), OCUTRAX_TEXT_TOO_LONG);
    EXPECT_EQ(ocutrax_read_request(too_long.c_str()), OCUTRAX_TEXT_TOO_LONG);
    ASSERT_TRUE(eventually([&] { return sim->messages().size() == 1; }));
    EXPECT_EQ(sim->messages()[0].text, longest);

    // The formatted calls: a command formatted past 219 characters is refused whole; a message
    // that does not fit eyemsg_printf's 200-byte buffer is refused, not sent cut.
    EXPECT_EQ(eyecmd_printf("%s%s", longest.c_str(), "y"), OCUTRAX_TEXT_TOO_LONG);
    // 199 characters and the terminating zero fill the 200 bytes exactly; 200 characters would
    // need 201.
    EXPECT_EQ(eyemsg_printf("%s", std::string(199, 'm').c_str()), 0);
    EXPECT_EQ(eyemsg_printf("%s", std::string(200, 'm').c_str()), OCUTRAX_TEXT_TOO_LONG);
    // Time for anything wrongly sent to arrive. The counts then stand for what was accepted: one
    // command, and two messages of 219 and 199 characters.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sim->commands().size(), 1u);
    ASSERT_EQ(sim->messages().size(), 2u);
    EXPECT_EQ(sim->messages()[1].text, std::string(199, 'm'));
}

TEST_F(Commands, AMissingCommandIsABadArgumentAtOnce) {
    connect();
    // Drops whatever connecting brought, so that the empty list at the end speaks of the calls
    // below alone.
    sim->clear_received();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(eyecmd_printf(nullptr), OCUTRAX_BAD_ARGUMENT);
    EXPECT_EQ(ocutrax_timed_command(1000, nullptr), OCUTRAX_BAD_ARGUMENT);
    // Half the 1000 ms time-out given to the timed call, and half of what eyecmd_printf waits for
    // an answer: a call that sent or waited before checking its argument would go past it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    // The untimed call keeps its answer: 0, nothing sent.
    EXPECT_EQ(ocutrax_send_command(nullptr), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(sim->received().empty());
}

// Before the link system is open, the calls that send answer as their checks say (-100, the
// closed link of the command and message calls), never with the socket's error.
TEST(ClosedLink, MessagesAndTimeRequestsAnswerNotConnected) {
    node_address node = ocutrax::link::default_tracker_address();
    EXPECT_EQ(ocutrax_send_message("hello"), OCUTRAX_NOT_CONNECTED);
    EXPECT_EQ(eyemsg_printf("trial %d", 1), OCUTRAX_NOT_CONNECTED);
    // 300 characters do not fit the format buffer either, yet the answer is the closed link's: the
    // connection is checked before the length.
    EXPECT_EQ(eyemsg_printf("%s", std::string(300, 'm').c_str()), OCUTRAX_NOT_CONNECTED);
    EXPECT_EQ(ocutrax_node_send_message(&node, "hello"), OCUTRAX_NOT_CONNECTED);
    EXPECT_EQ(ocutrax_request_time(), OCUTRAX_NOT_CONNECTED);
    EXPECT_EQ(ocutrax_node_request_time(&node), OCUTRAX_NOT_CONNECTED);
    // Dummy mode comes first in the checks: it needs no open link system and answers 0.
    ASSERT_EQ(ocutrax_dummy_open(), 0);
    EXPECT_EQ(ocutrax_send_message("hello"), 0);
    EXPECT_EQ(ocutrax_request_time(), 0);
    // A plain TEST has no fixture to tidy up after it, so it closes the dummy connection itself;
    // the library's state belongs to the process and would reach later tests.
    ocutrax_close(0);
}

#ifdef OCUTRAX_LOCK_CHECKS
// The waits for a result poll what the receive thread delivers under the link lock: holding the
// lock there is a broken rule, which stops the process.
TEST(LockRulesDeathTest, WaitsForResultsMustNotHoldTheLinkLock) {
    // In this style the death test runs the program anew for each dying statement instead of going
    // on from a bare fork, which matters when other threads may hold locks at the fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The lock is taken and the process stopped in the child only. This test opens no link, so the
    // lock check has to come before the call can return for want of a connection.
    EXPECT_DEATH(
        {
            OCUTRAX_LINK_GUARD();
            ocutrax_timed_command(10, "set_idle_mode");
        },
        "timed_command: the link lock must not be held");
    EXPECT_DEATH(
        {
            OCUTRAX_LINK_GUARD();
            ocutrax_wait_for_mode_ready(10);
        },
        "wait_for_mode_ready: the link lock must not be held");
}
#endif

TEST_F(Commands, DummyModeSendsNothingAndSucceeds) {
    ASSERT_EQ(ocutrax_dummy_open(), 0);
    sim->clear_received();
    EXPECT_EQ(ocutrax_send_command("set_idle_mode"), 0);
    EXPECT_EQ(ocutrax_command_result(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(eyecmd_printf("set_idle_mode"), 0);
    // No tracker will answer, so the call that otherwise waits about a second for a result has to
    // return at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(ocutrax_send_message("hello"), 0);
    // Too long for the format buffer, but dummy mode is decided first and the call succeeds.
    EXPECT_EQ(eyemsg_printf("%s", std::string(300, 'm').c_str()), 0);
    EXPECT_EQ(ocutrax_read_request("mode"), 0);
    EXPECT_EQ(ocutrax_read_reply(nullptr), OCUTRAX_NO_RESULT);
    EXPECT_EQ(ocutrax_request_time(), 0);
    EXPECT_EQ(ocutrax_read_time(), 0u);
    char text[200] = "untouched";
    // The length returned is 0 and the buffer is left alone, so a caller must go by the length and
    // not by the text.
    EXPECT_EQ(ocutrax_last_message(text), 0);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(ocutrax::tracker::send_image_acknowledgement(1), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(sim->received().empty());
}

TEST_F(Commands, QuietLevelsHoldBackCommandsThenMessages) {
    connect();
    sim->clear_received();
    ocutrax_quiet_mode(1);
    EXPECT_EQ(ocutrax_send_command("set_idle_mode"), 0);
    // 0 and not OCUTRAX_NO_RESULT: a command held back has no answer to wait for, and its 50 ms do
    // not count as run out.
    EXPECT_EQ(ocutrax_timed_command(50, "set_idle_mode"), 0);
    EXPECT_EQ(ocutrax::tracker::send_file_block_request(3), 0);
    EXPECT_EQ(ocutrax_send_message("still sent"), 0);
    EXPECT_EQ(ocutrax_read_request("mode"), 0);
    ASSERT_TRUE(eventually([&] { return !requests(21).empty(); }));

    ocutrax_quiet_mode(2);
    EXPECT_EQ(ocutrax_send_message("held back"), 0);
    EXPECT_EQ(ocutrax_request_time(), 0);
    // By now a request held back at either level would have arrived. Kind 40 is the time request,
    // held at level 2; kind 60 is the file block request, held since level 1.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(sim->commands().empty());
    ASSERT_EQ(sim->messages().size(), 1u);
    EXPECT_EQ(sim->messages()[0].text, "still sent");
    EXPECT_TRUE(requests(40).empty());
    EXPECT_TRUE(requests(60).empty());
}

TEST_F(Commands, WithoutConnectionMessagesGoToTheDefaultAddressAndCommandsFail) {
    EXPECT_EQ(ocutrax_send_message("before connecting"), 0);
    EXPECT_EQ(ocutrax_send_command("set_idle_mode"), OCUTRAX_NOT_CONNECTED);
    // With the link system open but no connection, the result is merely absent; once the system is
    // closed, further down, the same call answers OCUTRAX_NOT_CONNECTED.
    EXPECT_EQ(ocutrax_command_result(), OCUTRAX_NO_RESULT);
    EXPECT_EQ(eyecmd_printf("set_idle_mode"), OCUTRAX_NOT_CONNECTED);
    EXPECT_EQ(ocutrax_read_request("mode"), OCUTRAX_NOT_CONNECTED);
    EXPECT_EQ(ocutrax::tracker::send_image_acknowledgement(1), OCUTRAX_NOT_CONNECTED);
    EXPECT_EQ(ocutrax_request_time(), 0);  // also to the default address
    ASSERT_TRUE(eventually([&] { return sim->messages().size() == 1; }));
    EXPECT_EQ(sim->messages()[0].text, "before connecting");
    EXPECT_TRUE(eventually([&] { return requests(40).size() == 1; }));
    node_address tracker = ocutrax::link::default_tracker_address();
    EXPECT_EQ(ocutrax_node_send_message(&tracker, "to a node"), 0);
    EXPECT_EQ(ocutrax_node_send_message(nullptr, "nowhere"), OCUTRAX_BAD_ARGUMENT);
    ASSERT_TRUE(eventually([&] { return sim->messages().size() == 2; }));
    EXPECT_EQ(sim->messages()[1].text, "to a node");

    // With the link system closed, commands report it; a node message needs the open link.
    close_ocutrax_system();
    EXPECT_EQ(ocutrax_command_result(), OCUTRAX_NOT_CONNECTED);
    EXPECT_EQ(ocutrax_timed_command(10, "set_idle_mode"), OCUTRAX_NOT_CONNECTED);
    EXPECT_EQ(ocutrax_node_send_message(&tracker, "closed"), OCUTRAX_NOT_CONNECTED);
}

TEST_F(Commands, ResultsOfAcceptedAndRejectedCommands) {
    connect();
    struct Case {
        const char* text;
        int16_t result;
    };
    // A rejection comes back as the simulator's code negated, so a caller can tell it from success
    // by its sign: an unknown command has code 1 and gives -1.
    const Case cases[] = {
        {"set_idle_mode", 0},
        {"no_such_command", -ocutrax_sim::command_unknown},
        {"drift_correction_targets = 1", -ocutrax_sim::command_malformed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eyecmd_printf("%s", c.text), c.result) << c.text;
        // The result stays readable until the next command.
        EXPECT_EQ(ocutrax_command_result(), c.result) << c.text;
        char text[200] = {};
        const int16_t length = ocutrax_last_message(text);
        // The length leaves out the terminating zero.
        EXPECT_EQ(length, static_cast<int16_t>(std::strlen(text)));
        EXPECT_EQ(text, sim->commands().back().reply) << c.text;
    }
    EXPECT_EQ(ocutrax_last_message(nullptr), OCUTRAX_TEXT_TOO_LONG);
}

TEST_F(Commands, TimedOutCommandStillMatchesItsLateAnswer) {
    connect();
    sim->set_reply_delay_ms(1300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(eyecmd_printf("heuristic_filter = %s", "ON"), OCUTRAX_NO_RESULT);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The answer is held for 1300 ms and the wait is about 1000: the upper limit of 1250 lies
    // before the answer, so only the time-out can have ended the call.
    EXPECT_GE(waited, 1000ms);
    EXPECT_LT(waited, 1250ms);
    EXPECT_EQ(ocutrax_command_result(), OCUTRAX_NO_RESULT);
    // The time-out ends the wait, not the command: when the answer comes some 300 ms later, it
    // still sets the result.
    EXPECT_TRUE(eventually([] { return ocutrax_command_result() == 0; }));

    // A time-out of 0 ends within the millisecond of the send.
    EXPECT_EQ(ocutrax_timed_command(0, "heuristic_filter = OFF"), OCUTRAX_NO_RESULT);

    // A late answer to an earlier command does not count for the newer one.
    sim->set_reply_delay_ms(0);
    std::this_thread::sleep_for(1500ms);  // the delayed answer above arrives
    sim->set_reply_delay_ms(400);
    // 0 says only that the command was sent. The rejection follows 400 ms later as the result,
    // which leaves time to see that there is none yet.
    EXPECT_EQ(ocutrax_send_command("no_such_command"), 0);
    EXPECT_EQ(ocutrax_command_result(), OCUTRAX_NO_RESULT);
    EXPECT_TRUE(eventually([] { return ocutrax_command_result() == -1; }));
}

TEST_F(Commands, ReadRequestAndReply) {
    connect();
    char text[200] = "untouched";
    EXPECT_EQ(ocutrax_read_reply(text), OCUTRAX_NO_RESULT);
    EXPECT_STREQ(text, "untouched");

    ASSERT_EQ(ocutrax_read_request("tracker_name"), 0);
    ASSERT_TRUE(eventually([&] { return ocutrax_read_reply(text) == 0; }));
    EXPECT_STREQ(text, "OcutraxSim");
    // Cleared so that the second read must write the text again; what the first one left would
    // pass otherwise.
    std::memset(text, 0, sizeof text);
    EXPECT_EQ(ocutrax_read_reply(text), 0);  // stays available
    EXPECT_STREQ(text, "OcutraxSim");

    // The next request makes the answer outstanding again.
    sim->set_reply_delay_ms(200);
    ASSERT_EQ(ocutrax_read_request("mode"), 0);
    // The earlier answer, still readable a moment ago, is gone as soon as a new request is out, so
    // it cannot be taken for the new one.
    EXPECT_EQ(ocutrax_read_reply(text), OCUTRAX_NO_RESULT);
    ASSERT_TRUE(eventually([&] { return ocutrax_read_reply(text) == 0; }));
    EXPECT_STREQ(text, "1");
    EXPECT_EQ(ocutrax_read_reply(nullptr), OCUTRAX_TEXT_TOO_LONG);
}

TEST_F(Commands, TimeRequestBringsTheTrackerClock) {
    connect();
    EXPECT_EQ(ocutrax_read_time(), 0u);
    std::this_thread::sleep_for(20ms);
    // Both limits are read on the tracker's own clock, one before the request and one after the
    // answer, so the time must lie between them without any conversion.
    const uint32_t before = sim->clock_ms();
    ASSERT_EQ(ocutrax_request_time(), 0);
    ASSERT_TRUE(eventually([] { return ocutrax_read_time() != 0; }));
    const uint32_t t = ocutrax_read_time();
    EXPECT_GE(t, before);
    EXPECT_LE(t, sim->clock_ms());

    // The tracker answers late, so the request is seen outstanding before its answer comes.
    sim->set_reply_delay_ms(200);
    node_address tracker = ocutrax::link::default_tracker_address();
    ASSERT_EQ(ocutrax_node_request_time(&tracker), 0);
    EXPECT_EQ(ocutrax_read_time(), 0u);  // outstanding again
    ASSERT_TRUE(eventually([] { return ocutrax_read_time() != 0; }));
    EXPECT_GE(ocutrax_read_time(), t);
    EXPECT_EQ(ocutrax_node_request_time(nullptr), OCUTRAX_BAD_ARGUMENT);
}

TEST_F(Commands, RequestSendersOfOtherSubsystems) {
    connect();
    sim->clear_received();
    EXPECT_EQ(ocutrax::tracker::send_image_acknowledgement(1), 0);
    EXPECT_EQ(ocutrax::tracker::send_file_block_request(0x01020304), 0);
    // No playback is running: the playback data request is not sent.
    EXPECT_EQ(ocutrax::tracker::send_playback_request(), 0);
    // Both must have arrived before the first of each is looked at below, since indexing an empty
    // list is undefined.
    ASSERT_TRUE(eventually([&] { return !requests(50).empty() && !requests(60).empty(); }));
    const auto ack = requests(50)[0].bytes;
    EXPECT_EQ((ack[26] << 8) | ack[27], 1);
    // The block number travels high byte first in bytes 20 to 23: 0x01020304 gives 1, 2, 3, 4,
    // four different values, so that any swap shows. Bytes 26 and 27, which carry the
    // acknowledgement's 1, stay 0 here.
    const auto block = requests(60)[0].bytes;
    EXPECT_EQ(block[20], 1);
    EXPECT_EQ(block[21], 2);
    EXPECT_EQ(block[22], 3);
    EXPECT_EQ(block[23], 4);
    EXPECT_EQ((block[26] << 8) | block[27], 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(requests(61).empty());
}

}  // namespace
