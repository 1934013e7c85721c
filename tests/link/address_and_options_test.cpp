// Address texts and the option string.
#include <gtest/gtest.h>

#include <cstring>

#include "link/node_address.h"
#include "link/transport_settings.h"
#include "ocutrax/ocutrax.h"

namespace {

struct AddressCase {
    const char* text;
    int result;
    uint8_t octets[4];
};

TEST(AddressText, ParsesAndRejectsAsDocumented) {
    const AddressCase cases[] = {
        {"1.2.3.4", 0, {1, 2, 3, 4}},
        {"1.2.3.4.", 0, {1, 2, 3, 4}},
        {"0x0A.010.1.1", 0, {10, 8, 1, 1}},
        {"1..2.3", 0, {1, 0, 2, 3}},
        {" 10. 1.1.2", 0, {10, 1, 1, 2}},
        {"255.255.255.255", 0, {255, 255, 255, 255}},
        {"1.2.3", -1, {}},
        {"1.2.3.", -1, {}},
        {"1.2.3.4.5", -1, {}},
        {"1.2.3.4x", -1, {}},
        {"256.1.1.1", -1, {}},
        {"-1.2.3.4", -1, {}},
        {"1.2.-3.4", -1, {}},
        {"", -1, {}},
        {"99999999999999999999.1.1.1", -1, {}},
    };
    for (const AddressCase& c : cases) {
        node_address a;
        std::memset(&a, 0xAB, sizeof a);
        EXPECT_EQ(text_to_otraxaddr(c.text, &a, 0), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(0, std::memcmp(a.address, c.octets, 4)) << c.text;
            EXPECT_EQ(a.port[0], 589 >> 8);
            EXPECT_EQ(a.port[1], 589 & 0xFF);
            // The reserved bytes are not written.
            EXPECT_EQ(a.reserved[0], 0xAB) << c.text;
        } else {
            // A failure leaves the output untouched.
            for (size_t i = 0; i < sizeof a; ++i) {
                ASSERT_EQ(reinterpret_cast<const uint8_t*>(&a)[i], 0xAB) << c.text;
            }
        }
    }
}

TEST(AddressText, RemoteFlagChoosesTheFixedRemotePort) {
    node_address a{};
    ASSERT_EQ(text_to_otraxaddr("1.2.3.4", &a, 1), 0);
    EXPECT_EQ((a.port[0] << 8) | a.port[1], 4000);
    EXPECT_EQ(text_to_otraxaddr(nullptr, &a, 0), -1);
    EXPECT_EQ(text_to_otraxaddr("1.2.3.4", nullptr, 0), -1);
}

TEST(AddressText, SetTrackerAddressReplacesTheDefaultOnlyOnSuccess) {
    const node_address before = ocutrax::link::default_tracker_address();
    EXPECT_EQ(set_ocutrax_address("1.2.3"), -1);
    EXPECT_EQ(0, std::memcmp(&before, &ocutrax::link::default_tracker_address(), 16));
    EXPECT_EQ(set_ocutrax_address("198.18.0.1"), 0);
    const node_address& now = ocutrax::link::default_tracker_address();
    EXPECT_EQ(now.address[0], 198);
    EXPECT_EQ(now.address[3], 1);
    EXPECT_EQ(ocutrax::link::node_port(now), 589);
}

TEST(LinkOptions, TokensApplyInOrderUntilOneFails) {
    using ocutrax::link::apply_link_options;
    using ocutrax::link::transport_settings;
    EXPECT_EQ(apply_link_options(nullptr), 0);
    EXPECT_EQ(apply_link_options("remport=5000 hiprio=2"), 0);
    EXPECT_EQ(transport_settings().remote_port, 5000);
    EXPECT_EQ(transport_settings().high_priority, 2);

    // An unknown key fails the parse, but what came before it stays set.
    EXPECT_EQ(apply_link_options("remport=5001 foo=1"), -1);
    EXPECT_EQ(transport_settings().remote_port, 5001);

    // A token without "=" fails with nothing changed.
    EXPECT_EQ(apply_link_options("remport"), -1);
    EXPECT_EQ(transport_settings().remote_port, 5001);

    // Keys ignore case; values take any base; blanks, tabs and newlines separate tokens.
    EXPECT_EQ(apply_link_options("  EyePort=0x24D\tLOPRIO=-1\nremport=010  "), 0);
    EXPECT_EQ(transport_settings().tracker_port, 0x24D);
    EXPECT_EQ(transport_settings().low_priority, -1);
    EXPECT_EQ(transport_settings().remote_port, 8);
    EXPECT_EQ(apply_link_options("hiprio=abc"), 0);  // text without digits reads as 0
    EXPECT_EQ(transport_settings().high_priority, 0);

    // A port that does not fit in 16 bits is refused rather than bound as another port.
    EXPECT_EQ(apply_link_options("remport=70000"), -1);
    EXPECT_EQ(transport_settings().remote_port, 8);
}

TEST(LinkOptions, AFailedOptionStringFailsTheOpen) {
    EXPECT_EQ(open_ocutrax_system(0, "remport"), 0);
    EXPECT_EQ(ocutrax_is_connected(), 0);
    node_info info{};
    EXPECT_EQ(ocutrax_get_node(0, &info), 0);  // closed: nothing written, result 0
    EXPECT_EQ(info.name[0], '\0');
}

}  // namespace
