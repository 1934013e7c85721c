#include "camera/image_reception.h"

#include <array>
#include <atomic>
#include <cstring>

#include "camera/line_decoder.h"
#include "entry/never_destroyed.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/owners.h"
#include "link/packets.h"
#include "link/wire.h"
#include "tracker/commands.h"
#include "tracker/requests.h"
#include "tracker/setup_control.h"

namespace ocutrax::camera {

namespace {

// Offsets of the camera image packet.
constexpr size_t off_packet_number = 20;
constexpr size_t off_data_length = 22;
constexpr size_t off_later_data = 24;
// The first packet of an image (packet number 0) goes on with the image's description.
constexpr size_t off_image_type = 24;
constexpr size_t off_header_length = 25;
constexpr size_t off_line_length = 26;
constexpr size_t off_width = 28;
constexpr size_t off_lines = 30;
constexpr size_t off_header_block = 32;

// Offsets within the palette block.
constexpr size_t block_palette_flags = 4;
constexpr size_t block_unused_word = 6;
constexpr size_t block_extra_color_count = 22;
constexpr size_t block_colors = 24;
constexpr size_t palette_block_size = sizeof(image_palette_block);

// Image type 2 sends lines four times as long as its line length field says.
constexpr int16_t long_line_type = 2;
constexpr uint32_t long_line_factor = 4;
constexpr int16_t highest_image_type = 9;

struct ImageState {
    // Read without the lock by the status call; written under it.
    std::atomic<bool> receiving{false};
    bool requested = false;
    bool palette_valid = false;
    int16_t type = 0;
    uint32_t line_length = 0;
    int16_t width = 0;
    int16_t lines = 0;
    image_palette_block block{};
    uint8_t previous_palette_id = 0;
    uint16_t last_packet_number = 0;
    std::array<std::array<uint8_t, max_chunk_length>, 2> chunks{};
    size_t pending_chunk_length = 0;  // of the chunk waiting for the decoder; 0: none waits
    size_t fill_index = 0;            // the chunk buffer the next packet's data goes into
    LineDecoder decoder;
};

ImageState& image_state() {
    static NeverDestroyed<ImageState> s;
    return *s;
}

// Hands the waiting chunk to the decoder and acknowledges it: the tracker sends the next packet
// only now, so at most one packet's data waits while the decoder works on another.
class WaitingChunk final : public LineDecoder::ChunkSource {
  public:
    explicit WaitingChunk(ImageState& state) : s_(state) {}

    std::span<const uint8_t> take_chunk() override {
        OCUTRAX_ASSERT_LINK_LOCK_HELD();
        if (s_.pending_chunk_length == 0) {
            return {};
        }
        const std::span<const uint8_t> chunk(s_.chunks[s_.fill_index].data(),
                                             s_.pending_chunk_length);
        s_.pending_chunk_length = 0;
        s_.fill_index = 1 - s_.fill_index;
        // Refused by the sender itself in dummy and quiet mode, while listening to broadcasts
        // and without a connection.
        tracker::send_image_acknowledgement(1);
        return chunk;
    }

