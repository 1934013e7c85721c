// receive_data_file against the simulated tracker: copies byte for byte, files that end on a
// full block, the local name from the caller, a directory or the save-as dialog, the progress
// dialog, Escape and Cancel, files that cannot be written, names that do not fit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "file_transfer_ui/progress.h"
#include "platform/constants.h"
#include "platform/messages.h"
#include "receive_fixture.h"

using namespace std::chrono_literals;
using namespace ocutrax_test;
using pl::headless::DialogAnswer;

namespace {

class Receive : public ReceiveLink {
  protected:
    // The commands the tracker executed, in order.
    std::vector<std::string> commands() const {
        std::vector<std::string> texts;
        for (const auto& c : sim->commands()) {
            texts.push_back(c.text);
        }
        return texts;
    }
    bool commanded(const std::string& text) const {
        const auto texts = commands();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

TEST_F(Receive, A1300ByteFileIsCopiedByteForByteWithItsProgressShown) {
    const std::vector<uint8_t> file = pattern(1300);
    sim->store_file("TEST.TRK", file);
    const std::string copy = in_dir("copy.trk");

    EXPECT_EQ(receive_data_file("TEST.TRK", copy.c_str(), 0), 1300);
    EXPECT_EQ(read_bytes(copy), file);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"copy.trk"});
    EXPECT_TRUE(notice_texts().empty());
    EXPECT_EQ(block_requests(), (std::vector<uint32_t>{0, 512, 1024}));

    const auto shown = dialogs_of(pl::DialogKind::progress);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "File Transfer");
    EXPECT_EQ(shown[0].messages.front(), "Transferring TEST.TRK to copy.trk (1300 bytes)");
    EXPECT_EQ(shown[0].range, 1300);
    EXPECT_EQ(shown[0].positions, (std::vector<int32_t>{0, 512, 1024, 1300}));
    EXPECT_FALSE(shown[0].open);
    EXPECT_TRUE(dialogs_of(pl::DialogKind::save).empty());  // the caller named the file
}

TEST_F(Receive, FilesThatEndOnAFullBlockAreWholeWithItsLastBlock) {
    // The name block gave the size, so the copy ends with the last full block and never asks
    // for the empty one past it (which could not be told from no answer).
    for (const size_t size : {size_t{1024}, size_t{0}, size_t{4096}}) {
        const std::vector<uint8_t> file = pattern(size, static_cast<unsigned>(size));
        sim->store_file("EVEN.TRK", file);
        sim->clear_received();
        const std::string copy = in_dir("even" + std::to_string(size));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(receive_data_file("EVEN.TRK", copy.c_str(), 0), static_cast<int32_t>(size));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << size;
        EXPECT_EQ(read_bytes(copy), file) << size;
        for (const uint32_t offset : block_requests()) {
            EXPECT_LT(offset, std::max<size_t>(size, 1)) << size;
        }
    }
    EXPECT_TRUE(notice_texts().empty());
}

TEST_F(Receive, ADirectoryTakesTheTrackersNameForTheFile) {
    const std::vector<uint8_t> file = pattern(700);
    sim->store_file("TEST.TRK", file);  // its path on the tracker: C:\DATA\TEST.TRK
    fs::create_directory(in_dir("a"));
    fs::create_directory(in_dir("b"));
    // With and without the directory's final separator, and with backslashes; no tracker name
    // copies its last data file.
    EXPECT_EQ(receive_data_file(nullptr, (dir + "/a/").c_str(), 1), 700);
    EXPECT_EQ(receive_data_file("", (dir + "/b").c_str(), 1), 700);
    EXPECT_EQ(receive_data_file("TEST.TRK", (dir + "\\b\\").c_str(), 1), 700);
    EXPECT_EQ(read_bytes(in_dir("a/TEST.TRK")), file);
    EXPECT_EQ(read_bytes(in_dir("b/TEST.TRK")), file);
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(dialogs_of(pl::DialogKind::save).empty());
    const auto shown = dialogs_of(pl::DialogKind::progress);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].messages.front(), "Transferring  to TEST.TRK (700 bytes)");
}

