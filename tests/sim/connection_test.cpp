// Connections, refusals, versions, polls and the end of a connection, seen from a raw display
// computer.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using ocutrax_sim::Options;

class Connection : public SimTest {};

TEST_F(Connection, AcceptanceCarriesNameVersionTextAndProtocolFromTheOwnAddress) {
    start();
    const auto answer = display.connect(2);
    ASSERT_TRUE(answer);
    const Bytes& b = answer->bytes;
    EXPECT_EQ(answer->from_ip, "127.0.0.2");
    EXPECT_EQ(answer->from_port, 589);
    // Fatal, because the lines below index the bytes directly, as far as offset 126.
    ASSERT_GE(b.size(), 136u);
    EXPECT_EQ(b[1], 20);
    EXPECT_EQ(b[20], 129);
    EXPECT_EQ(b[21], 3);
    EXPECT_EQ(text_at(b, 26, 40), "OcutraxSim");
    // The identification up to its last word, then the version text written over its NUL.
    EXPECT_EQ(text_at(b, 106, 12), "QV LABWORKS ");
    EXPECT_EQ(text_at(b, 118, 60), "OCUTRAX 4.2.0 (simulated)");
    // Offset 126 holds the ninth character of the version text, which begins at 118: OCUTRAX fills
    // 118 to 124, the blank is at 125 and the 4 at 126. A blank at 126 is what a first-generation
    // tracker shows, as the answer cases below check.
    EXPECT_NE(b[126], ' ');
    EXPECT_TRUE(sim->connected());
    EXPECT_EQ(sim->peer(), "127.0.0.1:" + std::to_string(display.port()));
    // A status notice follows, so the display computer learns the tracker's mode at once.
    const auto notice = display.reply(1);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->mode, 1);
}

TEST_F(Connection, BroadcastReachesTheWildcardSocketAndIsAnsweredFromTheOwnAddress) {
    start();
    // The request goes to the broadcast address, yet the answer must come from 127.0.0.2. A
    // display computer that does not know the tracker's address can learn it from the sender of
    // the answer.
    display.send(control_packet(2), "127.0.0.255", 589);
    const auto answer = display.expect(99, 129);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->from_ip, "127.0.0.2");
    EXPECT_EQ(answer->from_port, 589);
}

// One row of the table below: the faults to set, the subtype the display computer asks with, and
// what the answer must then hold. An expected answer of 129 is an acceptance and 130 a refusal.
struct AnswerCase {
    const char* name;
    bool busy;
    bool first_generation;
    std::uint8_t protocol;
    std::uint8_t subtype;
    std::uint8_t expected_answer;
    std::uint8_t expected_protocol;
    bool space_at_126;
};

// GoogleTest builds a new fixture for each row, so no row inherits the connection or the faults of
// another.
class ConnectionAnswers : public SimTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ConnectionAnswers, FollowTheFaultsSet) {
    const AnswerCase& c = GetParam();
    Options o = fast();
    o.busy = c.busy;
    o.first_generation = c.first_generation;
    o.protocol_version = c.protocol;
    start(o);
    const auto answer = display.connect(c.subtype);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes[20], c.expected_answer);
    EXPECT_EQ(answer->bytes[21], c.expected_protocol);
    EXPECT_EQ(answer->bytes[126] == ' ', c.space_at_126);
    // An acceptance alone does not make a connection: a listener, subtype 3, is answered 129 and
    // the tracker still counts as unconnected. With 130 there is no connection either.
    EXPECT_EQ(sim->connected(), c.expected_answer == 129 && c.subtype != 3);
}

