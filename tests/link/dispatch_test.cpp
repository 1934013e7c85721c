// The receive dispatcher, fed packets directly as the receive thread would.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "link/dispatch.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"

using namespace ocutrax::link;

namespace {

using Buffer = std::array<uint8_t, 580>;

// SetUp gives both nodes port 589, so only the address tells the tracker from the stranger.
const uint8_t tracker_ip[4] = {127, 0, 0, 2};
const uint8_t stranger_ip[4] = {198, 18, 0, 9};

// Packets are written here byte by byte from the wire layouts (big-endian fields at their
// offsets), not with the library's own builders, so that a builder and the dispatcher cannot
// agree on a mistake.
void put16(Buffer& b, size_t at, uint16_t v) {
    // High byte first: 589 is 0x024D and is stored as 0x02, 0x4D.
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// The high half goes first, so 0x00010203 becomes the bytes 00 01 02 03.
void put32(Buffer& b, size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v >> 16));
    put16(b, at + 2, static_cast<uint16_t>(v));
}

// Copies the characters without a terminator; the zero-filled buffer around them supplies it.
// There is no bounds check here, so callers cut the text to its field first.
void put_text(Buffer& b, size_t at, const std::string& text) {
    std::memcpy(&b[at], text.data(), text.size());
}

// Feeds hand-built packets to the dispatcher and reads the results from the shared link state and
// data record. Both outlive a single delivery, so a test can build on what its earlier packets
// left behind.
class Dispatch : public ::testing::Test {
  protected:
    // Starts each test as connected, with the tracker as both the peer and the node a connect
    // would be aimed at. No other field is reset here, so a test sets the fields whose starting
    // value matters to it.
    void SetUp() override {
        tracker = make_node_address(tracker_ip, 589);
        stranger = make_node_address(stranger_ip, 589);
        LinkState& s = link_state();
        s.connection_state.store(1);
        s.tracker_address = tracker;
        s.connect_target = tracker;
    }
    void deliver(const node_address& from, const Buffer& b) {
        // The dispatcher must run with the link lock held. The guard releases it when the function
        // returns, before the test looks at the results.
        OCUTRAX_LINK_GUARD();
        dispatch_packet(from, b);
    }
    // The common header: type at 0, tracker mode at 2, mode-change flag at 3.
    static Buffer header(uint8_t type, uint8_t mode, uint8_t mode_change) {
        Buffer b{};
        b[0] = type;
        b[2] = mode;
        b[3] = mode_change;
        return b;
    }
    // A reply (type 3): number at 4, subtype at 20, values A at 22 and B at 24, the text's
    // length at 30 and the text from 32.
    static Buffer reply(uint16_t subtype, uint32_t number, uint16_t a, uint16_t b_value,
                        const std::string& text) {
        // Each reply built here carries mode 1 and no mode change, so delivering one also sets the
        // tracker mode to 1 unless the test alters byte 2.
        Buffer b = header(3, 1, 0);
        put32(b, 4, number);
        put16(b, 20, subtype);
        put16(b, 22, a);
        put16(b, 24, b_value);
        // The length field gives the full text size, even if the next line stores less of it.
        put16(b, 30, static_cast<uint16_t>(text.size()));
        // 548 is what remains of the 580-byte buffer after the 32 bytes in front of the text.
        put_text(b, 32, text.substr(0, 548));
        return b;
    }
    // A connection-control packet (type 99, 136 bytes): subtype at 20, protocol version at 21,
    // the tracker's name at 26, the remote's at 66, the identification at 106.
    static Buffer control(uint8_t subtype, const std::string& tracker_name,
                          const std::string& remote_name) {
        Buffer b{};
        b[0] = 99;
        b[1] = 20;
        b[20] = subtype;
        b[21] = 3;
        // 39 characters leave at least one zero byte before the next field: 26 + 39 = 65, and the
        // remote's name starts at 66.
        put_text(b, 26, tracker_name.substr(0, 39));
        put_text(b, 66, remote_name.substr(0, 39));
        // The last word of this text starts at 106 + 12 = 118, the offset from which the version
        // text is read.
        put_text(b, 106, "QV LABWORKS OCUTRAX");
        return b;
    }
    // Node data (type 255): the length D at 2 and D bytes from 4.
    static Buffer node_data(const std::vector<uint8_t>& data) {
        Buffer b{};
        b[0] = 255;
        put16(b, 2, static_cast<uint16_t>(data.size()));
        std::memcpy(&b[4], data.data(), data.size());
        return b;
    }
    node_address tracker{};
    node_address stranger{};
};

