// The cost of handing out one queued item: ocutrax_get_next_data (take and decode) and
// ocutrax_get_float_data (the float conversion of the item just read), over typical binocular
// samples and eye events, from a queue filled through the packet receiver, on a quiet machine and
// under a load of spinning processes on all but two cores. No network is used.
//
//   build/bench/bench_data_item_cost [rounds]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data/data_queue.h"
#include "data/packet_receiver.h"
#include "data/stream_state.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "ocutrax/ocutrax.h"
#include "stream_builder.h"
#include "support/load.h"

namespace {

using Clock = std::chrono::steady_clock;

using ocutrax::test::Bytes;

// A packet of eight binocular samples (gaze, resolution, pupil, status; delta-coded times after
// the first) or of six end-of-fixation events with the usual fields.
std::array<uint8_t, 580> packet(uint32_t number, bool events) {
    ocutrax::test::PacketFields fields;
    fields.number = number;
    fields.eye_word = 0xC000;
    std::vector<ocutrax::test::Item> items;
    for (int i = 0; i < (events ? 6 : 8); ++i) {
        if (events) {
            Bytes b = ocutrax::test::event_content(OCUTRAX_END_FIXATION, 0x0080);
            b.tag32('!', 1000).tag32('A', 1200);
            for (uint8_t tag : {'*', 'J', 'j', '+', 'K'}) {
                b.tag_pair(tag, 5120, 3840);
            }
            for (uint8_t tag :
                 {uint8_t{'0'}, uint8_t{'Q'}, uint8_t{'r'}, uint8_t{'s'}, uint8_t{0x93}}) {
                b.tag16(tag, 900);
            }
            items.push_back(ocutrax::test::event_item(b.end()));
        } else {
            const bool full = i == 0;
            Bytes b;
            b.u16(static_cast<uint16_t>(0xC000 | (full ? 0x2000 : 0) | 0x0400 | 0x0200 | 0x0100 |
                                        0x0080 | 1));
            if (full) {
                b.u32(number * 8);
            } else {
                b.u8(1);
            }
            b.u16(5000).u16(5001).u16(5002).u16(5003).u16(250).u16(260).u16(1000).u16(1010).u16(0);
            items.push_back(ocutrax::test::sample_item(b));
        }
    }
    return ocutrax::test::data_packet(fields, items);
}

struct Cost {
    double next_ns = 0;
    double float_ns = 0;
};

Cost measure(bool events, int rounds) {
    namespace dt = ocutrax::data;
    std::vector<double> next_ns;
    std::vector<double> float_ns;
    // Packet numbers go on across both runs: a number not above the last is ignored.
    static uint32_t number = 1;
    uint8_t item[268];
    uint8_t floats[268];
    for (int round = 0; round < rounds; ++round) {
        // Fill the standard queue, then drain it, timing each call.
        for (int k = 0; k < 40; ++k) {
            const auto p = packet(number++, events);
            OCUTRAX_LINK_GUARD();
            dt::receive_data_packet(p);
        }
        const auto start = Clock::now();
        int items = 0;
        while (ocutrax_get_next_data(item) != 0) {
            ++items;
        }
        const auto middle = Clock::now();
        for (int k = 0; k < items; ++k) {
            ocutrax_get_float_data(floats);
        }
        const auto end = Clock::now();
        if (items > 0) {
            next_ns.push_back(std::chrono::duration<double, std::nano>(middle - start).count() /
                              items);
            float_ns.push_back(std::chrono::duration<double, std::nano>(end - middle).count() /
                               items);
        }
    }
    std::sort(next_ns.begin(), next_ns.end());
    std::sort(float_ns.begin(), float_ns.end());
    return {next_ns[next_ns.size() / 2], float_ns[float_ns.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    namespace dt = ocutrax::data;
    ocutrax::link::link_state().link_open.store(1);
    dt::install_queue_drop_handler();
    dt::data_queue_setup(OCUTRAX_STANDARD_QUEUE_SIZE);
    dt::reset_data(true);
    ocutrax::link::data_status().samples_enabled = 1;
    ocutrax::link::data_status().events_enabled = 1;

    std::printf("cost per item (median of %d drains of a filled queue):\n", rounds);
    ocutrax_bench::quiet_then_loaded([&](const char* condition) {
        const Cost samples = measure(false, rounds);
        const Cost events = measure(true, rounds);
        std::printf(
            "  %-7s binocular sample: ocutrax_get_next_data %.0f ns, "
            "ocutrax_get_float_data %.0f ns\n",
            condition, samples.next_ns, samples.float_ns);
        std::printf(
            "  %-7s fixation end:     ocutrax_get_next_data %.0f ns, "
            "ocutrax_get_float_data %.0f ns\n",
            condition, events.next_ns, events.float_ns);
        std::fflush(stdout);
    });
    return 0;
}