// Busy matters to subtype 1 only: the first row is refused with 130, while the second, with the
// same fault and subtype 2, is accepted. The lambda turns each name into part of the test's name,
// so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionAnswers,
    ::testing::Values(AnswerCase{"busy_refuses_subtype_1", true, false, 3, 1, 130, 3, false},
                      AnswerCase{"busy_accepts_subtype_2", true, false, 3, 2, 129, 3, false},
                      AnswerCase{"free_accepts_subtype_1", false, false, 3, 1, 129, 3, false},
                      AnswerCase{"listener_accepted", false, false, 3, 3, 129, 3, false},
                      AnswerCase{"first_generation", false, true, 3, 2, 129, 3, true},
                      AnswerCase{"other_protocol", false, false, 2, 2, 129, 2, false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(Connection, FaultsSetWhileRunningTakeEffectAtOnce) {
    start();
    sim->set_protocol_version(4);
    // The same client asks again after each change without disconnecting; a repeated request from
    // the connected computer is accepted and answered with the new settings.
    auto answer = display.connect(2);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes[21], 4);
    sim->set_first_generation(true);
    answer = display.connect(2);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes[126], ' ');
    sim->set_busy(true);
    DisplayClient other;
    answer = other.connect(1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes[20], 130);
}

TEST_F(Connection, AnotherDisplayComputerIsRefusedWhenAskingUnlessBusyAndTakesOverOtherwise) {
    start_connected();
    DisplayClient second;
    auto answer = second.connect(1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes[20], 130);
    EXPECT_EQ(sim->peer(), "127.0.0.1:" + std::to_string(display.port()));

    // The same client now asks with subtype 2, which takes the connection over where subtype 1 was
    // refused.
    answer = second.connect(2);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes[20], 129);
    // The first is told that its connection has ended.
    EXPECT_TRUE(display.expect(99, 144));
    EXPECT_EQ(sim->peer(), "127.0.0.1:" + std::to_string(second.port()));
}

TEST_F(Connection, ListenersFollowTheTrackerWithoutControllingIt) {
    start_connected();
    DisplayClient listener;
    ASSERT_EQ(listener.connect(3)->bytes[20], 129);
    EXPECT_EQ(sim->peer(), "127.0.0.1:" + std::to_string(display.port()));
    // Both see the tracker's notices; only the connected one may command it.
    ok("setup_menu_mode");
    EXPECT_TRUE(listener.reply(1));
    // The listener's command is not ignored: it gets a reply, whose code 4 says that it was not
    // carried out.
    EXPECT_EQ(listener.command("set_idle_mode")->a, 4);
    // The controlling display computer may turn into a listener; then nobody controls.
    ASSERT_EQ(display.connect(3)->bytes[20], 129);
    EXPECT_FALSE(sim->connected());
}

TEST_F(Connection, SilentTrackerReceivesButNeverAnswers) {
    Options o = fast();
    o.silent = true;
    start(o);
    display.send(control_packet(2));
    display.send(request_packet(40, 7, ""));
    // Silence alone could also mean that the packets were lost, so the next check shows that the
    // time request did reach the tracker.
    EXPECT_FALSE(display.next(300ms));
    EXPECT_TRUE(sim->wait_for_packet(1, 40, 1000ms));
    // The connection request sent first had no effect, although subtype 2 is otherwise accepted.
    EXPECT_FALSE(sim->connected());
    sim->set_silent(false);
    EXPECT_TRUE(display.connect(2));
}

TEST_F(Connection, DisconnectAndEndOfConnection) {
    start_connected();
    // The tracker has to leave idle first, or the return to idle checked after the disconnect
    // would prove nothing.
    ok("setup_menu_mode");
    display.send(control_packet(16));
    EXPECT_TRUE(display.expect(99, 144));
    EXPECT_FALSE(sim->connected());
    // Losing its display computer returns the tracker to idle.
    EXPECT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::idle, 1000ms));

    ASSERT_TRUE(display.connect(2));
    // This time the tracker ends the connection, and the display computer gets the same packet 144
    // as when it asked for the end itself.
    sim->end_connection();
    const auto ended = display.expect(99, 144);
    ASSERT_TRUE(ended);
    EXPECT_EQ(text_at(ended->bytes, 106, 20), "QV LABWORKS OCUTRAX");
    EXPECT_FALSE(sim->connected());
    // A disconnect from a node that is not connected is not answered.
    display.forget();
    display.send(control_packet(16));
    EXPECT_FALSE(display.expect(99, 144, 200ms));
}