TEST_F(Dispatch, ACommandReplyAsTheTrackerSendsIt) {
    // Reply subtype 22 to request 0x00010203 with A = 5 and the text "bad": the whole datagram.
    const uint8_t datagram[] = {3, 0, 1, 0, 0x00, 0x01, 0x02, 0x03, 0,   0,   0,  0,
                                0, 0, 0, 0, 0,    0,    0,    0,    0,   22,  0,  5,
                                0, 0, 0, 0, 0,    0,    0,    3,    'b', 'a', 'd'};
    // The datagram is only 35 bytes long; the rest of the buffer stays zero, so the dispatcher has
    // to rely on the length field, here 3.
    Buffer b{};
    std::memcpy(b.data(), datagram, sizeof datagram);
    LinkState& s = link_state();
    s.command_number.store(0x00010203);
    // 1000 marks a request still waiting for its reply; none of the replies in these tests
    // produces that value.
    s.command_result.store(1000);
    deliver(tracker, b);
    // Subtype 22 reports a failure, and the result is A negated: A = 5 gives -5.
    EXPECT_EQ(s.command_result.load(), -5);
    EXPECT_STREQ(s.last_message, "bad");
    EXPECT_EQ(s.tracker_mode.load(), 1);
}

// The text of a reply is kept whatever its number, but the result changes only when the number
// equals the outstanding one: the reply numbered 40 leaves 1000 in place, the one numbered 41 sets
// -1. Subtype 20 reports success as 0.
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
    // 300 characters are cut to 199, leaving room for the terminator. The calibration text below
    // has a shorter field, so 150 characters become 99.
    EXPECT_EQ(std::strlen(s.last_message), 199u);
    deliver(tracker, reply(103, 0, 7, 0, std::string(150, 'c')));
    EXPECT_EQ(std::strlen(s.cal_message), 99u);
    EXPECT_EQ(s.cal_result.load(), 7);
    // A length field that points past the datagram buffer takes only what is there.
    Buffer b = reply(21, 0, 0, 0, "x");
    // Fills the text area to its very end, so no zero byte marks where the text stops and only the
    // limits on the copy can end it.
    std::memset(&b[32], 'y', b.size() - 32);
    // The length now claims 65535 bytes, though only 548 follow offset 32.
    b[30] = 0xFF;
    b[31] = 0xFF;
    // The reply carries number 0, so the outstanding read number must be 0 as well for it to
    // match.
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
    // The tracker's time is a 32-bit value at offset 8, outside the A and B fields.
    put32(t, 8, 123456789);
    deliver(tracker, t);
    EXPECT_EQ(s.time_value.load(), 123456789u);

    // A and B are unsigned on the wire: -3 travels as 65533 and must come back as a signed value.
    // Subtype 100 also marks the target visible, and 101 hides it.
    deliver(tracker, reply(100, 0, 512, static_cast<uint16_t>(-3), ""));
    EXPECT_EQ(s.target_x.load(), 512);
    EXPECT_EQ(s.target_y.load(), -3);
    EXPECT_EQ(s.target_visible.load(), 1);
    deliver(tracker, reply(101, 0, 0, 0, ""));
    EXPECT_EQ(s.target_visible.load(), 0);

    // The selection is taken from B, so 3 is stored and not the 9 in A.
    deliver(tracker, reply(150, 0, 9, 3, ""));
    EXPECT_EQ(s.menu_selection.load(), 3);
    EXPECT_EQ(s.menu_count.load(), 1);

    // 65530 + 10 = 65540, and 65540 - 65536 = 4. The total therefore has to be compared modulo
    // 65536, not as a growing number.
    s.bitmap_ack_total.store(65530);
    deliver(tracker, reply(50, 88, 10, 0, ""));
    EXPECT_EQ(s.bitmap_ack_number.load(), 88u);
    EXPECT_EQ(s.bitmap_ack_total.load(), 4);  // modulo 2^16
}

