// Feeds arbitrary datagrams to the receive dispatcher, with the link state in each of its
// connection states. The first input byte chooses the sender and the state; the rest is the
// datagram, which lands in the 580-byte receive buffer as the transport would leave it.
#include <array>
#include <cstring>

#include "link/dispatch.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"
#include "link/packets.h"
#include "link/wire.h"
#include "seeds.h"

using namespace ocutrax::link;

namespace {

const uint8_t tracker_ip[4] = {127, 0, 0, 2};
const uint8_t other_ip[4] = {198, 18, 0, 3};
const uint8_t broadcast_ip[4] = {255, 255, 255, 255};

ocutrax_fuzz::Seed packet_seed(uint8_t selector, const uint8_t* bytes, size_t length) {
    ocutrax_fuzz::Seed seed{selector};
    seed.insert(seed.end(), bytes, bytes + length);
    return seed;
}

std::vector<ocutrax_fuzz::Seed> make_seeds() {
    std::vector<ocutrax_fuzz::Seed> seeds;
    std::array<uint8_t, 580> b{};
    for (uint8_t subtype : {129, 130, 144, 145, 146, 18, 17}) {
        const size_t n = build_control(b, subtype, "Tracker", "Display");
        seeds.push_back(packet_seed(1, b.data(), n));
    }
    // A first-generation acceptance and a second-generation one with its version text.
    build_control(b, packet::control_accepted, "Tracker", "");
    b[126] = ' ';
    seeds.push_back(packet_seed(1, b.data(), 136));
    build_control(b, packet::control_accepted, "Tracker", "");
    std::memcpy(b.data() + 118, "OCUTRAX 4.2.0", 14);
    seeds.push_back(packet_seed(1, b.data(), 136));
    for (uint16_t subtype : {20, 21, 22, 40, 50, 100, 101, 103, 150, 7}) {
        b.fill(0);
        ocutrax::wire::Writer w(b);
        w.u8(0, packet::reply);
        w.u8(2, 3);
        w.u8(3, 1);
        w.u32(4, 77);
        w.u16(20, subtype);
        w.u16(22, 5);
        w.u16(24, 300);
        w.u16(30, 11);
        w.bytes(32, "result text", 11);
        seeds.push_back(packet_seed(1, b.data(), 43));
    }
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    const size_t n = build_node_data(b, data, sizeof data);
    seeds.push_back(packet_seed(2, b.data(), n));
    for (uint8_t type : {2, 4, 6, 7, 42}) {
        b.fill(0);
        b[0] = type;
        b[2] = 14;
        seeds.push_back(packet_seed(1, b.data(), 64));
    }
    return seeds;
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
    const uint8_t selector = data[0];
    std::array<uint8_t, 580> buffer{};
    const size_t n = size - 1 < buffer.size() ? size - 1 : buffer.size();
    std::memcpy(buffer.data(), data + 1, n);

    LinkState& s = link_state();
    const node_address tracker = make_node_address(tracker_ip, 589);
    const node_address other = make_node_address(other_ip, (selector & 4) ? 589 : 4000);
    s.connection_state.store(static_cast<int16_t>(selector & 3) % 3);
    s.tracker_address = tracker;
    s.connect_target = (selector & 8) ? tracker : make_node_address(broadcast_ip, 589);
    data_status().poll_kind = (selector >> 4) & 1;
    if (data_status().poll_count > 4) {
        __builtin_trap();  // the poll table must never overflow
    }
    OCUTRAX_LINK_GUARD();
    dispatch_packet((selector & 1) ? tracker : other, buffer);
    if (data_status().poll_count > 4 || s.node_data_length > OCUTRAX_MAX_NODE_DATA) {
        __builtin_trap();
    }
    return 0;
}
