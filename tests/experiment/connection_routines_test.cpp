// The connection routines against the simulated tracker on a private loopback network: each
// mode of the open, what the error box shows, and what the tracker sees of the close.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "experiment/connection_routines.h"
#include "experiment/connection_state.h"
#include "link/link_state.h"
#include "ocutrax/ocutrax.h"
#include "platform/notice.h"
#include "platform/posix/priority.h"
#include "simulator_link.h"

using namespace std::chrono_literals;
namespace ex = ocutrax::experiment;
namespace pl = ocutrax::platform;

namespace {

// The simulated tracker on request; the routines under test open the link system themselves.
class ConnectionRoutines : public ocutrax_test::SimulatorLink {
  protected:
    // Both switches must be off before the base class's SetUp runs. Each test then starts the
    // simulator with its own options, and the routine under test is what opens the link.
    ConnectionRoutines() {
        open_at_setup = false;
        start_at_setup = false;
    }
    // Clearing the notices here lets expect_error_box insist on exactly one.
    void SetUp() override {
        SimulatorLink::SetUp();
        pl::clear_notices();
    }
    // The connection is closed while the simulator fixture is still in place. Tests that already
    // closed it, or never opened it, are covered because a close without an open does nothing.
    void TearDown() override {
        close_ocutrax_connection();
        SimulatorLink::TearDown();
    }
    static bool link_open() { return ocutrax::link::link_state().link_open.load() != 0; }
    // The one notice shown so far must be the error box with this text and the error sound.
    static void expect_error_box(const std::string& text) {
        const auto notices = pl::shown_notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text, text);
        EXPECT_EQ(notices[0].caption, "Error");
        EXPECT_EQ(notices[0].style, 16u);
        EXPECT_EQ(pl::played_alerts(), std::vector<uint32_t>{16u});
    }
};

TEST_F(ConnectionRoutines, DummyModeNeedsNoTrackerAndItsCloseSendsNothing) {
    // Dummy mode needs no tracker; one runs here only so that its empty packet list can prove that
    // nothing was sent.
    start_simulator();
    ASSERT_EQ(open_ocutrax_connection(1), 0);
    EXPECT_EQ(ocutrax_is_connected(), -1);
    EXPECT_TRUE(link_open());
    EXPECT_TRUE(ex::connection_opened());
    EXPECT_TRUE(ex::connection_tracker_is_v2());
    EXPECT_EQ(ex::connection_version_text(), "OCUTRAX II 0.0");
    // Opening raises the thread's priority and the close puts it back to normal.
    EXPECT_EQ(pl::current_thread_priority(), pl::thread_priority_above_normal);
    EXPECT_TRUE(pl::shown_notices().empty());

    close_ocutrax_connection();
    EXPECT_FALSE(link_open());
    EXPECT_FALSE(ex::connection_opened());
    EXPECT_EQ(ocutrax_is_connected(), 0);
    EXPECT_EQ(pl::current_thread_priority(), pl::thread_priority_normal);
    // No offline command, no "close_data_file", no disconnect: the tracker heard nothing.
    EXPECT_TRUE(sim->received().empty());
}

TEST_F(ConnectionRoutines, SilentTrackerTimesOutAndTheCloseStillClosesTheLink) {
    ocutrax_sim::Options silent;
    // The simulator runs but does not answer, so the open has to give up by itself.
    silent.silent = true;
    start_simulator(silent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(open_ocutrax_connection(0), -1);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the open really waited for an answer; the upper one is wide, to
    // allow for a busy machine.
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 10s);
    expect_error_box("Connection timed out");
    // The tracker was asked, and the link system stays open for the close to end.
    EXPECT_TRUE(sim->wait_for_packet(99, 2, 1000ms));
    EXPECT_TRUE(link_open());
    // A failed connection still counts as opened. Without this the close would do nothing and the
    // link would stay open.
    EXPECT_TRUE(ex::connection_opened());

    close_ocutrax_connection();
    EXPECT_FALSE(link_open());
    EXPECT_FALSE(ex::connection_opened());
}

TEST_F(ConnectionRoutines, WrongProtocolVersionIsAVersionMismatch) {
    start_simulator();
    // Set before the open, since the version is judged while connecting.
    sim->set_protocol_version(2);
    EXPECT_EQ(open_ocutrax_connection(0), -1);
    expect_error_box("Version mismatch between OCUTRAX.DLL and OCUTRAX tracker software");
    EXPECT_TRUE(link_open());
}

TEST_F(ConnectionRoutines, NegativeModeOpensTheLinkWithoutConnecting) {
    start_simulator();
    // A negative mode stops after opening the link: the result is 0 although nothing is connected,
    // and the running tracker hears nothing.
    ASSERT_EQ(open_ocutrax_connection(-1), 0);
    EXPECT_TRUE(link_open());
    EXPECT_EQ(ocutrax_is_connected(), 0);
    EXPECT_TRUE(pl::shown_notices().empty());
    // The link has never connected: its version text replaces the dummy one.
    EXPECT_EQ(ex::connection_version_text(), "");
    EXPECT_FALSE(ex::connection_tracker_is_v2());
    EXPECT_TRUE(sim->received().empty());
}

