// The link's packets, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "link/link_state.h"
#include "link/packets.h"

using namespace ocutrax::link;

namespace {

// Multi-byte fields are stored high byte first: the bytes 0x01, 0xA4 read as 420. The byte at off
// + 1 must lie inside the array too.
uint16_t be16(const std::array<uint8_t, 580>& b, size_t off) {
    return static_cast<uint16_t>((b[off] << 8) | b[off + 1]);
}
uint32_t be32(const std::array<uint8_t, 580>& b, size_t off) {
    // Each byte is widened to uint32_t before its shift; left as uint8_t it would become a signed
    // int, which cannot hold a byte of 0x80 or more shifted by 24.
    return (uint32_t{b[off]} << 24) | (uint32_t{b[off + 1]} << 16) | (uint32_t{b[off + 2]} << 8) |
           b[off + 3];
}

TEST(Packets, CommandRequestLayout) {
    std::array<uint8_t, 580> b;
    // With a filler other than zero, a byte the builder skipped shows as 0xEE where a zero is
    // expected.
    b.fill(0xEE);
    const size_t n = build_request(b, 0x01020304, packet::request_command, 0, "set_idle_mode", 0);
    // 28 header bytes, 13 characters with their terminator, and two closing zeros: 28 + 14 + 2 =
    // 44. The length field at 26 counts only the 14.
    ASSERT_EQ(n, 44u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(be32(b, 4), 0x01020304u);
    EXPECT_EQ(be32(b, 20), 0u);
    EXPECT_EQ(b[24], 0);
    EXPECT_EQ(b[25], 22);
    EXPECT_EQ(be16(b, 26), 14);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[28])), "set_idle_mode");
    EXPECT_EQ(b[41], 0);
    EXPECT_EQ(b[42], 0);
    EXPECT_EQ(b[43], 0);
    for (size_t i = 0; i < 28; ++i) {
        // Passes over the bytes with content: the type, the number at 4 to 7, the 22 at 25 and the
        // low byte of the length. Byte 26, the high half of 14, must still be zero.
        if (i != 0 && (i < 4 || i > 7) && i != 25 && i != 27) {
            EXPECT_EQ(b[i], 0) << "byte " << i;
        }
    }
}

TEST(Packets, TextlessRequestsCarryTheirLengthAndOneZeroByte) {
    std::array<uint8_t, 580> b;
    b.fill(0xEE);
    EXPECT_EQ(build_request(b, 9, packet::request_time, 0, nullptr, 0), 30u);
    EXPECT_EQ(be16(b, 26), 0);
    EXPECT_EQ(b[28], 0);
    EXPECT_EQ(b[29], 0);
    b.fill(0xEE);
    // Without text the last argument gives the length: 28 + 1 + 2 = 31.
    EXPECT_EQ(build_request(b, 9, packet::request_image_ack, 0, nullptr, 1), 31u);
    EXPECT_EQ(be16(b, 26), 1);
    b.fill(0xEE);
    EXPECT_EQ(build_request(b, 9, packet::request_file_block, 0xA0B0C0D0, nullptr, 0), 30u);
    EXPECT_EQ(be32(b, 20), 0xA0B0C0D0u);
    EXPECT_EQ(b[25], 60);
}

TEST(Packets, MessageLayout) {
    std::array<uint8_t, 580> b;
    b.fill(0xEE);
    const size_t n = build_message(b, 7, "TRIAL ABORTED");
    ASSERT_EQ(n, 44u);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(be32(b, 4), 7u);
    EXPECT_EQ(b[24], 1);
    EXPECT_EQ(b[25], 0);
    EXPECT_EQ(be16(b, 26), 14);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[28])), "TRIAL ABORTED");
    EXPECT_EQ(b[42], 0);
    EXPECT_EQ(b[43], 0);
}

TEST(Packets, ControlPacketIsAlways136BytesWithNamesAndIdentification) {
    std::array<uint8_t, 580> b;
    b.fill(0xEE);
    const std::string long_name(60, 'n');
    ASSERT_EQ(build_control(b, packet::control_connect, "Tracker One", long_name.c_str()), 136u);
    EXPECT_EQ(b[0], 99);
    EXPECT_EQ(b[1], 20);
    EXPECT_EQ(b[20], 2);
    EXPECT_EQ(b[21], 3);
    EXPECT_EQ(b[22], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[26])), "Tracker One");
    // Each name has a 40-byte field, 26 to 65 and 66 to 105, so 60 characters are cut to 39 and a
    // terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[66])), std::string(39, 'n'));
    EXPECT_EQ(0, std::memcmp(&b[106], "QV LABWORKS OCUTRAX", 20));
    for (size_t i = 126; i < 136; ++i) {
        EXPECT_EQ(b[i], 0) << "byte " << i;
    }
}

TEST(Packets, NodeDataLayout) {
    std::array<uint8_t, 580> b;
    b.fill(0xEE);
    std::array<uint8_t, 420> data;
    data.fill(0x5A);
    // Four header bytes, 420 of data and one closing zero, which the length field leaves out.
    ASSERT_EQ(build_node_data(b, data.data(), 420), 425u);
    EXPECT_EQ(b[0], 255);
    EXPECT_EQ(be16(b, 2), 420);
    EXPECT_EQ(b[4], 0x5A);
    EXPECT_EQ(b[423], 0x5A);
    EXPECT_EQ(b[424], 0);
}

TEST(Packets, RequestCounterSeedComesFromTheOwnAddress) {
    const uint8_t own[4] = {10, 1, 1, 2};
    seed_request_counter(own);
    EXPECT_EQ(next_request_number_for_testing(), 2580u);
}

TEST(Packets, OverLongRequestReportsItsLengthWithoutWritingPastTheBuffer) {
    std::array<uint8_t, 580> b;
    const std::string text(600, 'x');
    // 28 + 601 + 2 = 631 is the size the whole request would need; a result above 580 tells the
    // caller that it does not fit.
    EXPECT_EQ(build_request(b, 1, packet::request_command, 0, text.c_str(), 0), 631u);
}

}  // namespace