// The dispatcher reacts to the step from 1 to 0, not to the flag's value. Two packets with the
// flag set leave mode_ready at 0, and the first one with it clear sets it. Once the test has reset
// it, further clear packets do not set it again, so a waiter sees each change once.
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
    // The two words repeat their offsets in hex-like digits, so a value read from the wrong place
    // shows up in the comparison.
    put16(b, 14, 0x1414);
    put16(b, 16, 0x1616);
    b[18] = 2;
    b[19] = 0x19;
    deliver(tracker, b);
    const data_status_record& r = data_status();
    EXPECT_EQ(r.status_word_14, 0x1414);
    EXPECT_EQ(r.status_word_16, 0x1616);
    EXPECT_EQ(r.status_flags, 2);
    EXPECT_EQ(r.status_byte_19, 0x19);

    s.menu_selection.store(4);
    s.menu_count.store(2);
    // The mode goes from 1 to 6, which counts as entering a menu and drops selections left from
    // before it.
    deliver(tracker, header(42, 6, 0));
    EXPECT_EQ(s.menu_count.load(), 0);
    s.menu_count.store(2);
    deliver(tracker, header(42, 7, 0));  // moving between menu modes keeps them
    EXPECT_EQ(s.menu_count.load(), 2);
}

// Data packets are accepted only from the connected tracker, while a reply is taken from any
// sender, together with the mode in its header.
TEST_F(Dispatch, TrackerPacketsFromOthersAreDroppedButRepliesCount) {
    LinkState& s = link_state();
    s.tracker_mode.store(1);
    deliver(stranger, header(2, 9, 0));
    EXPECT_EQ(s.tracker_mode.load(), 1);
    deliver(stranger, reply(101, 0, 0, 0, ""));
    EXPECT_EQ(s.tracker_mode.load(), 1);  // the reply's header says mode 1
    Buffer r = reply(101, 0, 0, 0, "");
    // Mode 12 differs from the stored 1, so this reply shows that its header was used, which the
    // previous one could not.
    r[2] = 12;
    deliver(stranger, r);
    EXPECT_EQ(s.tracker_mode.load(), 12);
    // Without a connection even the tracker's data packets are ignored.
    s.connection_state.store(0);
    deliver(tracker, header(4, 14, 0));
    EXPECT_EQ(s.tracker_mode.load(), 12);
}

// There is a single slot: a newer packet overwrites one that was not yet read, sender included,
// and a packet with a bad length must leave the slot as it is.
TEST_F(Dispatch, NodeDataReplacesTheSlotAndBadLengthsAreDropped) {
    LinkState& s = link_state();
    s.node_data_length = 0;
    deliver(stranger, node_data({1, 2, 3}));
    Buffer b = node_data({9, 8});
    deliver(tracker, b);
    EXPECT_EQ(s.node_data_length, 2);
    EXPECT_TRUE(same_node(s.node_data_sender, tracker));
    // 421 is split into 1 and 165 (256 + 165), one more than the 420 bytes the slot takes. Only
    // the length changes; the old data bytes stay in the packet.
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
    // The first receive emptied the slot, so the second one finds nothing and returns 0.
    EXPECT_EQ(ocutrax_node_receive(&from, out), 0);
}

