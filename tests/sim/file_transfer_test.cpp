// The data file: what the tracker writes into it and how a display computer copies it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using ocutrax_sim::Mode;

class FileTransfer : public SimTest {
  protected:
    // Asks for the block at offset and returns (length, data).
    std::pair<int, Bytes> block(std::uint32_t offset) {
        Bytes request = request_packet(60, 700 + offset, "");
        request[20] = static_cast<std::uint8_t>(offset >> 24);
        request[21] = static_cast<std::uint8_t>(offset >> 16);
        request[22] = static_cast<std::uint8_t>(offset >> 8);
        request[23] = static_cast<std::uint8_t>(offset);
        display.send(request);
        const auto d = display.expect(7);
        if (!d) {
            ADD_FAILURE() << "no block for offset " << offset;
            return {0, {}};
        }
        EXPECT_EQ(be32(d->bytes, 20), offset);
        const int length = static_cast<std::int16_t>(be16(d->bytes, 24));
        Bytes data(d->bytes.begin() + 28, d->bytes.end());
        return {length, data};
    }
};

TEST_F(FileTransfer, A1300ByteFileComesAsTwoFullBlocksAndAShortOne) {
    start_connected();
    Bytes file(1300);
    for (std::size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    sim->store_file("big.trk", file);
    EXPECT_EQ(ok("start_file_transfer big.trk").mode, 4);
    const auto name = display.expect(7);
    ASSERT_TRUE(name);
    EXPECT_EQ(static_cast<std::int16_t>(be16(name->bytes, 24)), 999);
    EXPECT_EQ(be32(name->bytes, 20), 1300u);
    EXPECT_EQ(text_at(name->bytes, 28, 200), "C:\\DATA\\big.trk");

    Bytes copy;
    for (const std::uint32_t offset : {0u, 512u, 1024u}) {
        const auto [length, data] = block(offset);
        EXPECT_EQ(length, offset < 1024 ? 512 : 276);
        ASSERT_EQ(data.size(), static_cast<std::size_t>(length));
        copy.insert(copy.end(), data.begin(), data.end());
    }
    EXPECT_EQ(copy, file);
    // A repeated request is served again; at the end an empty block, past it an error.
    EXPECT_EQ(block(512).first, 512);
    EXPECT_EQ(block(1300).first, 0);
    EXPECT_EQ(block(1301).first, -2);
    ok("abort_file_transfer");
    EXPECT_TRUE(sim->wait_for_mode(Mode::idle, 1000ms));
    EXPECT_EQ(block(0).first, -1);
}

TEST_F(FileTransfer, TheDataFileRecordsMessagesAndRecordingsAndIsCopiedOnceClosed) {
    start_connected();
    ok("open_data_file 'run1.trk'");
    display.send(message_packet(1, "TRIALID 1"));
    EXPECT_TRUE(display.time_request());  // the message has been taken in
    ok("start_recording break data =  1,1,0,0 ");
    ok("set_idle_mode");
    EXPECT_EQ(display.command("start_file_transfer run1.trk")->a, 3);  // still open
    ok("close_data_file");
    display.send(message_packet(2, "after the file"));
    EXPECT_TRUE(display.time_request());

    const auto contents = sim->file("run1.trk");
    ASSERT_TRUE(contents);
    const std::string text(contents->begin(), contents->end());
    EXPECT_EQ(
        text.rfind("** OCUTRAX DATA FILE\n** TRACKER OcutraxSim OCUTRAX 4.2.0 (simulated)\n", 0),
        0u)
        << text;
    EXPECT_NE(text.find("\nMSG\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\tTRIALID 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSTART\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\t1,1,0,0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nEND\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\n** CLOSED "), std::string::npos) << text;
    EXPECT_EQ(text.find("after the file"), std::string::npos) << text;

    // Without a name the last data file is sent.
    ok("start_file_transfer ");
    const auto name = display.expect(7);
    ASSERT_TRUE(name);
    EXPECT_EQ(be32(name->bytes, 20), contents->size());
    // The blocks up to the short one carry the file as it is. (How long it is depends on how
    // many samples the recording took before it stopped: on a slow machine more than a block.)
    Bytes copy;
    for (int blocks = 0; blocks < 100; ++blocks) {
        const auto [length, data] = block(static_cast<std::uint32_t>(copy.size()));
        ASSERT_EQ(length, static_cast<int>(data.size()));
        copy.insert(copy.end(), data.begin(), data.end());
        if (length < 512) {
            break;
        }
    }
    EXPECT_EQ(copy, *contents);
}

// The data directory: made when the first file opens, the file written into it as it is
// recorded (a reader sees the samples within the half second a line may wait in its buffer),
// and left whole (its END and CLOSED lines) by a tracker that stops without closing it.
TEST_F(FileTransfer, TheDataFileGoesIntoTheDataDirectoryAsItIsRecorded) {
    char pattern[] = "/tmp/ocutrax-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path top = pattern;
    ocutrax_sim::Options o = fast();
    o.data_dir = (top / "data").string();
    start_connected(o);
    EXPECT_FALSE(std::filesystem::exists(top / "data"));  // nothing opened yet
    ok("open_data_file '../run.trk'");
    EXPECT_TRUE(std::filesystem::exists(top / "data" / "run.trk"));
    EXPECT_FALSE(std::filesystem::exists(top / "run.trk"));
    EXPECT_EQ(sim->data_dir(), (top / "data").string());

    ok("sample_rate = 2000");
    ok("start_recording break data = 1,1,0,0");
    auto on_disk = [&] {
        std::ifstream in(top / "data" / "run.trk");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    std::this_thread::sleep_for(1200ms);
    const std::string growing = on_disk();
    EXPECT_GT(std::count(growing.begin(), growing.end(), '\n'), 500) << growing.size();
    EXPECT_NE(growing.find("\nSMP\t"), std::string::npos);

    sim->stop();  // as the program does on SIGINT, SIGTERM or quit
    const std::string whole = on_disk();
    EXPECT_NE(whole.find("\nEND\t"), std::string::npos);
    EXPECT_EQ(whole.rfind("\n** CLOSED "), whole.rfind('\n', whole.size() - 2))
        << whole.substr(whole.size() - 100);
    EXPECT_FALSE(sim->data_file().open);
    sim.reset();
    EXPECT_TRUE(std::filesystem::exists(top / "data" / "run.trk"));  // the user's, kept
    std::filesystem::remove_all(top);
}

TEST_F(FileTransfer, ADataDirectoryThatCannotBeUsedIsReported) {
    char pattern[] = "/tmp/ocutrax-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path top = pattern;
    std::ofstream(top / "plain").put('x');
    ocutrax_sim::Options o = fast();
    o.data_dir = (top / "plain").string();
    ocutrax_sim::Simulator refused(o);
    std::string error;
    EXPECT_FALSE(refused.start(&error));
    EXPECT_EQ(error, "the data directory " + o.data_dir + " is not a directory");

    o.data_dir = (top / "plain" / "below").string();
    start_connected(o);
    const auto r = display.command("open_data_file 'a.trk'");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->a, 3);
    EXPECT_EQ(r->text.rfind("cannot make the data directory " + o.data_dir, 0), 0u) << r->text;
    EXPECT_FALSE(sim->data_file().open);
    std::filesystem::remove_all(top);
}

// An in-process simulator given no directory keeps its files in one of its own, gone with it.
TEST_F(FileTransfer, WithoutADataDirectoryTheFilesGoToATemporaryOneRemovedAfterwards) {
    start_connected();
    ok("open_data_file 'temp.trk'");
    const std::filesystem::path dir = sim->data_dir();
    EXPECT_TRUE(std::filesystem::exists(dir / "temp.trk"));
    sim.reset();
    EXPECT_FALSE(std::filesystem::exists(dir));
}

// Any file in the data directory is served by its name, one there before the tracker started
// (an earlier run's, or one the operator put there) as well.
TEST_F(FileTransfer, AnyFileInTheDataDirectoryIsServedByName) {
    char pattern[] = "/tmp/ocutrax-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path top = pattern;
    Bytes earlier(700);
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        earlier[i] = static_cast<std::uint8_t>(i * 13);
    }
    std::ofstream(top / "earlier.trk", std::ios::binary)
        .write(reinterpret_cast<const char*>(earlier.data()),
               static_cast<std::streamsize>(earlier.size()));
    ocutrax_sim::Options o = fast();
    o.data_dir = top.string();
    start_connected(o);
    ok("start_file_transfer earlier.trk");
    const auto name = display.expect(7);
    ASSERT_TRUE(name);
    EXPECT_EQ(be32(name->bytes, 20), 700u);
    EXPECT_EQ(text_at(name->bytes, 28, 200), "C:\\DATA\\earlier.trk");
    const auto [first, head] = block(0);
    const auto [second, tail] = block(512);
    EXPECT_EQ(first, 512);
    EXPECT_EQ(second, 188);
    Bytes copy = head;
    copy.insert(copy.end(), tail.begin(), tail.end());
    EXPECT_EQ(copy, earlier);
    // A name that reaches outside the directory is not served.
    EXPECT_EQ(display.command("start_file_transfer ../earlier.trk")->a, 0);  // its last part
    EXPECT_EQ(display.command("start_file_transfer ..")->a, 2);
    sim.reset();
    std::filesystem::remove_all(top);
}

