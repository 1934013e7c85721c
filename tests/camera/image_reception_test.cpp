// Camera image reception: the line decoder over chunks, the state machine of one image with
// every abort, the palette block and its change flag, and the acknowledgements that pace the
// tracker.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "camera/image_reception.h"
#include "camera/line_decoder.h"
#include "image_packets.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"
#include "network_guard.h"
#include "ocutrax/ocutrax.h"
#include "udp_peer.h"

namespace ocutrax::camera {
namespace {

using camera_test::Bytes;
using camera_test::first_packet;
using camera_test::FirstFields;
using camera_test::later_packet;
using camera_test::Packet;

// ---- The decoder ------------------------------------------------------------------------------

class Chunks final : public LineDecoder::ChunkSource {
  public:
    explicit Chunks(std::vector<Bytes> chunks) : chunks_(chunks.begin(), chunks.end()) {}
    std::span<const uint8_t> take_chunk() override {
        if (chunks_.empty()) {
            return {};
        }
        in_use_ = chunks_.front();
        chunks_.pop_front();
        return in_use_;
    }

  private:
    std::deque<Bytes> chunks_;
    Bytes in_use_;
};

struct DecoderCase {
    const char* name;
    size_t line_length;
    std::vector<Bytes> chunks;
    std::vector<Bytes> lines;  // every line the stream completes, in order
};

TEST(LineDecoder, DecodesRawAndCodedLinesAcrossChunks) {
    const DecoderCase cases[] = {
        {"raw line", 4, {{0, 10, 20, 30, 40}}, {{10, 20, 30, 40}}},
        {"coded line with a run", 5, {{1, 7, 195, 9, 100}}, {{7, 9, 9, 9, 100}}},
        {"a run past the line's end is cut", 4, {{1, 198, 5}}, {{5, 5, 5, 5}}},
        {"the rest of a cut run is not the next line", 2, {{1, 195, 8, 0, 1, 2}}, {{8, 8}, {1, 2}}},
        {"values of 192 and above only in runs", 3, {{1, 193, 200, 193, 255, 7}}, {{200, 255, 7}}},
        {"a run of 0 writes nothing but takes its value", 2, {{1, 192, 99, 4, 5}}, {{4, 5}}},
        {"a run code split from its value", 3, {{1, 6, 194}, {7}}, {{6, 7, 7}}},
        {"a mode byte alone at a chunk's end", 2, {{1, 2, 3, 0}, {4, 5}}, {{2, 3}, {4, 5}}},
        {"a raw line over three chunks", 5, {{0, 1}, {2, 3}, {4, 5}}, {{1, 2, 3, 4, 5}}},
        {"a coded mode byte then its pixels in the next chunk", 2, {{9}, {196, 3}}, {{3, 3}}},
        {"a zero line length takes only mode bytes", 0, {{0, 1}}, {{}, {}}},
    };
    for (const DecoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Chunks source(c.chunks);
        LineDecoder decoder;
        decoder.reset(c.line_length);
        std::vector<Bytes> lines;
        while (decoder.decode_line(source)) {
            lines.emplace_back(decoder.line().begin(), decoder.line().end());
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(decoder.lines_done(), c.lines.size());
    }
}

TEST(LineDecoder, ALineWaitsForTheChunkThatCompletesIt) {
    LineDecoder decoder;
    decoder.reset(3);
    Chunks first({{1, 4, 194}});
    EXPECT_FALSE(decoder.decode_line(first));
    EXPECT_FALSE(decoder.decode_line(first));  // still dry: nothing changes
    Chunks second(std::vector<Bytes>{Bytes{5}});
    ASSERT_TRUE(decoder.decode_line(second));
    EXPECT_EQ(Bytes(decoder.line().begin(), decoder.line().end()), (Bytes{4, 5, 5}));
}

TEST(LineDecoder, NeverWritesPastItsLineWhateverTheStream) {
    // A line length beyond the buffer is held to it; 63-fold runs overrun every line.
    LineDecoder decoder;
    decoder.reset(100000);
    Bytes stream{1};
    for (int i = 0; i < 10; ++i) {
        stream.insert(stream.end(), {255, 9});
    }
    Chunks source({stream});
    ASSERT_TRUE(decoder.decode_line(source));
    EXPECT_EQ(decoder.line().size(), max_line_length);
}

// ---- The reception of one image -------------------------------------------------------------

class Reception : public ::testing::Test {
  protected:
    void SetUp() override {
        link::LinkState& s = link::link_state();
        s.link_open.store(1);
        s.dummy_mode.store(0);
        s.quiet_level.store(0);
        s.connection_state.store(0);  // acknowledgements are refused: no tracker to send to
        abort_image();
    }
    void TearDown() override { link::link_state().link_open.store(0); }

    static void deliver(const Packet& p) {
        OCUTRAX_LINK_GUARD();
        receive_image_packet(p);
    }
    // A request as the application makes it (without a tracker the send fails, the request
    // stands).
    static void request() { EXPECT_EQ(request_image(3, 4, 3), OCUTRAX_NOT_CONNECTED); }
    static int16_t line(Bytes& out) {
        out.assign(max_line_length, 0xEE);
        const int16_t n = get_line(out.data());
        if (n > 0) {
            out.resize(4);
        }
        return n;
    }
};

TEST_F(Reception, ThreeLinesArriveInPiecesThenTheImageEnds) {
    request();
    EXPECT_EQ(image_status(), 0);
    FirstFields f;
    f.lines = 3;
    deliver(first_packet(f, {0, 1, 2, 3, 4, 1}));
    EXPECT_EQ(image_status(), 1);
    int16_t width = 0;
    int16_t lines = 0;
    int16_t type = 0;
    image_data(&width, &lines, &type);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(type, 3);
    Bytes out;
    EXPECT_EQ(line(out), 1);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(line(out), 0);  // line 2 has only its mode byte
    deliver(later_packet(1, {196, 9, 0, 5, 6}));
    EXPECT_EQ(line(out), 2);
    EXPECT_EQ(out, (Bytes{9, 9, 9, 9}));
    EXPECT_EQ(line(out), 0);
    deliver(later_packet(2, {7, 8}));
    EXPECT_EQ(line(out), 3);
    EXPECT_EQ(out, (Bytes{5, 6, 7, 8}));
    EXPECT_EQ(image_status(), 0);
    EXPECT_EQ(line(out), -1);
    // The size and the palette outlive the image.
    EXPECT_EQ(image_data(&width, nullptr, nullptr), -1);
    EXPECT_EQ(width, 4);
    image_palette_block block{};
    EXPECT_GE(get_palette(block), 0);
}

TEST_F(Reception, AbortsAndIgnoredPackets) {
    Bytes out;
    // Nothing requested: every packet is ignored.
    deliver(first_packet(FirstFields{}, {0, 1, 2, 3, 4}));
    EXPECT_EQ(image_status(), 0);
    image_palette_block block{};
    EXPECT_EQ(get_palette(block), -1);

    struct Case {
        const char* name;
        std::vector<Packet> packets;
    };
    FirstFields two_lines;
    two_lines.lines = 2;
    FirstFields long_lines;
    long_lines.line_length = 253;
    FirstFields far;  // data from offset 287: 400 bytes would end at 687
    far.header_length = 255;
    FirstFields long_type_two;  // 64 x 4 = 256 decoded bytes
    long_type_two.type = 2;
    long_type_two.line_length = 64;
    const Packet first = first_packet(two_lines, {0, 1, 2});
    const Case cases[] = {
        {"a gap in the numbers", {first, later_packet(1, {3}), later_packet(3, {4})}},
        {"a number repeated", {first, later_packet(1, {3}), later_packet(1, {3})}},
        {"a second first packet", {first, first}},
        {"a packet of more than 500 data bytes", {first, later_packet(1, {3}, 501)}},
        {"data reaching past the datagram", {first_packet(far, Bytes(400))}},
        {"lines longer than 252 bytes", {first_packet(long_lines, {0})}},
        {"type 2 lines longer than 252 bytes", {first_packet(long_type_two, {0})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request();
        for (const Packet& p : c.packets) {
            deliver(p);
        }
        EXPECT_EQ(image_status(), 0);
        EXPECT_EQ(line(out), -1);
        EXPECT_EQ(get_palette(block), -1);
        EXPECT_EQ(image_data(nullptr, nullptr, nullptr), -1);
    }

    // Packets numbered 0, 1, 3 with the lines read on the way: the third aborts.
    request();
    deliver(first);
    EXPECT_EQ(line(out), 0);
    deliver(later_packet(1, {3, 4}));
    EXPECT_EQ(line(out), 1);
    deliver(later_packet(3, {0, 1, 2, 3, 4}));
    EXPECT_EQ(line(out), -1);
}

TEST_F(Reception, ExactlyFiveHundredBytesAndTwoHundredFiftyTwoAreTaken) {
    FirstFields f;
    f.type = 2;
    f.line_length = 63;  // 252 decoded bytes
    f.lines = 2;
    Bytes data{0};
    data.resize(1 + 252, 7);
    data.push_back(0);
    data.resize(500, 8);
    request();
    deliver(first_packet(f, data));
    Bytes out(max_line_length);
    EXPECT_EQ(get_line(out.data()), 1);
    EXPECT_EQ(out, Bytes(252, 7));
    EXPECT_EQ(get_line(out.data()), 0);
    deliver(later_packet(1, Bytes(6, 8)));
    EXPECT_EQ(get_line(out.data()), 2);
    EXPECT_EQ(out, Bytes(252, 8));
}

TEST_F(Reception, DataArrivingWhileAChunkWaitsIsDropped) {
    FirstFields f;
    f.lines = 2;
    request();
    deliver(first_packet(f, {0, 1, 2, 3, 4}));
    deliver(later_packet(1, {0, 5, 6, 7, 8}));  // the first chunk still waits: dropped
    Bytes out;
    EXPECT_EQ(line(out), 1);
    EXPECT_EQ(line(out), 0);
    deliver(later_packet(2, {0, 9, 9, 9, 9}));
    EXPECT_EQ(line(out), 2);
    EXPECT_EQ(out, (Bytes{9, 9, 9, 9}));
}

TEST_F(Reception, TheChangeFlagComparesEachPaletteWithTheOneBefore) {
    FirstFields f;
    f.palette.palette_id = 5;
    f.palette.flags = 0x0103;
    f.palette.extra_count = -2;
    f.palette.cr_threshold = 140;
    f.palette.colors[0] = 131;
    const Bytes one_line{0, 1, 2, 3, 4};
    request();
    deliver(first_packet(f, one_line));
    image_palette_block block{};
    // The block held before the first image was all zero.
    EXPECT_EQ(image_data(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(get_palette(block), 1);
    EXPECT_EQ(block.palette_id, 5);
    EXPECT_EQ(block.camera_index, 1);
    EXPECT_EQ(block.pupil_threshold, 80);
    EXPECT_EQ(block.palette_flags, 0x0103);  // in this computer's byte order
    EXPECT_EQ(block.extra_color_count, -2);
    EXPECT_EQ(block.cr_threshold, 140);
    EXPECT_EQ(block.grey_ramp[3], 252);
    EXPECT_EQ(block.colors.extra_colors[0][0], 131);
    Bytes out;
    EXPECT_EQ(line(out), 1);

    request();
    deliver(first_packet(f, one_line));
    EXPECT_EQ(image_data(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(get_palette(block), 0);
    // A request clears the palette at once; the next image with another id changes it.
    request();
    EXPECT_EQ(get_palette(block), -1);
    f.palette.palette_id = 6;
    deliver(first_packet(f, one_line));
    EXPECT_EQ(get_palette(block), 1);
}

TEST_F(Reception, RequestsAndTheirRefusals) {
    EXPECT_EQ(image_request_text(3, 192, 160), "send_camera_image 0x13 192 160");
    EXPECT_EQ(image_request_text(1, 190, 120), "send_camera_image 0x11 190 120");
    EXPECT_EQ(image_request_text(9, -32767, 0), "send_camera_image 0x19 -32767 0");
    EXPECT_EQ(request_image(10, 192, 160), -1);
    EXPECT_EQ(request_image(-1, 192, 160), -1);

    // Dummy and quiet mode: 0 and nothing changes, not even an image in progress.
    FirstFields f;
    f.lines = 2;
    request();
    deliver(first_packet(f, {0, 1, 2, 3, 4}));
    link::link_state().quiet_level.store(1);
    EXPECT_EQ(request_image(3, 4, 2), 0);
    link::link_state().quiet_level.store(0);
    link::link_state().dummy_mode.store(1);
    EXPECT_EQ(request_image(3, 4, 2), 0);
    link::link_state().dummy_mode.store(0);
    EXPECT_EQ(image_status(), 1);

    // A new request drops the lines of the image before at once.
    request();
    EXPECT_EQ(image_status(), 0);
    Bytes out;
    EXPECT_EQ(line(out), -1);

    // With the link system closed the status and data calls answer for a closed link.
    link::link_state().link_open.store(0);
    int16_t width = 77;
    EXPECT_EQ(image_status(), 0);
    EXPECT_EQ(image_data(&width, nullptr, nullptr), -1);
    EXPECT_EQ(width, 77);
}

// ---- The acknowledgements ---------------------------------------------------------------------

// The tracker is a bare UDP endpoint that counts the image acknowledgements it receives.
class Pacing : public ::testing::Test {
  protected:
    void SetUp() override {
        OCUTRAX_REQUIRE_PRIVATE_NETWORK();
        ASSERT_EQ(open_ocutrax_system(0, nullptr), OCUTRAX_OPEN_SUCCESS);
        ASSERT_TRUE(tracker.ok());
        const uint8_t ip[4] = {127, 0, 0, 2};
        link::LinkState& s = link::link_state();
        OCUTRAX_LINK_GUARD();
        s.tracker_address = link::make_node_address(ip, tracker.port());
        s.connection_state.store(1);
    }
    void TearDown() override { close_ocutrax_system(); }

    // The acknowledgements (requests of subtype 50 with the length field 1) that arrive.
    int acknowledgements() {
        int count = 0;
        while (auto d = tracker.receive(std::chrono::milliseconds(50))) {
            const Bytes& b = d->bytes;
            if (b.size() == 31 && b[0] == 1 && b[25] == 50 && b[26] == 0 && b[27] == 1) {
                ++count;
            }
        }
        return count;
    }
    static void deliver(const Packet& p) {
        OCUTRAX_LINK_GUARD();
        receive_image_packet(p);
    }

    ocutrax_test::UdpPeer tracker{"127.0.0.2", 0};
};

TEST_F(Pacing, EachChunkTheDecoderTakesIsAcknowledgedOnce) {
    FirstFields f;
    f.lines = 2;
    request_image(3, 4, 2);
    tracker.receive(std::chrono::milliseconds(200));  // the command
    deliver(first_packet(f, {0, 1, 2}));
    EXPECT_EQ(acknowledgements(), 0);  // received, not yet taken
    uint8_t out[max_line_length];
    EXPECT_EQ(get_line(out), 0);
    EXPECT_EQ(acknowledgements(), 1);
    deliver(later_packet(1, {3, 4, 0, 5, 6, 7, 8}));
    EXPECT_EQ(get_line(out), 1);
    EXPECT_EQ(get_line(out), 2);
    EXPECT_EQ(acknowledgements(), 1);

    // A broadcast listener never acknowledges: the tracker is not its to pace.
    link::link_state().broadcast_mode.store(1);
    request_image(3, 4, 2);
    deliver(first_packet(f, {0, 1, 2, 3, 4, 0, 5, 6, 7, 8}));
    EXPECT_EQ(get_line(out), 1);
    EXPECT_EQ(acknowledgements(), 0);
}

}  // namespace
}  // namespace ocutrax::camera