TEST_F(Dispatch, ConnectionControl) {
    LinkState& s = link_state();
    data_status_record& r = data_status();

    // Identification with one lower-case letter: ignored.
    Buffer bad = control(129, "Tracker", "");
    bad[110] = 'l';
    // Cleared before the packet is delivered, so a 1 afterwards can only come from that packet.
    s.connect_accepted.store(0);
    deliver(tracker, bad);
    EXPECT_EQ(s.connect_accepted.load(), 0);

    // Second generation: the version text from offset 118; the name loses trailing blanks.
    Buffer accept = control(129, "Tracker   ", "");
    // The count of 14 includes the terminating zero after the 13 visible characters, so nothing
    // left from the identification can follow the version.
    put_text(accept, 118, std::string("OCUTRAX 4.2.0", 14));
    accept[21] = 3;
    deliver(tracker, accept);
    EXPECT_EQ(s.connect_accepted.load(), 1);
    EXPECT_STREQ(r.tracker_name, "Tracker");
    EXPECT_STREQ(s.tracker_version_text, "OCUTRAX 4.2.0");
    EXPECT_EQ(s.tracker_version.load(), 2);

    // First generation: a space at byte 126.
    Buffer first = control(129, "Old", "");
    // In the second-generation text this byte is the 8th after 118 and holds the digit 4; a space
    // there selects the fixed first-generation text and version 1.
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
    deliver(stranger, control(144, "", ""));
    EXPECT_EQ(s.connection_state.load(), 1);
    deliver(tracker, control(144, "", ""));
    EXPECT_EQ(s.connection_state.load(), 0);
    EXPECT_EQ(s.tracker_mode.load(), -1);

    // The connection has just ended, so this also shows that a refusal is taken while the state is
    // 0.
    s.connect_refused.store(0);
    deliver(tracker, control(130, "", ""));
    EXPECT_EQ(s.connect_refused.load(), 1);
}

// The broadcast address cannot equal any answering node's address, so the port decides: 4000 is
// ignored and 589 accepted. The sender's own address then replaces the broadcast one in both
// records, so later packets can be matched against it.
TEST_F(Dispatch, BroadcastConnectTargetMatchesOnThePortAlone) {
    LinkState& s = link_state();
    const uint8_t all[4] = {255, 255, 255, 255};
    s.connect_target = make_node_address(all, 589);
    s.connect_accepted.store(0);
    deliver(make_node_address(stranger_ip, 4000), control(129, "T", ""));
    EXPECT_EQ(s.connect_accepted.load(), 0);
    deliver(stranger, control(129, "T", ""));
    EXPECT_EQ(s.connect_accepted.load(), 1);
    EXPECT_TRUE(same_node(s.tracker_address, stranger));
    EXPECT_TRUE(same_node(data_status().tracker_address, stranger));
}

TEST_F(Dispatch, PollAnswersFillAtMostFourEntriesOfTheirKind) {
    data_status_record& r = data_status();
    // Kind 0 collects trackers (subtype 145, name at 26) and kind 1 collects remotes (subtype 146,
    // name at 66).
    r.poll_kind = 0;
    r.poll_count = 0;
    deliver(stranger, control(146, "", "Remote"));
    EXPECT_EQ(r.poll_count, 0);  // a remote's answer while collecting trackers
    for (int i = 0; i < 5; ++i) {
        const std::string name = "Tracker" + std::to_string(i) + "  ";
        // The ports run from 600 to 604, making five different nodes. The table is full after 603,
        // so the fifth answer is dropped and does not overwrite an entry.
        deliver(make_node_address(stranger_ip, static_cast<uint16_t>(600 + i)),
                control(145, name.c_str(), ""));
    }
    EXPECT_EQ(r.poll_count, 4);
    EXPECT_STREQ(r.poll_table[3].name, "Tracker3");
    EXPECT_EQ(node_port(r.poll_table[3].address), 603);

    r.poll_kind = 1;
    // Setting the count to 0 is enough to start a new collection: the next answer goes into entry
    // 0, over the old tracker. The blank inside its name is kept, since only trailing ones are
    // removed.
    r.poll_count = 0;
    deliver(stranger, control(146, "", "Display Two"));
    EXPECT_EQ(r.poll_count, 1);
    EXPECT_STREQ(r.poll_table[0].name, "Display Two");
}

}  // namespace
