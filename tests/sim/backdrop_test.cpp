// The tracker's side of backdrops: the answer to the announcement, the credits and resend
// requests, the picture read back from its code, and its PNG file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "backdrop_receiver.h"
#include "cli.h"
#include "eventually.h"
#include "image_reader.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

using ocutrax_sim::BackdropAnnouncement;
using ocutrax_sim::BackdropImage;
using ocutrax_sim::BackdropReceiver;
using ocutrax_sim::BackdropSettings;
using ocutrax_sim::BitmapPacketIn;
using ocutrax_sim::DisplayRect;

TEST(BackdropCodes, EachCodeReadsBackToItsColours) {
    BackdropImage image;
    // 5-bit grey levels 31, 0, 31, 0, ...
    const Bytes grey32 = {0xF8, 0x3E, 0x0F, 0x83, 0xE0};
    ASSERT_TRUE(ocutrax_sim::decode_backdrop(grey32, 8, 1, 32, &image));
    EXPECT_EQ(image.pixel(0, 0)[0], 255);
    EXPECT_EQ(image.pixel(1, 0)[1], 0);
    EXPECT_EQ(image.pixel(6, 0)[2], 255);

    // Three bit planes, red, green, blue, each padded: ten red pixels.
    const Bytes planes = {0xFF, 0xC0, 0x00, 0x00, 0x00, 0x00};
    ASSERT_TRUE(ocutrax_sim::decode_backdrop(planes, 10, 1, 2, &image));
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(Bytes(image.pixel(x, 0), image.pixel(x, 0) + 3), (Bytes{255, 0, 0}));
    }

    // Two rows of two grey planes (bit 1, then bit 0); the first row sent is the bottom one.
    const Bytes grey4 = {0xC0, 0xA0, 0x00, 0x00};  // bottom: 3, 2, 1, 0; top: 0 0 0 0
    ASSERT_TRUE(ocutrax_sim::decode_backdrop(grey4, 4, 2, 4, &image));
    EXPECT_EQ(image.pixel(0, 1)[0], 255);
    EXPECT_EQ(image.pixel(1, 1)[0], 170);
    EXPECT_EQ(image.pixel(2, 1)[0], 85);
    EXPECT_EQ(image.pixel(0, 0)[0], 0);

    // 7-bit codes 25 red + 5 green + blue: 124 and 1.
    const Bytes colours = {0xF8, 0x04};
    ASSERT_TRUE(ocutrax_sim::decode_backdrop(colours, 2, 1, 5, &image));
    EXPECT_EQ(Bytes(image.pixel(0, 0), image.pixel(0, 0) + 3), (Bytes{255, 255, 255}));
    EXPECT_EQ(Bytes(image.pixel(1, 0), image.pixel(1, 0) + 3), (Bytes{0, 0, 63}));

    EXPECT_FALSE(ocutrax_sim::decode_backdrop(colours, 3, 1, 5, &image));  // too short
    EXPECT_FALSE(ocutrax_sim::decode_backdrop(colours, 1, 1, 3, &image));  // no such code
}

TEST(BackdropCodes, ThePngReadsBackPixelForPixel) {
    BackdropImage image;
    image.width = 3;
    image.height = 2;
    image.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const std::string path = "/tmp/ocutrax-backdrop-" + std::to_string(getpid()) + ".png";
    std::string error;
    ASSERT_TRUE(ocutrax_sim::write_backdrop_png(image, path, &error)) << error;
    const auto back = ocutrax_test::read_image(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->format, "PNG");
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->rgb, image.rgb);
    EXPECT_FALSE(ocutrax_sim::write_backdrop_png(image, "/nonexistent/dir/b.png", &error));
}

TEST(BackdropAnswer, TheOperatorsScreenScalesTheRegionAndCutsWhatLiesOffTheDisplay) {
    struct Case {
        BackdropAnnouncement a;
        const char* answer;
    };
    const DisplayRect display;  // 1024 x 768, shown on 640 x 480: 0.625
    const Case cases[] = {
        {{false, 0, 0, 1024, 768}, "640 480 0 0 5 0"},
        {{true, 0, 0, 1024, 768}, "640 480 0 0 32 0"},
        {{false, 100, 100, 320, 240}, "200 150 0 0 5 0"},
        {{false, 0, -96, 1024, 960}, "640 600 60 60 5 0"},  // 96 rows off at each edge
        {{false, 0, 0, 4000, 100}, "1200 30 0 0 5 0"},      // the tables' limit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ocutrax_sim::backdrop_shape(c.a, display, BackdropSettings{}).answer(), c.answer);
    }
}

