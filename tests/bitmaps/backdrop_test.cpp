// Bitmaps sent as backdrops to a scripted tracker: the announcement, the answers followed and
// refused, the stretch of a small region, and saving beside a refused transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bitmap_fixture.h"
#include "eventually.h"
#include "network_guard.h"
#include "ocutrax/ocutrax.h"
#include "scripted_tracker.h"

using namespace std::chrono_literals;
using bitmaps_test::Ack;
using bitmaps_test::BitmapPacket;
using bitmaps_test::CommandAnswer;
using bitmaps_test::Rgb;
using bitmaps_test::ScriptedTracker;
using bitmaps_test::TestBitmap;

namespace {

class Backdrop : public bitmaps_test::FilesTest {
  protected:
    void SetUp() override {
        OCUTRAX_REQUIRE_PRIVATE_NETWORK();
        FilesTest::SetUp();
        ASSERT_EQ(open_ocutrax_system(0, nullptr), OCUTRAX_OPEN_SUCCESS);
    }
    void TearDown() override {
        close_ocutrax_system();
        tracker.reset();
        FilesTest::TearDown();
    }
    void connect(ScriptedTracker::CommandScript on_command) {
        tracker = std::make_unique<ScriptedTracker>(std::move(on_command), nullptr);
        ASSERT_TRUE(tracker->ok());
        ASSERT_EQ(ocutrax_open(), 0);
    }
    std::vector<uint8_t> received_data() const {
        std::vector<uint8_t> all;
        for (const BitmapPacket& p : tracker->bitmap_packets()) {
            all.insert(all.end(), p.data.begin(), p.data.end());
        }
        return all;
    }
    // True once the empty packet that ends a transfer has arrived.
    bool wait_for_end() const {
        return ocutrax_test::eventually([&] {
            const auto got = tracker->bitmap_packets();
            return !got.empty() && got.back().length == 0;
        });
    }
    bool stopped() const {
        const auto c = tracker->commands();
        return std::find(c.begin(), c.end(), "stop_bitmap_transfer") != c.end();
    }

    std::unique_ptr<ScriptedTracker> tracker;
};

// Grants enough credits for any backdrop at once.
const std::vector<Ack> plenty = {{2000, 0ms}};

TEST_F(Backdrop, FollowsTheTrackersSizeAndCode) {
    connect(bitmaps_test::answer_backdrop("320 240 0 0 5 0", plenty));
    TestBitmap bitmap(640, 480, 32);
    bitmap.paint([](int32_t x, int32_t y) {
        return Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 128};
    });
    ASSERT_EQ(bitmap_to_backdrop(bitmap.handle(), 0, 0, 0, 0, 10, 20, 0), 0);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(tracker->commands().at(0), "start_bitmap_transfer 0 10 20 640 480");
    const auto packets = tracker->bitmap_packets();
    ASSERT_FALSE(packets.empty());
    // 320 x 240 codes of 7 bits, 511 bytes (73 groups of 8 pixels) to a packet, then the empty
    // packet that ends the transfer.
    EXPECT_EQ(received_data().size(), 320u * 240 * 7 / 8);
    for (size_t i = 0; i + 2 < packets.size(); ++i) {
        EXPECT_EQ(packets[i].length, 511) << i;
        EXPECT_EQ(packets[i].number, i + 1);
    }
    EXPECT_EQ(packets.back().length, 0);
    EXPECT_FALSE(stopped());
}

TEST_F(Backdrop, ASmallRegionIsStretchedToTheTrackersSize) {
    connect(bitmaps_test::answer_backdrop("200 160 0 0 32 0", plenty));
    TestBitmap bitmap(100, 80, 24);
    bitmap.paint([](int32_t x, int32_t) { return x < 50 ? Rgb{} : Rgb{255, 255, 255}; });
    ASSERT_EQ(bitmap_to_backdrop(bitmap.handle(), 0, 0, 0, 0, 0, 0, OCUTRAX_BACKDROP_GREY), 0);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(tracker->commands().at(0), "start_bitmap_transfer 1 0 0 100 80");
    const std::vector<uint8_t> data = received_data();
    ASSERT_EQ(data.size(), 200u * 160 * 5 / 8);
    // The 5-bit levels of the bottom row: black on the left half, white on the right.
    auto level = [&](size_t pixel) {
        const size_t bit = 5 * pixel;
        const unsigned pair =
            (data[bit / 8] << 8) | (bit / 8 + 1 < data.size() ? data[bit / 8 + 1] : 0);
        return (pair >> (11 - bit % 8)) & 0x1F;
    };
    for (size_t x = 0; x < 200; ++x) {
        ASSERT_EQ(level(x), x < 100 ? 0u : 31u) << x;
    }
}

