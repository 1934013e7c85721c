// Heap allocations on the receive path: the simulated tracker (a process of its own) streams
// binocular samples and events at 2000 Hz while this process only reads them; every operator
// new in this process during the measured window is counted (under a sanitizer, every
// allocation its runtime sees). The receive thread copies items into the queue fixed at open,
// so the figure should be 0 per packet, on a quiet machine and under a load of spinning
// processes on all but two cores alike.
//
//   tests/net/isolated build/bench/bench_data_receive_allocations [seconds]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "data/stream_state.h"
#include "link/link_lock.h"
#include "ocutrax/ocutrax.h"
#include "sim_process.h"
#include "support/load.h"
#include "support/network.h"

#ifdef OCUTRAX_SANITIZER_BUILD
// The sanitizers' allocator hook (GCC's runtimes ship no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*,
                                                                           std::size_t),
                                                         void (*on_free)(const volatile void*));
#endif

namespace {

std::atomic<unsigned long> allocations{0};

uint32_t last_packet_number() {
    OCUTRAX_LINK_GUARD();
    return ocutrax::data::stream_state().last_data_packet_number;
}

}  // namespace

#ifndef OCUTRAX_SANITIZER_BUILD
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {
void count_allocations() {}
const char* const counted_calls = "operator new";
}  // namespace
#else
// A sanitizer's runtime defines operator new itself, so a program cannot replace it; its
// allocator calls a hook on every allocation instead (malloc included, so this counts more).
namespace {
void on_allocation(const volatile void*, std::size_t) {
    allocations.fetch_add(1, std::memory_order_relaxed);
}
void count_allocations() {
    __sanitizer_install_malloc_and_free_hooks(on_allocation, nullptr);
}
const char* const counted_calls = "allocation (the sanitizer's hook)";
}  // namespace
#endif

int main(int argc, char** argv) {
    if (!ocutrax_bench::in_private_network("bench_data_receive_allocations", "[SECONDS]")) {
        return 2;
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    count_allocations();
    ocutrax_test::SimProcess tracker({});
    if (!tracker.listening()) {
        std::fprintf(stderr, "the simulated tracker did not start\n");
        return 1;
    }
    if (open_ocutrax_system(OCUTRAX_STANDARD_QUEUE_SIZE, nullptr) != OCUTRAX_OPEN_SUCCESS ||
        ocutrax_open() != 0) {
        std::fprintf(stderr, "could not connect to the simulated tracker\n");
        return 1;
    }
    eyecmd_printf("sample_rate = 2000");
    eyecmd_printf("binocular_enabled = YES");
    ocutrax_data_start(0x000F, 0);
    ocutrax_wait_for_block_start(2000, 1, 1);

    uint8_t item[268];
    // Let the stream settle, then count.
    const auto warm = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < warm) {
        while (ocutrax_get_next_data(item) != 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("receive path allocations over %d s at 2000 Hz, both eyes:\n", seconds);
    ocutrax_bench::quiet_then_loaded([&](const char* condition) {
        const uint32_t first_packet_time = ocutrax_data_status()->packet_time;
        const uint32_t first_packet = last_packet_number();
        const unsigned long before = allocations.load();
        unsigned long items = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            while (ocutrax_get_next_data(item) != 0) {
                ++items;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const unsigned long counted = allocations.load() - before;
        const uint32_t tracker_ms = ocutrax_data_status()->packet_time - first_packet_time;
        const uint32_t packets = last_packet_number() - first_packet;
        std::printf(
            "  %-7s %lu allocations in all, %.4f per packet (%u packets, %lu items, %u ms "
            "of tracker time; each %s counted)\n",
            condition, counted,
            packets > 0 ? static_cast<double>(counted) / static_cast<double>(packets) : 0.0,
            packets, items, tracker_ms, counted_calls);
        std::fflush(stdout);
    });
    ocutrax_data_stop();
    close_ocutrax_system();
    tracker.stop();
    return 0;
}
