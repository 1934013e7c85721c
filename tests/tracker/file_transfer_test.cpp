// The data file transfer protocol against the simulated tracker: the name block, blocks asked for
// by offset, the short last block, the empty block that cannot be told from silence, the
// tracker's own codes, and the end of a transfer by the connection calls.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "tracker/file_transfer.h"
#include "tracker_fixture.h"

using namespace std::chrono_literals;
using ocutrax_test::eventually;
namespace tr = ocutrax::tracker;

namespace {

std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 256) & 0xFF);
    }
    return bytes;
}

// A request's text, as far as its NUL.
std::string text_of(const std::vector<uint8_t>& request) {
    return std::string(
        reinterpret_cast<const char*>(request.data() + 28),
        strnlen(reinterpret_cast<const char*>(request.data() + 28), request.size() - 28));
}

class TransferProtocol : public ocutrax_test::TrackerLink {
  protected:
    void SetUp() override {
        TrackerLink::SetUp();
        if (!HasFatalFailure()) {
            connect();
        }
    }
    bool commanded(const std::string& text) const {
        const auto texts = command_texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::array<uint8_t, tr::file_block_buffer_size> block{};
};

TEST_F(TransferProtocol, A1300ByteFileComesAs512And512And276) {
    const std::vector<uint8_t> file = pattern(1300);
    sim->store_file("TEST.TRK", file);
    const tr::TransferStart start = tr::start_transfer_and_wait("TEST.TRK", false);
    ASSERT_TRUE(start.announced);
    EXPECT_EQ(start.result, 1300);
    EXPECT_EQ(start.name, "TEST.TRK");  // the tracker's path is C:\DATA\TEST.TRK

    std::vector<uint8_t> copy;
    for (const int expected : {512, 512, 276}) {
        const uint32_t offset = static_cast<uint32_t>(copy.size());
        ASSERT_EQ(tr::fetch_file_block(offset, block), expected) << "at " << offset;
        copy.insert(copy.end(), block.begin(), block.begin() + expected);
    }
    EXPECT_EQ(copy, file);
    const auto asked = requests(60);
    ASSERT_EQ(asked.size(), 3u);
    const uint32_t offsets[] = {0, 512, 1024};
    for (size_t i = 0; i < 3; ++i) {
        const auto& b = asked[i].bytes;
        EXPECT_EQ(uint32_t(b[20] << 24 | b[21] << 16 | b[22] << 8 | b[23]), offsets[i]);
    }
    // The short last block ended it, and the transfer stays active until it is ended.
    EXPECT_EQ(ocutrax_end_file_transfer(), 0);
    ASSERT_TRUE(eventually([&] { return commanded("abort_file_transfer"); }));
}

TEST_F(TransferProtocol, AnEmptyBlockCannotBeToldFromNoAnswer) {
    // A file of a multiple of 512 bytes: the tracker answers the request past its last block
    // with an empty block, which the library cannot tell from silence.
    sim->store_file("EVEN.TRK", pattern(1024));
    ASSERT_TRUE(tr::start_transfer_and_wait("EVEN.TRK", false).announced);
    ASSERT_EQ(tr::fetch_file_block(0, block), 512);
    ASSERT_EQ(tr::fetch_file_block(512, block), 512);

    ASSERT_EQ(ocutrax_request_file_block(1024), 0);
    ASSERT_TRUE(sim->wait_for_packet(1, 60, 1000ms));
    std::this_thread::sleep_for(100ms);  // the empty block has long arrived
    uint32_t offset = 7;
    EXPECT_EQ(ocutrax_get_file_block(block.data(), &offset), OCUTRAX_NO_RESULT);
    EXPECT_EQ(offset, 1024u);  // its offset was taken all the same
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(tr::fetch_file_block(1024, block), OCUTRAX_TRANSFER_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1000ms);
}

TEST_F(TransferProtocol, StartCommandAndItsNameLimit) {
    const std::string longest(120, 'n');
    EXPECT_EQ(ocutrax_request_file_read((longest + "n").c_str()), OCUTRAX_TEXT_TOO_LONG);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(requests(22).empty());  // nothing was sent

    sim->store_file("LAST.TRK", pattern(10));
    EXPECT_EQ(ocutrax_request_file_read(nullptr), 0);
    ASSERT_TRUE(eventually([&] { return requests(22).size() == 1; }));
    const auto sent = requests(22);
    const auto& b = sent[0].bytes;
    EXPECT_EQ(text_of(b), "start_file_transfer ");  // with its trailing space
    char name[OCUTRAX_NAME_BLOCK_SIZE] = {};
    uint32_t size = 0;
    ASSERT_TRUE(eventually([&] { return ocutrax_get_file_block(name, &size) != 1000; }));
    EXPECT_STREQ(name, "C:\\DATA\\LAST.TRK");  // the tracker's last data file
    EXPECT_EQ(size, 10u);

    // A second start ends the first.
    EXPECT_EQ(ocutrax_request_file_read(longest.c_str()), 0);
    EXPECT_TRUE(eventually([&] { return commanded("abort_file_transfer"); }));
}

TEST_F(TransferProtocol, TakingWithoutABufferLeavesTheBlock) {
    sim->store_file("A.TRK", pattern(100));
    ASSERT_EQ(ocutrax_request_file_read("A.TRK"), 0);
    uint32_t size = 0;
    ASSERT_TRUE(eventually([&] { return ocutrax_get_file_block(nullptr, &size) == -3; }));
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(ocutrax_get_file_block(nullptr, nullptr), OCUTRAX_TEXT_TOO_LONG);
    char name[OCUTRAX_NAME_BLOCK_SIZE];
    EXPECT_EQ(ocutrax_get_file_block(name, nullptr), OCUTRAX_NAME_BLOCK);
    EXPECT_EQ(ocutrax_get_file_block(name, nullptr), OCUTRAX_NO_RESULT);  // taken once
}

TEST_F(TransferProtocol, TheTrackersCodeEndsTheTransferAndStaysUntilTheNextRequest) {
    sim->store_file("A.TRK", pattern(100));
    ASSERT_TRUE(tr::start_transfer_and_wait("A.TRK", false).announced);
    // Past the end of the file the tracker ends the transfer with its code -2.
    EXPECT_EQ(tr::fetch_file_block(5000, block), -2);
    EXPECT_EQ(ocutrax_get_file_block(block.data(), nullptr), -2);
    EXPECT_EQ(ocutrax_get_file_block(block.data(), nullptr), -2);
    // The transfer is over on this side: nothing to end, no abort sent.
    sim->clear_received();
    EXPECT_EQ(ocutrax_end_file_transfer(), 0);
    EXPECT_EQ(ocutrax_request_file_block(0), 0);
    ASSERT_TRUE(sim->wait_for_packet(1, 60, 1000ms));
    // The tracker's block for a transfer that is not active is not taken.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ocutrax_get_file_block(block.data(), nullptr), OCUTRAX_NO_RESULT);
    EXPECT_EQ(requests(22).size(), 0u);
}

TEST_F(TransferProtocol, EndingWithoutATransferSendsNothing) {
    sim->clear_received();
    EXPECT_EQ(ocutrax_end_file_transfer(), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(sim->received().empty());
}

TEST_F(TransferProtocol, ClosingTheConnectionEndsATransferInProgress) {
    sim->store_file("A.TRK", pattern(2000));
    ASSERT_TRUE(tr::start_transfer_and_wait("A.TRK", false).announced);
    ASSERT_EQ(tr::fetch_file_block(0, block), 512);
    ocutrax_close(1);
    ASSERT_TRUE(sim->wait_for_packet(99, 16, 1000ms));
    // Sent before the disconnect, while the tracker still listened.
    bool abort_seen = false;
    bool disconnect_after_abort = false;
    for (const auto& r : sim->received()) {
        if (r.bytes[0] == 1 && r.bytes[25] == 22 && text_of(r.bytes) == "abort_file_transfer") {
            abort_seen = true;
        }
        if (r.bytes[0] == 99 && r.bytes[20] == 16) {
            disconnect_after_abort = abort_seen;
        }
    }
    EXPECT_TRUE(disconnect_after_abort);
    EXPECT_EQ(ocutrax_get_file_block(block.data(), nullptr), OCUTRAX_NO_RESULT);
}

TEST_F(TransferProtocol, NoTransferInQuietMode) {
    ocutrax_quiet_mode(1);
    EXPECT_EQ(ocutrax_request_file_read("A.TRK"), OCUTRAX_NOT_CONNECTED);
    ocutrax_quiet_mode(0);
    EXPECT_TRUE(requests(22).empty());
}

TEST(TransferNames, TheBaseNameFollowsTheLastSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"D:\\DATA\\TEST.TRK", "TEST.TRK"},
        {"E:TEST.TRK", "TEST.TRK"},
        {"/data/run/TEST.TRK", "TEST.TRK"},
        {"../x", "x"},
        {"..\\..\\x", "x"},
        {"C:a:b", "b"},
        {"TEST.TRK", "TEST.TRK"},
        {"D:\\DATA\\", ""},
        {"", ""},
    };
    for (const auto& [path, base] : cases) {
        EXPECT_EQ(tr::base_name_of(path), base) << path;
    }
}

TEST(TransferClosedLink, ClosedLinkAndDummyMode) {
    uint8_t buffer[OCUTRAX_NAME_BLOCK_SIZE];
    EXPECT_EQ(ocutrax_get_file_block(buffer, nullptr), OCUTRAX_NO_RESULT);
    EXPECT_EQ(ocutrax_end_file_transfer(), 0);
    ASSERT_EQ(ocutrax_dummy_open(), 0);
    EXPECT_EQ(ocutrax_request_file_read("A.TRK"), 0);
    EXPECT_EQ(ocutrax_request_file_block(0), 0);
    EXPECT_EQ(ocutrax_get_file_block(buffer, nullptr), OCUTRAX_NO_RESULT);
    EXPECT_EQ(ocutrax_end_file_transfer(), 0);
    ocutrax_close(0);
}

}  // namespace