// A receiver fed by hand: 8 x 600 pixels in 32 greys, 3000 bytes in six packets (five of 510
// bytes and one of 450), and a window of two credits (four in one case).
class Receiver : public ::testing::Test {
  protected:
    void announce(unsigned window, std::vector<std::int16_t> first) {
        BackdropSettings s;
        s.screen_width = 1024;
        s.screen_height = 768;
        s.window = window;
        receiver = std::make_unique<BackdropReceiver>(s);
        std::vector<std::int16_t> acks;
        EXPECT_EQ(receiver->announce({true, 0, 0, 8, 600}, DisplayRect{}, 0, &acks),
                  "8 600 0 0 32 0");
        EXPECT_EQ(acks, first);
    }
    std::vector<std::int16_t> packet(std::uint16_t number, std::uint64_t now) {
        data.assign(number == 6 ? 450 : number > 6 ? 0 : 510, static_cast<std::uint8_t>(number));
        return receiver->receive(BitmapPacketIn{number, data}, now);
    }
    using Acks = std::vector<std::int16_t>;
    std::unique_ptr<BackdropReceiver> receiver;
    Bytes data;
};

TEST_F(Receiver, CreditsReachNoFurtherThanTheDataUntilItIsAllIn) {
    announce(2, {2});
    for (std::uint16_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(packet(n, n), Acks{1}) << n;
    }
    // Credits for packets up to 6 are out: none for the empty packet yet, since a packet still
    // missing could not be asked for once the transfer has ended.
    EXPECT_TRUE(packet(5, 5).empty());
    EXPECT_TRUE(receiver->active());
    EXPECT_EQ(packet(6, 6), Acks{1});  // every byte is in: the empty packet may go
    EXPECT_FALSE(receiver->active());
    ASSERT_TRUE(receiver->last().has_value());
    EXPECT_EQ(receiver->last()->width, 8);
    EXPECT_EQ(receiver->last()->height, 600);
    EXPECT_TRUE(packet(7, 7).empty());
}

TEST_F(Receiver, AsksAgainForWhatWentMissingAndGrantsOnlyOnceItCanBeReadAlone) {
    announce(2, {2});
    EXPECT_EQ(packet(1, 1), Acks{1});
    // Packet 2 is lost: packet 3 is set aside and 2 asked for, with nothing else meanwhile.
    EXPECT_EQ(packet(3, 2), Acks{-2});
    EXPECT_EQ(receiver->resend_requests(), 1u);
    ASSERT_TRUE(receiver->next_due_ms().has_value());
    EXPECT_EQ(*receiver->next_due_ms(), 22u);
    // The display computer has read the request with no credit left: one lets it send 2, and
    // added to the request it could only make it go back further.
    EXPECT_EQ(receiver->on_timer(22), Acks{1});
    EXPECT_EQ(packet(2, 23), Acks{1});
    EXPECT_EQ(packet(3, 24), Acks{1});
}

TEST_F(Receiver, AsksAgainOnlyWhenTheDisplayComputerIsShownPastThePacket) {
    announce(4, {4});
    EXPECT_EQ(packet(1, 1), Acks{1});
    EXPECT_EQ(packet(3, 2), Acks{-2});
    EXPECT_TRUE(packet(4, 3).empty());  // sent before it read the request: asking again now
    EXPECT_TRUE(packet(5, 4).empty());  // could add two requests up
    // It went back (3 after 5) and packet 2 was lost again: now it is past 2.
    EXPECT_EQ(packet(3, 5), Acks{-2});
    // A credit given since: 4 and 5 were within its earlier credits (sent, maybe, before it
    // read anything); 6 was not, so it has read the credit, and with it the request, and is
    // past 2 again.
    EXPECT_EQ(receiver->on_timer(25), Acks{1});
    EXPECT_TRUE(packet(4, 26).empty());
    EXPECT_TRUE(packet(5, 27).empty());
    EXPECT_EQ(packet(6, 28), Acks{-2});
    EXPECT_EQ(receiver->resend_requests(), 3u);
}

