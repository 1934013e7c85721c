// Feeds arbitrary file-transfer packets from the connected tracker to the dispatcher while a
// transfer is active, and takes each block into buffers of exactly the room the calls promise
// to keep to (512 bytes for a data block's caller, 552 for the name block's), so that a length
// or a name that does not fit shows as an overflow. The first input byte chooses the buffer.
#include <array>
#include <cstring>
#include <vector>

#include "link/dispatch.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"
#include "link/packets.h"
#include "link/wire.h"
#include "seeds.h"
#include "tracker/file_transfer.h"

using namespace ocutrax::link;
namespace tr = ocutrax::tracker;

namespace {

const uint8_t tracker_ip[4] = {127, 0, 0, 2};

ocutrax_fuzz::Seed block_seed(uint8_t selector, uint32_t offset, int16_t length,
                              const std::vector<uint8_t>& content) {
    std::array<uint8_t, 580> b{};
    ocutrax::wire::Writer w(b);
    w.u8(0, packet::file_block);
    w.u8(2, 4);
    w.u32(20, offset);
    w.u16(24, static_cast<uint16_t>(length));
    w.bytes(28, content.data(), content.size());
    ocutrax_fuzz::Seed seed{selector};
    seed.insert(seed.end(), b.begin(), b.begin() + 28 + content.size());
    return seed;
}

std::vector<ocutrax_fuzz::Seed> make_seeds() {
    const std::string path = "D:\\DATA\\TEST.TRK";
    std::vector<uint8_t> name(path.begin(), path.end());
    name.push_back(0);
    return {block_seed(0, 1300, 999, name),
            block_seed(1, 0, 512, std::vector<uint8_t>(512, 7)),
            block_seed(1, 1024, 276, std::vector<uint8_t>(276, 9)),
            block_seed(0, 0, -2, {}),
            block_seed(1, 0, 600, std::vector<uint8_t>(552, 1)),
            block_seed(0, 0, 999, std::vector<uint8_t>(552, 'n'))};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ocutrax_fuzz::write_seeds_if_asked(make_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    LinkState& s = link_state();
    // A transfer started in dummy mode, which sends nothing; then the link as if connected.
    s.link_open.store(0);
    s.connection_state.store(0);
    s.dummy_mode.store(1);
    tr::request_file_read("TEST.TRK");
    s.dummy_mode.store(0);
    s.link_open.store(1);
    s.connection_state.store(1);
    s.tracker_address = make_node_address(tracker_ip, 589);

    std::array<uint8_t, 580> packet{};
    const size_t n = size - 1 < packet.size() ? size - 1 : packet.size();
    std::memcpy(packet.data(), data + 1, n);
    packet[0] = packet::file_block;
    {
        OCUTRAX_LINK_GUARD();
        dispatch_packet(s.tracker_address, packet);
    }
    // Exactly the promised room on the heap, so that a byte past it is caught.
    const size_t room = (data[0] & 1) ? size_t{512} : tr::file_block_buffer_size;
    std::vector<uint8_t> buffer(room);
    uint32_t offset = 0;
    const int16_t r = tr::get_file_block(buffer.data(), buffer.size(), &offset);
    if (r == tr::name_block_length && std::memchr(buffer.data(), 0, buffer.size()) == nullptr) {
        __builtin_trap();  // a name must always end within the buffer
    }
    s.link_open.store(0);
    s.connection_state.store(0);
    return 0;
}
