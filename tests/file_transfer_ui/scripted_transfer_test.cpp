// receive_data_file against a tracker that sends what the simulated one never would: hostile
// names for its file, a size that promises more than it sends, blocks for the wrong offset.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "receive_fixture.h"
#include "scripted_tracker.h"

using namespace std::chrono_literals;
using namespace ocutrax_test;

namespace {

class ScriptedReceive : public ReceiveLink {
  protected:
    ScriptedReceive() { start_at_setup = false; }
    void SetUp() override {
        ReceiveLink::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(tracker.start()) << "cannot bind the tracker's address";
        connect();
    }
    void TearDown() override {
        close_ocutrax_system();
        tracker.stop();
        ReceiveLink::TearDown();
    }
    size_t count(const std::string& command) const {
        const auto all = tracker.commands();
        return static_cast<size_t>(std::count(all.begin(), all.end(), command));
    }

    ScriptedTracker tracker;
};

TEST_F(ScriptedReceive, TheTrackersNameNeverLeavesTheChosenDirectory) {
    const std::vector<uint8_t> file = pattern(900);
    fs::create_directory(in_dir("into"));
    const std::pair<std::string, std::string> saved_as[] = {
        {"../x", "x"},
        {"/etc/passwd", "passwd"},
        {"C:evil:y", "y"},
        {"..\\..\\z", "z"},
        {"D:\\TRACK\\TEST.TRK", "TEST.TRK"},
        {std::string(51, 'n'), std::string(51, 'n')},
    };
    for (const auto& [path, name] : saved_as) {
        tracker.serve(file, path);
        EXPECT_EQ(receive_data_file("TEST.TRK", in_dir("into").c_str(), 1), 900) << path;
        EXPECT_EQ(read_bytes(in_dir("into/" + name)), file) << path;
    }
    EXPECT_EQ(entries(in_dir("into")).size(), std::size(saved_as));
    EXPECT_EQ(entries(dir), std::vector<std::string>{"into"});  // nothing beside it
    EXPECT_TRUE(notice_texts().empty());

    // Names that would name the directory itself, the one above it, or do not fit their room.
    const std::string refused[] = {"..", "", "D:\\TRACK\\", "a/..", ".", std::string(52, 'n')};
    for (const std::string& path : refused) {
        pl::clear_notices();
        const size_t asked = tracker.block_requests().size();
        tracker.serve(file, path);
        EXPECT_EQ(receive_data_file("TEST.TRK", in_dir("into").c_str(), 1),
                  OCUTRAX_FILE_NAME_REFUSED)
            << path;
        ASSERT_EQ(notice_texts().size(), 1u) << path;
        EXPECT_EQ(notice_texts()[0].rfind("Cannot transfer ", 0), 0u);
        EXPECT_EQ(tracker.block_requests().size(), asked) << path;  // not a byte fetched
    }
    EXPECT_EQ(entries(in_dir("into")).size(), std::size(saved_as));
    EXPECT_EQ(entries(dir), std::vector<std::string>{"into"});
}

TEST_F(ScriptedReceive, AnEmptyBlockEndsTheCopyAfterSevenAttempts) {
    // The name block promises 2048 bytes, but the file ends at 1024: the tracker answers the
    // request there with an empty block, which is no answer to the library.
    tracker.serve(pattern(1024), "D:\\TRACK\\TEST.TRK", 2048);
    const std::string copy = in_dir("copy.trk");
    EXPECT_EQ(receive_data_file("TEST.TRK", copy.c_str(), 0), OCUTRAX_TRANSFER_TIMEOUT);
    EXPECT_EQ(tracker.block_requests(),
              (std::vector<uint32_t>{0, 512, 1024, 1024, 1024, 1024, 1024, 1024, 1024}));
    EXPECT_EQ(notice_texts(), std::vector<std::string>{"Error: transfer aborted "});
    EXPECT_TRUE(entries(dir).empty());
    EXPECT_TRUE(eventually([&] { return count("abort_file_transfer") == 1; }));
}

TEST_F(ScriptedReceive, ABlockForAnotherOffsetIsAskedForAgain) {
    const std::vector<uint8_t> file = pattern(1500);
    tracker.serve(file, "TEST.TRK");
    // The first answer at 512 is the block at 0 once more; then the right one.
    // The answers hold their own copy of the file and share the count of wrong answers left
    // (the tracker's thread answers with a copy of the answer, and may still answer a block
    // request after the test's last look, when the test's own copy is gone).
    auto wrong = std::make_shared<std::atomic<int>>(1);
    tracker.answer_blocks_with(
        [file, wrong](uint32_t offset) -> std::optional<std::vector<uint8_t>> {
            if (offset == 512 && wrong->fetch_sub(1) > 0) {
                return ScriptedTracker::block_of(file, 0);
            }
            return ScriptedTracker::block_of(file, offset);
        });
    EXPECT_EQ(receive_data_file("TEST.TRK", in_dir("copy").c_str(), 0), 1500);
    EXPECT_EQ(read_bytes(in_dir("copy")), file);
    EXPECT_EQ(tracker.block_requests(), (std::vector<uint32_t>{0, 512, 512, 1024}));

    // Always the wrong block: seven attempts, then -113.
    tracker.answer_blocks_with([file](uint32_t) -> std::optional<std::vector<uint8_t>> {
        return ScriptedTracker::block_of(file, 0);
    });
    EXPECT_EQ(receive_data_file("TEST.TRK", in_dir("again").c_str(), 0),
              OCUTRAX_TRANSFER_WRONG_BLOCK);
    EXPECT_EQ(notice_texts(), std::vector<std::string>{"Error: transfer aborted "});
    EXPECT_EQ(entries(dir), std::vector<std::string>{"copy"});
}

TEST_F(ScriptedReceive, WithoutItsNameBlockTheCopyCannotStart) {
    // Silence, then a data block where the name block belongs.
    tracker.start_with(std::nullopt);
    EXPECT_EQ(receive_data_file("TEST.TRK", in_dir("copy").c_str(), 0), OCUTRAX_TRANSFER_TIMEOUT);
    tracker.start_with(ScriptedTracker::block_of(pattern(10), 0));
    EXPECT_EQ(receive_data_file("TEST.TRK", in_dir("copy").c_str(), 0), OCUTRAX_TRANSFER_REFUSED);
    EXPECT_EQ(notice_texts(),
              (std::vector<std::string>{"Cannot transfer TEST.TRK", "Cannot transfer TEST.TRK"}));
    EXPECT_TRUE(eventually([&] { return count("abort_file_transfer") == 2; }));
    EXPECT_TRUE(entries(dir).empty());
    EXPECT_TRUE(pl::headless::shown_dialogs().empty());
    EXPECT_TRUE(tracker.block_requests().empty());
}

}  // namespace