TEST_F(Receive, WithoutALocalNameTheOperatorChoosesInTheSaveDialog) {
    sim->store_file("TEST.TRK", pattern(600));
    sim->store_file("OTHER.TRK", pattern(300));
    fs::create_directory(in_dir("here"));
    const fs::path before = fs::current_path();
    fs::current_path(in_dir("here"));

    // First the proposal as it stands, in the current directory; then a name typed without an
    // extension; then Cancel. (Each copy's progress dialog takes an answer too.)
    const DialogAnswer progress{};
    pl::headless::script_dialogs(
        {DialogAnswer{}, progress, DialogAnswer{"mine"}, progress, DialogAnswer{"", 2}});
    EXPECT_EQ(receive_data_file("TEST.TRK", nullptr, 0), 600);
    EXPECT_EQ(receive_data_file("OTHER.TRK", "", 0), 300);
    sim->clear_received();
    EXPECT_EQ(receive_data_file("TEST.TRK", nullptr, 0), 0);
    fs::current_path(before);

    const auto asked = dialogs_of(pl::DialogKind::save);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].title, "Transfer file as...");
    EXPECT_EQ(asked[0].first_text, "TEST.TRK");
    EXPECT_EQ(asked[0].directory, in_dir("here"));
    EXPECT_EQ(asked[1].first_text, "OTHER.TRK");
    EXPECT_EQ(asked[1].directory, in_dir("here"));  // the directory chosen last
    EXPECT_EQ(read_bytes(in_dir("here/TEST.TRK")), pattern(600));
    EXPECT_EQ(read_bytes(in_dir("here/mine.TRK")), pattern(300));
    EXPECT_EQ(entries(in_dir("here")), (std::vector<std::string>{"TEST.TRK", "mine.TRK"}));
    // Cancelling the dialog ends the transfer, quietly.
    EXPECT_TRUE(notice_texts().empty());
    EXPECT_TRUE(eventually([&] { return commanded("abort_file_transfer"); }));
    EXPECT_TRUE(block_requests().empty());
}

// Escape typed at the experiment window once the first block is in.
pl::WindowId escape_window = pl::no_window;
void press_escape_after_a_block(uint32_t received, int32_t /*size*/) {
    if (received >= 512) {
        pl::post_message(escape_window, pl::msg::key_down, pl::vk::escape, 0);
    }
}

TEST_F(Receive, EscapeAbortsAndCancelCancelsLeavingTheFileThatWasThere) {
    sim->store_file("BIG.TRK", pattern(20000));
    const std::string copy = in_dir("copy.trk");
    write_bytes(copy, "the copy made before");

    escape_window = window;
    ocutrax_set_transfer_progress_hook(press_escape_after_a_block);
    EXPECT_EQ(receive_data_file("BIG.TRK", copy.c_str(), 0), OCUTRAX_TRANSFER_REFUSED);
    ocutrax_set_transfer_progress_hook(nullptr);

    pl::headless::script_dialogs({DialogAnswer{.cancel_at = 2048}});
    EXPECT_EQ(receive_data_file("BIG.TRK", copy.c_str(), 0), OCUTRAX_TRANSFER_CANCELLED);

    EXPECT_EQ(notice_texts(),
              (std::vector<std::string>{"Error: transfer aborted ", "File transfer cancelled "}));
    const std::vector<uint8_t> kept = read_bytes(copy);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "the copy made before");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"copy.trk"});
    for (const auto& d : dialogs_of(pl::DialogKind::progress)) {
        EXPECT_FALSE(d.open);
        EXPECT_LT(d.positions.back(), 20000);
    }
    EXPECT_TRUE(eventually([&] { return commanded("abort_file_transfer"); }));

    // A whole copy then takes the name.
    EXPECT_EQ(receive_data_file("BIG.TRK", copy.c_str(), 0), 20000);
    EXPECT_EQ(read_bytes(copy), pattern(20000));
}

TEST_F(Receive, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
    sim->store_file("TEST.TRK", pattern(3000));
    write_bytes(in_dir("regular"), "a file, not a directory");
    // Places no process can create a file in, root's included.
    const std::string unwritable[] = {in_dir("regular/copy.trk"), "/proc/copy.trk",
                                      in_dir("missing/copy.trk"), dir};
    for (const std::string& path : unwritable) {
        pl::clear_notices();
        sim->clear_received();
        EXPECT_EQ(receive_data_file("TEST.TRK", path.c_str(), 0), OCUTRAX_FILE_WRITE_ERROR) << path;
        const auto notices = notice_texts();
        ASSERT_EQ(notices.size(), 1u) << path;
        EXPECT_EQ(notices[0].rfind("Error writing file " + path, 0), 0u) << notices[0];
        EXPECT_TRUE(block_requests().empty()) << path;
    }
    EXPECT_TRUE(eventually([&] { return commanded("abort_file_transfer"); }));

    // A write that fails part of the way: the file may grow no larger than 1000 bytes.
    signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    pl::clear_notices();
    const int32_t r = receive_data_file("TEST.TRK", in_dir("copy.trk").c_str(), 0);
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(r, OCUTRAX_FILE_WRITE_ERROR);
    EXPECT_EQ(notice_texts(), std::vector<std::string>{"Error writing file "});
    EXPECT_EQ(entries(dir), std::vector<std::string>{"regular"});
    EXPECT_FALSE(dialogs_of(pl::DialogKind::progress).back().open);
}

