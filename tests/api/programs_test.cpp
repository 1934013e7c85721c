// Whole programs linked against the shared library, run as processes of their own against the
// simulated tracker in this process: one that defines functions under names the library exports,
// one that returns from main with the link open and data arriving, and the gaze-contingent
// example.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "child_program.h"
#include "image_reader.h"
#include "simulator_link.h"

using namespace std::chrono_literals;

namespace {

// Only the simulated tracker here: the programs open their own link systems.
class Programs : public ::testing::Test {
  protected:
    void SetUp() override {
        OCUTRAX_REQUIRE_PRIVATE_NETWORK();
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << "cannot start the simulated tracker: " << error;
    }
    void TearDown() override { sim.stop(); }
    std::vector<std::string> command_texts() const {
        std::vector<std::string> out;
        for (const auto& c : sim.commands()) {
            out.push_back(c.text);
        }
        return out;
    }
    ocutrax_sim::Simulator sim;
};

TEST_F(Programs, TheProgramsOwnFunctionsDoNotReplaceTheLibrarys) {
    const ocutrax_test::ProgramEnd end =
        ocutrax_test::run_program(OCUTRAX_OWN_NAMES_PROGRAM, {}, 30s);
    EXPECT_TRUE(end.exited) << end.output;
    EXPECT_EQ(end.status, 0) << end.output;
    // close_ocutrax_connection took the tracker offline through the library's own switch, then
    // had it close its data file.
    const std::vector<std::string> texts = command_texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "set_idle_mode");
    EXPECT_EQ(texts.back(), "close_data_file");
    EXPECT_TRUE(ocutrax_test::eventually([&] { return !sim.connected(); }));
}

TEST_F(Programs, LeavingWithTheLinkOpenEndsTheProcessCleanly) {
    const ocutrax_test::ProgramEnd end =
        ocutrax_test::run_program(OCUTRAX_EXIT_WITH_LINK_OPEN_PROGRAM, {}, 20s);
    EXPECT_FALSE(end.timed_out) << end.output;
    EXPECT_EQ(end.signal, 0) << end.output;
    EXPECT_TRUE(end.exited) << end.output;
    EXPECT_EQ(end.status, 0) << end.output;
    EXPECT_NE(end.output.find("leaving with the link open"), std::string::npos) << end.output;
}

// How much a box of the picture changes from pixel to pixel across: the sum of the differences
// between neighbours, which blurring makes small.
long detail(const ocutrax_test::ImageFile& image, int cx, int cy, int half) {
    long sum = 0;
    for (int y = std::max(0, cy - half); y < std::min(image.height, cy + half); ++y) {
        for (int x = std::max(1, cx - half); x < std::min(image.width, cx + half); ++x) {
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(image.pixel(x, y)[c] - image.pixel(x - 1, y)[c]);
            }
        }
    }
    return sum;
}

TEST_F(Programs, TheGazeContingentExampleShowsTheSharpPictureWhereTheSimulatedEyeLooks) {
    const std::string picture =
        ::testing::TempDir() + "gaze_window_" + std::to_string(getpid()) + ".png";
    const ocutrax_test::ProgramEnd end =
        ocutrax_test::run_program(OCUTRAX_GAZE_CONTINGENT_PROGRAM, {"1", picture}, 30s);
    ASSERT_TRUE(end.exited) << end.output;
    ASSERT_EQ(end.status, 0) << end.output;
    int redraws = 0;
    int x = 0;
    int y = 0;
    const size_t at = end.output.find("gaze window: ");
    ASSERT_NE(at, std::string::npos) << end.output;
    ASSERT_EQ(std::sscanf(end.output.c_str() + at, "gaze window: %d redraws", &redraws), 1);
    const size_t last = end.output.find("window last at (");
    ASSERT_NE(last, std::string::npos) << end.output;
    ASSERT_EQ(std::sscanf(end.output.c_str() + last, "window last at (%d, %d)", &x, &y), 2);
    EXPECT_GT(redraws, 20) << end.output;  // one a frame for a second
    const std::optional<ocutrax_test::ImageFile> image = ocutrax_test::read_image(picture);
    std::remove(picture.c_str());
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 1024);
    ASSERT_EQ(image->height, 768);
    ASSERT_TRUE(x >= 0 && x < 1024 && y >= 0 && y < 768)
        << "the gaze left the screen: " << x << ", " << y;
    // Around the window's centre the picture is sharp; at the corner farthest from it, blurred.
    const int far_x = x < 512 ? 1024 - 60 : 60;
    const int far_y = y < 384 ? 768 - 60 : 60;
    EXPECT_GT(detail(*image, x, y, 40), 2 * detail(*image, far_x, far_y, 40));
}

}  // namespace
