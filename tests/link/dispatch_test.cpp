// The receive dispatcher, fed packets directly as the receive thread would.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "link/dispatch.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"
#include "link/packets.h"
#include "link/wire.h"

using namespace ocutrax::link;

namespace {

using Buffer = std::array<uint8_t, 580>;

const uint8_t tracker_ip[4] = {127, 0, 0, 2};
const uint8_t stranger_ip[4] = {198, 18, 0, 9};

class Dispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        tracker = make_node_address(tracker_ip, 589);
        stranger = make_node_address(stranger_ip, 589);
        LinkState& s = link_state();
        s.connection_state.store(1);
        s.tracker_address = tracker;
        s.connect_target = tracker;
    }
    void deliver(const node_address& from, const Buffer& b) {
        OCUTRAX_LINK_GUARD();
        dispatch_packet(from, b);
    }
    static Buffer header(uint8_t type, uint8_t mode, uint8_t mode_change) {
        Buffer b{};
        b[0] = type;
        b[2] = mode;
        b[3] = mode_change;
        return b;
    }
    static Buffer reply(uint16_t subtype, uint32_t number, uint16_t a, uint16_t b_value,
                        const std::string& text) {
        Buffer b = header(packet::reply, 1, 0);
        ocutrax::wire::Writer w(b);
        w.u32(4, number);
        w.u16(20, subtype);
        w.u16(22, a);
        w.u16(24, b_value);
        w.u16(30, static_cast<uint16_t>(text.size()));
        w.bytes(32, text.data(), text.size() < 548 ? text.size() : 548);
        return b;
    }
    static Buffer control(uint8_t subtype, const char* tracker_name, const char* remote_name) {
        Buffer b{};
        build_control(b, subtype, tracker_name, remote_name);
        return b;
    }
    node_address tracker{};
    node_address stranger{};
};

TEST_F(Dispatch, CommandReplyMatchesOnlyTheOutstandingNumber) {
    LinkState& s = link_state();
    s.command_number.store(41);
    s.command_result.store(1000);
    deliver(tracker, reply(22, 40, 1, 0, "stale"));
    EXPECT_EQ(s.command_result.load(), 1000);
    EXPECT_STREQ(s.last_message, "stale");
    deliver(tracker, reply(22, 41, 1, 0, "rejected"));
    EXPECT_EQ(s.command_result.load(), -1);
    s.command_result.store(1000);
    deliver(tracker, reply(20, 41, 0, 0, "ok"));
    EXPECT_EQ(s.command_result.load(), 0);
    EXPECT_STREQ(s.last_message, "ok");
}

TEST_F(Dispatch, ReplyTextsAreCutToTheirFields) {
    LinkState& s = link_state();
    deliver(tracker, reply(22, 0, 0, 0, std::string(300, 'm')));
    EXPECT_EQ(std::strlen(s.last_message), 199u);
    deliver(tracker, reply(103, 0, 7, 0, std::string(150, 'c')));
    EXPECT_EQ(std::strlen(s.cal_message), 99u);
    EXPECT_EQ(s.cal_result.load(), 7);
    // A length field that points past the datagram buffer takes only what is there.
    Buffer b = reply(21, 0, 0, 0, "x");
    std::memset(&b[32], 'y', b.size() - 32);
    b[30] = 0xFF;
    b[31] = 0xFF;
    s.read_number.store(0);
    deliver(tracker, b);
    EXPECT_EQ(std::strlen(s.read_reply), 199u);
}