TEST_F(ConnectionRoutines, ConnectsThenClosesOfflineDataFileAndDisconnectInThatOrder) {
    start_simulator();
    ASSERT_EQ(open_ocutrax_connection(0), 0);
    EXPECT_EQ(ocutrax_is_connected(), 1);
    EXPECT_EQ(ex::connection_version_text(), "OCUTRAX 4.2.0 (simulated)");
    EXPECT_TRUE(ex::connection_tracker_is_v2());
    ASSERT_EQ(ocutrax_timed_command(1000, "open_data_file 'trial.edf'"), 0);
    // Puts the tracker in a mode other than idle, so that finding it idle after the close shows
    // that the close sent it there.
    ASSERT_EQ(ocutrax_start_setup(), 0);
    ASSERT_TRUE(sim->wait_for_mode(ocutrax_sim::Mode::setup_menu, 2000ms));
    ASSERT_TRUE(sim->data_file().open);

    close_ocutrax_connection();
    EXPECT_FALSE(link_open());
    EXPECT_EQ(sim->mode(), ocutrax_sim::Mode::idle);
    EXPECT_FALSE(sim->data_file().open);
    // The disconnect may still be on its way when the close returns, so the test waits for it
    // before it looks at the tracker's state.
    ASSERT_TRUE(sim->wait_for_packet(99, 16, 1000ms));
    EXPECT_FALSE(sim->connected());

    // The idle command comes first, then "close_data_file", then, after the pause, the
    // disconnect.
    uint32_t idle_at = 0;
    uint32_t close_file_at = 0;
    // Only the times are kept here; a time that stays 0 means the command never arrived, which the
    // asserts below catch.
    for (const auto& c : sim->commands()) {
        if (c.text == "set_idle_mode") {
            idle_at = c.time_ms;
        } else if (c.text == "close_data_file") {
            close_file_at = c.time_ms;
            EXPECT_EQ(c.code, 0);
        }
    }
    uint32_t disconnect_at = 0;
    for (const auto& r : sim->received()) {
        // Picks out the packet waited for above: 99 in byte 0 and 16 in byte 20. The size is
        // tested first, as a shorter packet has no byte 20.
        if (r.bytes.size() > 20 && r.bytes[0] == 99 && r.bytes[20] == 16) {
            disconnect_at = r.time_ms;
        }
    }
    ASSERT_NE(idle_at, 0u);
    ASSERT_NE(close_file_at, 0u);
    // Both commands can arrive within the same millisecond, so equal times are accepted.
    EXPECT_LE(idle_at, close_file_at);
    // The 10 ms of slack allows for clock rounding around the pause.
    EXPECT_GE(disconnect_at, close_file_at + ex::close_pause_ms - 10);
}

TEST_F(ConnectionRoutines, CloseWithoutOpenDoesNothing) {
    // Opens the link directly, not through the connection routine, so the close has no connection
    // of its own to end and must leave both the link and the priority alone.
    ASSERT_EQ(open_ocutrax_system(0, nullptr), OCUTRAX_OPEN_SUCCESS);
    ASSERT_NE(set_application_priority(pl::thread_priority_highest), 0);
    close_ocutrax_connection();
    EXPECT_TRUE(link_open());
    EXPECT_EQ(pl::current_thread_priority(), pl::thread_priority_highest);
}

TEST_F(ConnectionRoutines, LinkThatCannotStartIsReported) {
    // Another socket holds the library's port, so the link cannot bind it.
    const int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(blocker, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 4000 is taken on all addresses, so the link's own bind fails and the open ends before
    // any tracker is asked.
    sa.sin_port = htons(4000);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);

    EXPECT_EQ(open_ocutrax_connection(0), -1);
    ::close(blocker);
    expect_error_box("Cannot initialize link: Check network and TCP/IP setup");
    EXPECT_FALSE(link_open());
    // Unlike a timeout, a link that never started leaves nothing for the close to end.
    EXPECT_FALSE(ex::connection_opened());
}

TEST(ConnectionErrorText, EachResultHasItsText) {
    const struct {
        int16_t result;
        const char* text;
    } cases[] = {
        {OCUTRAX_CONNECT_TIMEOUT, "Connection timed out"},
        {OCUTRAX_WRONG_VERSION,
         "Version mismatch between OCUTRAX.DLL and OCUTRAX tracker software"},
        {OCUTRAX_LINK_NOT_OPEN, "Cannot initialize link"},
        {-203, "Connection failed"},
        {-1, "Connection failed"},
        {10051, "Connection failed"},
    };
    // The last three codes have no text of their own and share the general one, whether they are
    // negative or positive.
    for (const auto& c : cases) {
        EXPECT_STREQ(ex::connection_error_text(c.result), c.text) << c.result;
    }
}

}  // namespace