TEST_F(Receiver, ACreditGivenWhileARequestIsOutIsNotTakenForTheRequestsEnd) {
    announce(4, {4});
    EXPECT_EQ(packet(1, 1), Acks{1});
    EXPECT_EQ(packet(3, 2), Acks{-2});
    EXPECT_EQ(receiver->on_timer(22), Acks{1});
    // Sent before it read the two: asking for 2 now would reach it after it went back to 1
    // (the request and the credit added up), a request for a packet it has not sent.
    EXPECT_TRUE(packet(4, 23).empty());
    // It went back to 1 and sends on: credits only, and 2 is taken.
    for (std::uint16_t n = 1; n <= 2; ++n) {
        for (const std::int16_t ack : packet(n, 23 + n)) {
            EXPECT_GT(ack, 0) << "after packet " << n;
        }
    }
    EXPECT_EQ(receiver->resend_requests(), 1u);
    EXPECT_TRUE(packet(3, 26).size() <= 1u);
    EXPECT_EQ(receiver->resend_requests(), 1u) << "3 follows 2: nothing is missing";
}

TEST_F(Receiver, ARequestThatCreditsCancelledIsMadeAgainOnceAllIsQuiet) {
    announce(4, {4});
    EXPECT_EQ(packet(1, 1), Acks{1});
    EXPECT_EQ(packet(3, 2), Acks{-2});
    EXPECT_EQ(receiver->on_timer(22), Acks{1});
    EXPECT_EQ(receiver->on_timer(42), Acks{1});
    EXPECT_TRUE(receiver->on_timer(62).empty()) << "the credits reach the last packet";
    EXPECT_TRUE(receiver->on_timer(142).empty()) << "something sent may still be on its way";
    EXPECT_EQ(receiver->on_timer(162), Acks{-2});
    EXPECT_EQ(receiver->resend_requests(), 2u);
}

TEST_F(Receiver, AsksForLostLastPacketsOnceEveryPacketHasBeenSent) {
    announce(8, {6});
    for (std::uint16_t n = 1; n <= 5; ++n) {
        EXPECT_TRUE(packet(n, n).empty());  // the first credits reach the last packet
    }
    // Packet 6 is lost, and no credit lets the empty packet show it: once quiet, ask again.
    receiver->set_loss_percent(100);
    EXPECT_TRUE(packet(6, 6).empty());
    receiver->set_loss_percent(0);
    EXPECT_EQ(receiver->on_timer(56), Acks{-6});
    EXPECT_EQ(receiver->on_timer(76), Acks{1});  // the display computer had no credit left
    EXPECT_EQ(packet(6, 77), Acks{1});
    EXPECT_TRUE(receiver->last().has_value());
}

TEST_F(Receiver, RenewsStalledTransfersAndGivesUpOnSilentOnes) {
    announce(2, {2});
    packet(1, 0);
    EXPECT_EQ(*receiver->next_due_ms(), 50u);
    EXPECT_TRUE(receiver->on_timer(49).empty());
    EXPECT_EQ(receiver->on_timer(50), Acks{1});  // a grant went missing, or it is slow
    EXPECT_TRUE(receiver->on_timer(2000).empty());
    EXPECT_FALSE(receiver->active());
    EXPECT_NE(receiver->outcome().find("abandoned"), std::string::npos);
    EXPECT_FALSE(receiver->last().has_value());
}

TEST_F(Receiver, TheStopCommandEndsATransferWithoutAPicture) {
    announce(2, {2});
    packet(1, 0);
    receiver->stop();
    EXPECT_FALSE(receiver->active());
    EXPECT_TRUE(packet(2, 1).empty());
    EXPECT_FALSE(receiver->last().has_value());
    EXPECT_EQ(receiver->outcome(), "stopped after 510 of 3000 bytes");
}