TEST_F(Backdrop, AnswersThatCannotBeFollowedAreRefusedWithTheStopCommand) {
    TestBitmap bitmap(1000, 100, 24);
    for (const char* answer : {"1201 100 0 0 5 0", "320 240 0 0 3 0", "320 240 0 0 5",
                               "320 240 0 0 5 -1", "0 240 0 0 5 0", "320 240 200 100 5 0",
                               "3 100 0 0 5 0" /* 333 columns to a pixel */, ""}) {
        SCOPED_TRACE(answer);
        connect(bitmaps_test::answer_backdrop(answer, plenty));
        EXPECT_EQ(bitmap_to_backdrop(bitmap.handle(), 0, 0, 0, 0, 0, 0, 0), -2);
        EXPECT_TRUE(stopped());
        EXPECT_TRUE(tracker->bitmap_packets().empty());
        ocutrax_close(0);
        tracker.reset();
    }
}

TEST_F(Backdrop, ARefusedStartSendsNothingButTheFileIsStillWritten) {
    connect([](const std::string& text) {
        return text.rfind("start_bitmap_transfer", 0) == 0 ? CommandAnswer{5, "no backdrops", {}}
                                                           : CommandAnswer{};
    });
    TestBitmap bitmap(40, 30, 24);
    EXPECT_EQ(
        bitmap_save_and_backdrop(bitmap.handle(), 0, 0, 0, 0, "b.png", dir.c_str(), 0, 0, 0, 0),
        -2);
    EXPECT_TRUE(std::filesystem::exists(file("b.png")));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(tracker->bitmap_packets().empty());
    EXPECT_FALSE(stopped());  // a refused start needs no stop
}

TEST_F(Backdrop, ASaveThatFailsEndsTheAcceptedTransfer) {
    connect(bitmaps_test::answer_backdrop("20 15 0 0 5 0", plenty));
    TestBitmap bitmap(40, 30, 24);
    { std::ofstream(file("plain")) << "x"; }
    // The name's directory is a file: the file cannot be written, and the tracker, which has
    // accepted the backdrop, is told that none comes.
    EXPECT_EQ(bitmap_save_and_backdrop(bitmap.handle(), 0, 0, 0, 0, "plain/b.png", dir.c_str(), 0,
                                       0, 0, 0),
              -1);
    EXPECT_TRUE(stopped());
    EXPECT_TRUE(tracker->bitmap_packets().empty());
    // A directory that cannot be made only means no file: the backdrop still goes.
    EXPECT_EQ(bitmap_save_and_backdrop(bitmap.handle(), 0, 0, 0, 0, "plain/sub/b.png", dir.c_str(),
                                       0, 0, 0, 0),
              0);
    EXPECT_TRUE(wait_for_end());
}

TEST_F(Backdrop, DummyModeHasNoAnswerSoTheBackdropIsRefused) {
    ASSERT_EQ(ocutrax_dummy_open(), 0);
    TestBitmap bitmap(40, 30, 24);
    EXPECT_EQ(bitmap_to_backdrop(bitmap.handle(), 0, 0, 0, 0, 0, 0, 0), -2);
    EXPECT_EQ(ocutrax_bitmap_packet("x", 1, 1), 0);
}

TEST_F(Backdrop, WithoutATrackerTheBackdropIsRefusedAndTheFileWritten) {
    TestBitmap bitmap(40, 30, 8);
    EXPECT_EQ(
        bitmap_save_and_backdrop(bitmap.handle(), 0, 0, 0, 0, "c.bmp", dir.c_str(), 0, 0, 0, 0),
        -2);
    EXPECT_TRUE(std::filesystem::exists(file("c.bmp")));
}

}  // namespace