TEST_F(Dispatch, ReadTimeTargetMenuAndBitmapReplies) {
    LinkState& s = link_state();
    s.read_number.store(5);
    s.read_status.store(1000);
    deliver(tracker, reply(21, 4, 0, 0, "wrong"));
    EXPECT_EQ(s.read_status.load(), 1000);
    deliver(tracker, reply(21, 5, 0, 0, "1024 768"));
    EXPECT_EQ(s.read_status.load(), 0);
    EXPECT_STREQ(s.read_reply, "1024 768");

    s.time_number.store(6);
    Buffer t = reply(40, 6, 0, 0, "");
    ocutrax::wire::Writer(t).u32(8, 123456789);
    deliver(tracker, t);
    EXPECT_EQ(s.time_value.load(), 123456789u);

    deliver(tracker, reply(100, 0, 512, static_cast<uint16_t>(-3), ""));
    EXPECT_EQ(s.target_x.load(), 512);
    EXPECT_EQ(s.target_y.load(), -3);
    EXPECT_EQ(s.target_visible.load(), 1);
    deliver(tracker, reply(101, 0, 0, 0, ""));
    EXPECT_EQ(s.target_visible.load(), 0);

    deliver(tracker, reply(150, 0, 9, 3, ""));
    EXPECT_EQ(s.menu_selection.load(), 3);
    EXPECT_EQ(s.menu_count.load(), 1);

    s.bitmap_ack_total.store(65530);
    deliver(tracker, reply(50, 88, 10, 0, ""));
    EXPECT_EQ(s.bitmap_ack_number.load(), 88u);
    EXPECT_EQ(s.bitmap_ack_total.load(), 4);  // modulo 2^16
}

TEST_F(Dispatch, ModeReadyIsSetWhenTheModeChangeFlagFalls) {
    LinkState& s = link_state();
    s.mode_ready.store(0);
    deliver(tracker, header(42, 3, 1));
    deliver(tracker, header(42, 3, 1));
    EXPECT_EQ(s.mode_ready.load(), 0);
    deliver(tracker, header(42, 3, 0));
    EXPECT_EQ(s.mode_ready.load(), 1);
    EXPECT_EQ(s.tracker_mode.load(), 3);
    s.mode_ready.store(0);
    deliver(tracker, header(42, 3, 0));
    deliver(tracker, header(42, 3, 0));
    EXPECT_EQ(s.mode_ready.load(), 0);
}

TEST_F(Dispatch, HeaderStatusIsCopiedAndEnteringAUserMenuClearsSelections) {
    LinkState& s = link_state();
    Buffer b = header(42, 1, 0);
    ocutrax::wire::Writer w(b);
    w.u16(14, 0x1414);
    w.u16(16, 0x1616);
    w.u8(18, 2);
    w.u8(19, 0x19);
    deliver(tracker, b);
    const data_status_record& r = data_status();
    EXPECT_EQ(r.status_word_14, 0x1414);
    EXPECT_EQ(r.status_word_16, 0x1616);
    EXPECT_EQ(r.status_flags, 2);
    EXPECT_EQ(r.status_byte_19, 0x19);

    s.menu_selection.store(4);
    s.menu_count.store(2);
    deliver(tracker, header(42, 6, 0));
    EXPECT_EQ(s.menu_count.load(), 0);
    s.menu_count.store(2);
    deliver(tracker, header(42, 7, 0));  // moving between menu modes keeps them
    EXPECT_EQ(s.menu_count.load(), 2);
}

TEST_F(Dispatch, TrackerPacketsFromOthersAreDroppedButRepliesCount) {
    LinkState& s = link_state();
    s.tracker_mode.store(1);
    deliver(stranger, header(packet::key_button, 9, 0));
    EXPECT_EQ(s.tracker_mode.load(), 1);
    deliver(stranger, reply(101, 0, 0, 0, ""));
    EXPECT_EQ(s.tracker_mode.load(), 1);  // the reply's header says mode 1
    Buffer r = reply(101, 0, 0, 0, "");
    r[2] = 12;
    deliver(stranger, r);
    EXPECT_EQ(s.tracker_mode.load(), 12);
    // Without a connection even the tracker's data packets are ignored.
    s.connection_state.store(0);
    deliver(tracker, header(packet::data, 14, 0));
    EXPECT_EQ(s.tracker_mode.load(), 12);
}

TEST_F(Dispatch, NodeDataReplacesTheSlotAndBadLengthsAreDropped) {
    LinkState& s = link_state();
    s.node_data_length = 0;
    Buffer b{};
    const uint8_t first[3] = {1, 2, 3};
    build_node_data(b, first, 3);
    deliver(stranger, b);
    const uint8_t second[2] = {9, 8};
    build_node_data(b, second, 2);
    deliver(tracker, b);
    EXPECT_EQ(s.node_data_length, 2);
    EXPECT_TRUE(same_node(s.node_data_sender, tracker));
    b[2] = 421 >> 8;
    b[3] = 421 & 0xFF;
    deliver(stranger, b);
    b[2] = 0;
    b[3] = 0;
    deliver(stranger, b);
    EXPECT_EQ(s.node_data_length, 2);
    EXPECT_EQ(s.node_data[0], 9);

    node_address from{};
    uint8_t out[420] = {};
    EXPECT_EQ(ocutrax_node_receive(&from, out), 2);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(ocutrax_node_receive(&from, out), 0);
}