// The tracker over the link: the announcement's answer, the credits, and a picture that lands.
class Backdrops : public SimTest {
  protected:
    Bytes bitmap_packet(std::uint16_t number, const Bytes& data) {
        Bytes b(25 + data.size(), 0);
        b[0] = 6;
        b[1] = 20;
        b[20] = static_cast<std::uint8_t>(number >> 8);
        b[21] = static_cast<std::uint8_t>(number);
        b[22] = static_cast<std::uint8_t>(data.size() >> 8);
        b[23] = static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), b.begin() + 24);
        return b;
    }
    int16_t ack() {
        const auto r = display.reply(50);
        EXPECT_TRUE(r) << "no acknowledgement";
        return r ? static_cast<int16_t>(r->a) : 0;
    }
};

TEST_F(Backdrops, AnswersGrantsAndKeepsThePicture) {
    start_connected();
    ok("display_coords = 0 0 639 479");  // shown at its own size
    const Reply r = ok("start_bitmap_transfer 1 0 0 16 2");
    EXPECT_EQ(r.text, "16 2 0 0 32 0");
    // 32 pixels of 5 bits: 20 bytes in one packet, all level 31; no credit for the empty packet
    // until they are in.
    EXPECT_EQ(ack(), 1);
    display.send(bitmap_packet(1, Bytes(20, 0xFF)));
    EXPECT_EQ(ack(), 1);
    display.send(bitmap_packet(2, {}));
    ASSERT_TRUE(ocutrax_test::eventually([&] { return sim->backdrop().has_value(); }));
    const auto image = sim->backdrop();
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->rgb, Bytes(16 * 2 * 3, 255));
    EXPECT_NE(sim->backdrop_status().outcome.find("received 16 x 2"), std::string::npos);

    const std::string path = "/tmp/ocutrax-sim-backdrop-" + std::to_string(getpid()) + ".png";
    EXPECT_EQ(ocutrax_sim::console_line(*sim, "backdrop save " + path),
              "backdrop saved in " + path);
    const auto saved = ocutrax_test::read_image(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->rgb, image->rgb);
}

TEST_F(Backdrops, SavesEachPictureWhereTheOptionSays) {
    const std::string path = "/tmp/ocutrax-sim-option-" + std::to_string(getpid()) + ".png";
    auto options = fast();
    options.backdrop.png_path = path;
    start_connected(options);
    ok("start_bitmap_transfer 0 0 0 16 16");  // 10 x 10 in 125 colours: 88 bytes
    display.send(bitmap_packet(1, Bytes(88, 0)));
    ASSERT_TRUE(ocutrax_test::eventually([&] { return std::filesystem::exists(path); }));
    const auto saved = ocutrax_test::read_image(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->width, 10);
    EXPECT_EQ(saved->rgb, Bytes(10 * 10 * 3, 0));
}

TEST_F(Backdrops, BitmapPacketsFromOthersAndOutsideATransferAreIgnored) {
    start_connected();
    display.send(bitmap_packet(1, Bytes(20, 0)));
    EXPECT_FALSE(display.reply(50, 50ms).has_value());
    ok("display_coords = 0 0 639 479");  // shown at its own size
    ok("start_bitmap_transfer 1 0 0 16 2");
    EXPECT_EQ(ocutrax_sim::console_line(*sim, "backdrop").rfind("a backdrop is arriving", 0), 0u);
    DisplayClient other("127.0.0.1");
    other.send(bitmap_packet(1, Bytes(20, 0)));
    display.send(bitmap_packet(1, Bytes(20, 0xFF)));
    ASSERT_TRUE(ocutrax_test::eventually([&] { return sim->backdrop().has_value(); }));
    EXPECT_EQ(sim->backdrop()->rgb, Bytes(16 * 2 * 3, 255));  // the connected one's picture
}

TEST(BackdropOptions, CommandLineAndConsole) {
    const auto c = ocutrax_sim::parse_command_line(
        {"--backdrop-png", "/tmp/b.png", "--backdrop-loss-percent", "5"});
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.options.backdrop.png_path, "/tmp/b.png");
    EXPECT_EQ(c.options.backdrop.loss_percent, 5u);
    EXPECT_NE(ocutrax_sim::parse_command_line({"--backdrop-loss-percent", "101"}).error, "");
    ocutrax_sim::Simulator sim;
    EXPECT_EQ(ocutrax_sim::console_line(sim, "backdrop loss 5"), "backdrop loss 5 %");
    EXPECT_EQ(ocutrax_sim::console_line(sim, "backdrop save /tmp/none.png"),
              "no backdrop has arrived");
}

}  // namespace
}  // namespace sim_test