  private:
    ImageState& s_;
};

void reset_line_decoder() {
    OCUTRAX_LINK_GUARD();
    ImageState& s = image_state();
    s.decoder.reset(s.line_length);
    s.pending_chunk_length = 0;
    s.fill_index = 0;
}

bool palette_changed(const ImageState& s) {
    return s.block.palette_id != s.previous_palette_id;
}

// The palette block at offset 32 of a first packet, its 16-bit fields in this computer's order.
image_palette_block read_palette_block(wire::Reader& r) {
    image_palette_block block{};
    const std::span<const uint8_t> bytes = r.bytes(off_header_block, palette_block_size);
    static_assert(sizeof block == palette_block_size);
    std::memcpy(&block, bytes.data(), bytes.size());
    block.palette_flags = r.u16(off_header_block + block_palette_flags);
    block.reserved_6 = r.u16(off_header_block + block_unused_word);
    block.extra_color_count = r.s16(off_header_block + block_extra_color_count);
    static_assert(offsetof(image_palette_block, colors) == block_colors);
    return block;
}

// The first packet of a requested image: its description and palette block; false when it
// describes lines longer than the line buffer.
bool begin_image(wire::Reader& r) {
    ImageState& s = image_state();
    const auto type = static_cast<int16_t>(r.u8(off_image_type) & 0x0F);
    uint32_t line_length = r.u16(off_line_length);
    if (type == long_line_type) {
        line_length *= long_line_factor;
    }
    if (line_length > max_line_length) {
        return false;
    }
    s.type = type;
    s.line_length = line_length;
    s.width = r.s16(off_width);
    s.lines = r.s16(off_lines);
    reset_line_decoder();
    s.requested = false;
    s.receiving.store(true);
    s.palette_valid = true;
    s.previous_palette_id = s.block.palette_id;
    s.last_packet_number = 0;
    s.block = read_palette_block(r);
    return true;
}

// The library forgets the image of a tracker it is no longer connected to.
[[maybe_unused]] const bool registered =
    link::register_owner({.packet_type = link::packet::image,
                          .receive = receive_image_packet,
                          .steps = {.connection_cleared = abort_image}});

}  // namespace

std::string image_request_text(int16_t type, int16_t width, int16_t height) {
    return "send_camera_image 0x1" + std::to_string(type) + " " +
           tracker::format_signed_decimal(width) + " " + tracker::format_signed_decimal(height);
}

int16_t request_image(int16_t type, int16_t width, int16_t height) {
    if (type < 0 || type > highest_image_type) {
        return OCUTRAX_BAD_ARGUMENT;
    }
    const std::string text = image_request_text(type, width, height);
    const link::LinkState& link = link::link_state();
    if (link.dummy_mode.load() != 0 || link.quiet_level.load() != 0) {
        return 0;
    }
    {
        OCUTRAX_LINK_GUARD();
        ImageState& s = image_state();
        s.palette_valid = false;
        s.requested = true;
        s.receiving.store(false);
    }
    // The flags stay as set whether or not the command goes out.
    return tracker::send_command(text.c_str());
}

void abort_image() {
    {
        OCUTRAX_LINK_GUARD();
        ImageState& s = image_state();
        s.receiving.store(false);
        s.requested = false;
        s.palette_valid = false;
    }
    reset_line_decoder();
}

int16_t image_status() {
    if (link::link_state().link_open.load() == 0) {
        return 0;
    }
    return image_state().receiving.load() ? 1 : 0;
}

int16_t image_data(int16_t* width, int16_t* lines, int16_t* type) {
    if (link::link_state().link_open.load() == 0) {
        return OCUTRAX_BAD_ARGUMENT;
    }
    OCUTRAX_LINK_GUARD();
    const ImageState& s = image_state();
    if (width != nullptr) {
        *width = s.width;
    }
    if (lines != nullptr) {
        *lines = s.lines;
    }
    if (type != nullptr) {
        *type = s.type;
    }
    if (!s.receiving.load()) {
        return OCUTRAX_BAD_ARGUMENT;
    }
    return palette_changed(s) ? 1 : 0;
}

int16_t get_palette(image_palette_block& block) {
    OCUTRAX_LINK_GUARD();
    const ImageState& s = image_state();
    if (!s.palette_valid) {
        return OCUTRAX_BAD_ARGUMENT;
    }
    block = s.block;
    return palette_changed(s) ? 1 : 0;
}

int16_t get_line(uint8_t* buffer) {
    OCUTRAX_LINK_GUARD();
    ImageState& s = image_state();
    if (!s.receiving.load()) {
        return OCUTRAX_BAD_ARGUMENT;
    }
    WaitingChunk source(s);
    if (!s.decoder.decode_line(source)) {
        // An abort on the way (a packet out of order) ends the image.
        return s.receiving.load() ? 0 : OCUTRAX_BAD_ARGUMENT;
    }
    const uint32_t done = s.decoder.lines_done();
    if (done >= static_cast<uint32_t>(static_cast<uint16_t>(s.lines))) {
        s.receiving.store(false);
        s.requested = false;
    }
    const std::span<const uint8_t> line = s.decoder.line();
    std::memcpy(buffer, line.data(), line.size());
    return static_cast<int16_t>(done);
}

void receive_image_packet(std::span<const uint8_t, 580> packet) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    ImageState& s = image_state();
    if (!s.receiving.load() && !s.requested) {
        return;
    }
    wire::Reader r(packet);
    const uint16_t number = r.u16(off_packet_number);
    const uint16_t length = r.u16(off_data_length);
    size_t data_offset = off_later_data;
    if (number != 0) {
        // Compared in 32 bits: after 65535 no number follows.
        if (uint32_t{number} != uint32_t{s.last_packet_number} + 1) {
            abort_image();
            return;
        }
    } else {
        if (!s.requested || !begin_image(r)) {
            abort_image();
            return;
        }
        data_offset = off_header_block + r.u8(off_header_length);
    }
    if (length > max_chunk_length || !r.has(data_offset, length)) {
        abort_image();
        return;
    }
    s.last_packet_number = number;
    if (length == 0 || s.pending_chunk_length != 0) {
        // Data arriving while another packet's still waits can only come from a tracker that
        // sends ahead of the acknowledgements; it is dropped.
        return;
    }
    std::memcpy(s.chunks[s.fill_index].data(), r.bytes(data_offset, length).data(), length);
    s.pending_chunk_length = length;
}

}  // namespace ocutrax::camera
