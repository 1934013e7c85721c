// Feeds arbitrary data packets to the data stream's receiver, then reads everything back the
// way an application would: every queued item decoded, the newest sample, the float forms. The
// first input byte chooses what is enabled and how small the queue is (small queues make the
// receiver drop entries, block-control replays included); the rest is the datagram, in the
// 580-byte receive buffer as the transport leaves it.
#include <array>
#include <cstring>

#include "data/data_queue.h"
#include "data/packet_receiver.h"
#include "data/stream_state.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "ocutrax/ocutrax.h"
#include "seeds.h"

namespace {

void put16(std::array<uint8_t, 580>& p, size_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v >> 8);
    p[at + 1] = static_cast<uint8_t>(v);
}

std::vector<ocutrax_fuzz::Seed> make_seeds() {
    std::array<uint8_t, 580> p{};
    p[0] = 4;
    put16(p, 30, 10);
    put16(p, 32, 10);
    put16(p, 36, 0xC000);
    size_t at = 44;
    const uint8_t sample[] = {0xE4, 0x01, 0,    0,    0x10, 0,    0x01,
                              0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00};
    put16(p, at, sizeof sample);
    std::memcpy(&p[at + 2], sample, sizeof sample);
    put16(p, 26, 0);
    put16(p, 28, sizeof sample + 2);
    at += 2 + sizeof sample;
    const uint8_t block[] = {15, 0, '!', 0, 0, 0, 1, 0xB4, 0xC4, 0, 'K', 1, 2, 0, 0, 0};
    put16(p, at, 0x4000 | sizeof block);
    std::memcpy(&p[at + 2], block, sizeof block);
    at += 2 + sizeof block;
    const uint8_t fixation[] = {8, 0x80, '!', 0, 0, 0, 5, 'A', 0, 0, 0, 9, 'h', 1, 0, 2, 0, 0};
    put16(p, at, 0x4000 | sizeof fixation);
    std::memcpy(&p[at + 2], fixation, sizeof fixation);
    at += 2 + sizeof fixation;
    const uint8_t message[] = {24, 0, '^', 0, 3, 'a', 'b', 'c', 0};
    put16(p, at, 0xC000 | sizeof message);
    std::memcpy(&p[at + 2], message, sizeof message);
    at += 2 + sizeof message;
    put16(p, 20, static_cast<uint16_t>(at - 44));
    ocutrax_fuzz::Seed seed{0x03};
    seed.insert(seed.end(), p.begin(), p.begin() + static_cast<std::ptrdiff_t>(at));
    ocutrax_fuzz::Seed small = seed;
    small[0] = 0xF3;
    return {seed, small};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ocutrax_fuzz::write_seeds_if_asked(make_seeds());
    ocutrax::link::link_state().link_open.store(1);
    ocutrax::data::install_queue_drop_handler();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    namespace dt = ocutrax::data;
    const uint8_t selector = data[0];
    std::array<uint8_t, 580> packet{};
    const size_t n = size - 1 < packet.size() ? size - 1 : packet.size();
    std::memcpy(packet.data(), data + 1, n);

    data_status_record& record = ocutrax::link::data_status();
    std::memset(&record, 0, sizeof record);
    dt::stream_state() = dt::StreamState{};
    dt::data_queue_setup((selector & 0xF0) != 0 ? static_cast<uint16_t>(1000 + (selector >> 4))
                                                : 30000);
    dt::reset_data(true);
    record.samples_enabled = (selector & 1) != 0 ? 1 : 0;
    record.events_enabled = (selector & 2) != 0 ? 1 : 0;
    // The same packet three times over (only the first is accepted unless its number moves)
    // fills small queues so that they drop.
    for (int i = 0; i < 3; ++i) {
        OCUTRAX_LINK_GUARD();
        dt::receive_data_packet(packet);
        packet[7] = static_cast<uint8_t>(packet[7] + 1);
    }
    uint8_t item[268];
    uint8_t floats[268];
    for (int guard = 0; guard < 2000 && ocutrax_get_next_data(item) != 0; ++guard) {
        ocutrax_get_float_data(floats);
    }
    sample_record newest;
    ocutrax_newest_sample(&newest);
    float_sample_record newest_float;
    ocutrax_newest_float_sample(&newest_float);
    ocutrax_data_status();
    return 0;
}