TEST_F(Dispatch, ConnectionControl) {
    LinkState& s = link_state();
    data_status_record& r = data_status();

    // Identification with one lower-case letter: ignored.
    Buffer bad = control(packet::control_accepted, "Tracker", "");
    bad[110] = 'l';
    s.connect_accepted.store(0);
    deliver(tracker, bad);
    EXPECT_EQ(s.connect_accepted.load(), 0);

    // Second generation: the version text from offset 118; the name loses trailing blanks.
    Buffer accept = control(packet::control_accepted, "Tracker   ", "");
    std::memcpy(&accept[118], "OCUTRAX 4.2.0", 14);
    accept[21] = 3;
    deliver(tracker, accept);
    EXPECT_EQ(s.connect_accepted.load(), 1);
    EXPECT_STREQ(r.tracker_name, "Tracker");
    EXPECT_STREQ(s.tracker_version_text, "OCUTRAX 4.2.0");
    EXPECT_EQ(s.tracker_version.load(), 2);

    // First generation: a space at byte 126.
    Buffer first = control(packet::control_accepted, "Old", "");
    first[126] = ' ';
    deliver(tracker, first);
    EXPECT_STREQ(s.tracker_version_text, "OCUTRAX I");
    EXPECT_EQ(s.tracker_version.load(), 1);

    // An acceptance from anyone but the connect target is ignored.
    s.connect_accepted.store(0);
    deliver(stranger, accept);
    EXPECT_EQ(s.connect_accepted.load(), 0);

    // The end of the connection counts only from the tracker.
    s.connection_state.store(1);
    deliver(stranger, control(packet::control_ended, "", ""));
    EXPECT_EQ(s.connection_state.load(), 1);
    deliver(tracker, control(packet::control_ended, "", ""));
    EXPECT_EQ(s.connection_state.load(), 0);
    EXPECT_EQ(s.tracker_mode.load(), -1);

    s.connect_refused.store(0);
    deliver(tracker, control(packet::control_refused, "", ""));
    EXPECT_EQ(s.connect_refused.load(), 1);
}

TEST_F(Dispatch, BroadcastConnectTargetMatchesOnThePortAlone) {
    LinkState& s = link_state();
    const uint8_t all[4] = {255, 255, 255, 255};
    s.connect_target = make_node_address(all, 589);
    s.connect_accepted.store(0);
    deliver(make_node_address(stranger_ip, 4000), control(packet::control_accepted, "T", ""));
    EXPECT_EQ(s.connect_accepted.load(), 0);
    deliver(stranger, control(packet::control_accepted, "T", ""));
    EXPECT_EQ(s.connect_accepted.load(), 1);
    EXPECT_TRUE(same_node(s.tracker_address, stranger));
    EXPECT_TRUE(same_node(data_status().tracker_address, stranger));
}

TEST_F(Dispatch, PollAnswersFillAtMostFourEntriesOfTheirKind) {
    data_status_record& r = data_status();
    r.poll_kind = 0;
    r.poll_count = 0;
    deliver(stranger, control(packet::control_remote_answer, "", "Remote"));
    EXPECT_EQ(r.poll_count, 0);  // a remote's answer while collecting trackers
    for (int i = 0; i < 5; ++i) {
        const std::string name = "Tracker" + std::to_string(i) + "  ";
        deliver(make_node_address(stranger_ip, static_cast<uint16_t>(600 + i)),
                control(packet::control_tracker_answer, name.c_str(), ""));
    }
    EXPECT_EQ(r.poll_count, 4);
    EXPECT_STREQ(r.poll_table[3].name, "Tracker3");
    EXPECT_EQ(node_port(r.poll_table[3].address), 603);

    r.poll_kind = 1;
    r.poll_count = 0;
    deliver(stranger, control(packet::control_remote_answer, "", "Display Two"));
    EXPECT_EQ(r.poll_count, 1);
    EXPECT_STREQ(r.poll_table[0].name, "Display Two");
}

}  // namespace