TEST_F(Receive, NamesThatDoNotFitAreRefusedBeforeAnythingIsAsked) {
    sim->store_file("TEST.TRK", pattern(100));
    sim->clear_received();
    const std::string long_file = in_dir(std::string(60, 'f'));  // its file's name: 60
    const std::string folders = dir + "/" + std::string(40, 'd') + "/" + std::string(40, 'e');
    std::string long_path = folders + "/";
    long_path += std::string(136 - long_path.size(), 'p');  // 136 in all
    EXPECT_EQ(receive_data_file("TEST.TRK", long_file.c_str(), 0), OCUTRAX_FILE_NAME_REFUSED);
    EXPECT_EQ(receive_data_file("TEST.TRK", long_path.c_str(), 0), OCUTRAX_FILE_NAME_REFUSED);
    EXPECT_EQ(receive_data_file(std::string(121, 'T').c_str(), in_dir("x").c_str(), 0),
              OCUTRAX_TEXT_TOO_LONG);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(commands().empty());  // the tracker was not even taken offline
    EXPECT_EQ(notice_texts().size(), 3u);
    EXPECT_EQ(notice_texts()[0], "Cannot transfer " + long_file);
    EXPECT_EQ(entries(dir), std::vector<std::string>{});

    // The longest that fit: 135 characters, a file name of 59.
    fs::create_directories(folders);
    const std::string longest = long_path.substr(0, 135);
    EXPECT_EQ(receive_data_file("TEST.TRK", longest.c_str(), 0), 100);
    const std::string widest = in_dir(std::string(59, 'f'));
    EXPECT_EQ(receive_data_file("TEST.TRK", widest.c_str(), 0), 100);
    EXPECT_EQ(read_bytes(widest), pattern(100));
}

TEST_F(Receive, TheBarCountsInUnitsOfAtMost32000) {
    EXPECT_EQ(ocutrax::file_transfer_ui::progress_shift_for(32000), 0);
    EXPECT_EQ(ocutrax::file_transfer_ui::progress_shift_for(32001), 1);
    EXPECT_EQ(ocutrax::file_transfer_ui::progress_shift_for(64001), 1);
    EXPECT_EQ(ocutrax::file_transfer_ui::progress_shift_for(64002), 2);
    EXPECT_EQ(ocutrax::file_transfer_ui::progress_shift_for(INT32_MAX), 17);
    EXPECT_EQ(ocutrax::file_transfer_ui::progress_text(std::string(200, 'n'), "x", 5).size(), 151u);

    sim->store_file("TEST.TRK", pattern(32001));
    EXPECT_EQ(receive_data_file("TEST.TRK", in_dir("copy").c_str(), 0), 32001);
    const auto shown = dialogs_of(pl::DialogKind::progress);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].range, 16000);
    EXPECT_EQ(shown[0].positions.back(), 16000);
    EXPECT_EQ(shown[0].positions[1], 256);
}

TEST_F(Receive, NothingHappensWithoutAConnectionOrInTheBreakState) {
    ocutrax::input::set_break_flag(1);
    EXPECT_EQ(receive_data_file("TEST.TRK", in_dir("x").c_str(), 0), -1);
    ocutrax::input::set_break_flag(0);
    ocutrax_close(1);
    EXPECT_EQ(receive_data_file("TEST.TRK", in_dir("x").c_str(), 0), -1);
    EXPECT_TRUE(notice_texts().empty());
    EXPECT_TRUE(pl::headless::shown_dialogs().empty());
}

// Copies over a lossy link: each lost block is asked for again after a second, a doubled one is
// taken once, and the copy comes out whole. Only file packets suffer, with a fixed seed.
struct Fault {
    ocutrax_sim::FileFault kind;
    unsigned percent;
};

class ReceiveUnderFaults : public Receive, public ::testing::WithParamInterface<Fault> {};

TEST_P(ReceiveUnderFaults, CopiesAreByteForByte) {
    const std::vector<uint8_t> file = pattern(12000);  // 24 blocks
    sim->store_file("BIG.TRK", file);
    sim->set_file_fault(GetParam().kind, GetParam().percent, 7);
    const std::string copy = in_dir("copy.trk");
    int32_t r = 0;
    // A name block lost means the copy could not start; the experimenter tries again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        pl::clear_notices();
        r = receive_data_file("BIG.TRK", copy.c_str(), 0);
        if (r != OCUTRAX_TRANSFER_TIMEOUT ||
            notice_texts() != std::vector<std::string>{"Cannot transfer BIG.TRK"}) {
            break;
        }
    }
    EXPECT_EQ(r, 12000);
    EXPECT_EQ(read_bytes(copy), file);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"copy.trk"});
}

INSTANTIATE_TEST_SUITE_P(LossAndDuplication, ReceiveUnderFaults,
                         ::testing::Values(Fault{ocutrax_sim::FileFault::drop, 1},
                                           Fault{ocutrax_sim::FileFault::drop, 5},
                                           Fault{ocutrax_sim::FileFault::drop, 20},
                                           Fault{ocutrax_sim::FileFault::duplicate, 20}),
                         [](const auto& fault) {
                             return std::string(fault.param.kind == ocutrax_sim::FileFault::drop
                                                    ? "Loss"
                                                    : "Duplication") +
                                    std::to_string(fault.param.percent) + "Percent";
                         });

}  // namespace