TEST_F(FileTransfer, StartIsRefusedWithoutSuchAFile) {
    start_connected();
    EXPECT_EQ(display.command("start_file_transfer ")->a, 3);
    const auto r = display.command("start_file_transfer nothing.trk");
    EXPECT_EQ(r->a, 3);
    EXPECT_EQ(r->text, "no data file named nothing.trk");
    EXPECT_FALSE(display.expect(7, -1, 100ms));
}

TEST_F(FileTransfer, TheFileFaultLosesOrDoublesFilePacketsOnly) {
    // Everything lost: the name block and the blocks, not the command's reply.
    ocutrax_sim::Options options = fast();
    options.file_fault = ocutrax_sim::FileFault::drop;
    options.file_fault_percent = 100;
    start_connected(options);
    sim->store_file("f.trk", Bytes(600, 7));
    ok("start_file_transfer f.trk");
    EXPECT_FALSE(display.expect(7, -1, 100ms));

    // Everything twice; then about half of them twice, the same ones for the same seed.
    sim->set_file_fault(ocutrax_sim::FileFault::duplicate, 100);
    ok("start_file_transfer f.trk");
    EXPECT_TRUE(display.expect(7));
    EXPECT_TRUE(display.expect(7));
    EXPECT_EQ(block(512).first, 88);
    const auto copy = display.expect(7);  // the answer's copy
    ASSERT_TRUE(copy);
    EXPECT_EQ(be32(copy->bytes, 20), 512u);
    const auto doubled = [&](std::uint32_t seed) {
        sim->set_file_fault(ocutrax_sim::FileFault::duplicate, 50, seed);
        std::vector<bool> twice;
        for (int i = 0; i < 40; ++i) {
            block(0);
            twice.push_back(display.expect(7, -1, 50ms).has_value());
        }
        return twice;
    };
    const std::vector<bool> first = doubled(5);
    const auto count = std::count(first.begin(), first.end(), true);
    EXPECT_GT(count, 8);
    EXPECT_LT(count, 32);
    EXPECT_EQ(doubled(5), first);
    sim->set_file_fault(ocutrax_sim::FileFault::none, 0);
    EXPECT_EQ(block(0).first, 512);
    EXPECT_FALSE(display.expect(7, -1, 50ms));
}

}  // namespace
}  // namespace sim_test