TEST_F(Connection, ControlPacketsWithoutTheExactIdentificationAreIgnored) {
    start();
    // One letter in the wrong case is enough: the last one in the connection request, the first
    // one in the poll. Both subtypes are answered when the identification is exact, so the silence
    // comes from the text.
    display.send(control_packet(2, "QV LABWORKS OCUTRAx"));
    display.send(control_packet(17, "qV LABWORKS OCUTRAX"));
    EXPECT_FALSE(display.next(200ms));
    EXPECT_FALSE(sim->connected());
}

TEST_F(Connection, TrackerPollIsAnsweredWithTheNameAt26) {
    Options o = fast();
    o.name = "Booth 3";
    start(o);
    display.send(control_packet(17), "127.0.0.255", 589);
    const auto answer = display.expect(99, 145);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->from_ip, "127.0.0.2");
    EXPECT_EQ(text_at(answer->bytes, 26, 40), "Booth 3");
    EXPECT_EQ(text_at(answer->bytes, 106, 20), "QV LABWORKS OCUTRAX");
    // A poll only asks who is there; answering it must not connect the sender.
    EXPECT_FALSE(sim->connected());
}

TEST_F(Connection, RemotePollsAreAnsweredOnlyOnTheRemotePort) {
    Options o = fast();
    o.remote_port = 4000;
    start(o);
    // The same packet goes first to the main port and then to the remote port, so the port is the
    // only difference between silence and an answer.
    display.send(control_packet(18), "127.0.0.2", 589);
    EXPECT_FALSE(display.expect(99, 146, 200ms));
    display.send(control_packet(18), "127.0.0.2", 4000);
    const auto answer = display.expect(99, 146);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->from_port, 4000);
    // In an answer to a remote poll the name is at 66, not at 26 as in the answer to a tracker
    // poll.
    EXPECT_EQ(text_at(answer->bytes, 66, 40), "OcutraxSim");
    // Nothing but remote polls is taken on the remote port.
    display.send(control_packet(2), "127.0.0.2", 4000);
    EXPECT_FALSE(display.expect(99, 129, 200ms));
}

TEST_F(Connection, InvalidOptionsAreRefusedBeforeAnythingIsBound) {
    struct Case {
        const char* what;
        Options options;
    };
    Options bad_version;
    bad_version.version_text = "EYETRAX 1.0";
    Options long_name;
    // The tests read the name from 40 bytes at offset 26, and a name of a full 40 characters is
    // already refused.
    long_name.name = std::string(40, 'n');
    Options space_at_nine;
    // The two blanks put a blank in the ninth place of the version text, which lands at offset 126
    // and would pass for the first-generation mark.
    space_at_nine.version_text = "OCUTRAX  2";
    Options bad_address;
    bad_address.address = "127.0.0";
    for (const Case& c : {Case{"version", bad_version}, Case{"name", long_name},
                          Case{"ninth", space_at_nine}, Case{"address", bad_address}}) {
        ocutrax_sim::Simulator s(c.options);
        std::string error;
        EXPECT_FALSE(s.start(&error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // A second tracker on another address of the same port can run beside the first.
    start();
    ocutrax_sim::Options same = fast();
    // Only two settings differ from those of fast(): broadcast listening is off and the address is
    // 127.0.0.3. The port is left as it was.
    same.listen_broadcast = false;
    same.address = "127.0.0.3";
    ocutrax_sim::Simulator second(same);
    std::string error;
    EXPECT_TRUE(second.start(&error)) << error;  // another address on the same port is fine
}

}  // namespace
}  // namespace sim_test
