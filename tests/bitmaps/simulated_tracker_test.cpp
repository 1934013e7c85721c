// Backdrops sent to the simulated tracker: what its operator would see, read back by the
// tracker's own decoder, against the picture that was sent.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bitmap_fixture.h"
#include "ocutrax/ocutrax.h"
#include "simulator_link.h"

using bitmaps_test::Rgb;
using bitmaps_test::TestBitmap;

namespace {

class SimulatedTracker : public ocutrax_test::SimulatorLink {};

// The same, with 5 % of the bitmap packets lost on their way in.
class LossyTracker : public ocutrax_test::SimulatorLink {
  protected:
    LossyTracker() { options.backdrop.loss_percent = 5; }
};

// Four quadrants in colours that the 125-colour code holds exactly.
Rgb quadrant(int32_t x, int32_t y, int32_t width, int32_t height) {
    const bool right = x >= width / 2;
    const bool lower = y >= height / 2;
    if (!right && !lower) {
        return {255, 0, 0};
    }
    if (right && !lower) {
        return {0, 127, 255};
    }
    if (!right) {
        return {63, 191, 0};
    }
    return {255, 255, 255};
}

TEST_F(LossyTracker, ABackdropSentUnderFivePercentLossArrivesWhole) {
    // The display of 1024 x 768 that the tracker shows on its 640 x 480 screen.
    TestBitmap bitmap(1024, 768, 32);
    bitmap.paint([](int32_t x, int32_t y) { return quadrant(x, y, 1024, 768); });
    const int32_t sent = bitmap_to_backdrop(bitmap.handle(), 0, 0, 0, 0, 0, 0, 0);
    const ocutrax_sim::BackdropStatus seen = sim->backdrop_status();
    // What the tracker saw of a transfer that failed tells which side gave up and why.
    ASSERT_EQ(sent, 0) << "the tracker: " << (seen.active ? "still receiving" : seen.outcome)
                       << ", " << seen.lost << " packets lost, " << seen.resend_requests
                       << " resend requests";
    ASSERT_TRUE(ocutrax_test::eventually([&] { return sim->backdrop().has_value(); }));

    const ocutrax_sim::BackdropStatus status = sim->backdrop_status();
    EXPECT_GT(status.lost, 0u);
    EXPECT_GT(status.resend_requests, 0u);
    const auto image = sim->backdrop();
    ASSERT_EQ(image->width, 640);
    ASSERT_EQ(image->height, 480);
    EXPECT_EQ(image->levels, 5);
    // Every pixel of each quadrant is its colour, but for the two rows and columns where the
    // scaling meets the next quadrant.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (std::abs(x - 320) <= 1 || std::abs(y - 240) <= 1) {
                continue;
            }
            const Rgb want = quadrant(x, y, 640, 480);
            const uint8_t* got = image->pixel(x, y);
            ASSERT_EQ(got[0], want.r) << x << "," << y;
            ASSERT_EQ(got[1], want.g) << x << "," << y;
            ASSERT_EQ(got[2], want.b) << x << "," << y;
        }
    }
}

TEST_F(SimulatedTracker, AGreyBackdropKeepsItsShadesInThirtyTwoLevels) {
    ASSERT_EQ(eyecmd_printf("display_coords = 0 0 255 63"), 0);
    // A ramp 256 wide: the operator's screen shows it at 2.5 times, 640 x 160.
    TestBitmap bitmap(256, 64, 24);
    bitmap.paint([](int32_t x, int32_t) {
        const auto v = static_cast<uint8_t>(x);
        return Rgb{v, v, v};
    });
    ASSERT_EQ(bitmap_to_backdrop(bitmap.handle(), 0, 0, 0, 0, 0, 0, OCUTRAX_BACKDROP_GREY), 0);
    ASSERT_TRUE(ocutrax_test::eventually([&] { return sim->backdrop().has_value(); }));
    const auto image = sim->backdrop();
    ASSERT_EQ(image->width, 640);
    ASSERT_EQ(image->height, 160);
    EXPECT_EQ(image->levels, 32);
    // Dithered to 32 levels: each column's mean over the rows is close to the ramp's value.
    for (int x = 0; x < 640; x += 16) {
        long sum = 0;
        for (int y = 0; y < 160; ++y) {
            sum += image->pixel(x, y)[0];
            EXPECT_EQ(image->pixel(x, y)[0], image->pixel(x, y)[2]);
        }
        EXPECT_NEAR(static_cast<double>(sum) / 160, x * 256.0 / 640, 6.0) << x;
    }
}

}  // namespace
