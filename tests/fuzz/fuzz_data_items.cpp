// Feeds arbitrary item contents to the two item decoders directly, as queued entries of any
// length reach them. The first input byte chooses the decoder; the rest is the content.
#include <cstring>
#include <span>

#include "data/item_decoder.h"
#include "data/stream_state.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "seeds.h"

namespace {

std::vector<ocutrax_fuzz::Seed> make_seeds() {
    return {
        {0, 0xFF, 0xFD, 0, 0, 0, 1, 0, 1,    0,    2,    0,    3, 0,
         4, 0x12, 1,    0, 2, 0, 1, 2, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0},
        {0, 0x84, 0x01, 4, 0, 1, 0, 2},
        {1,   8, 0xC0, '!', 0, 0,    0, 1, 'A',  0, 0, 0,   2, '(', 0,   1, 0, 2,
         '*', 0, 1,    0,   2, 0x93, 1, 0, 0xB4, 0, 1, 'V', 0, 0,   '^', 0, 0},
        {1, 15,   0, 'A', 0,    0x32, 0, 0,   '0', 0, 10, 'Q', 0,   10, 'r', 0,   1,   'V', 0,
         1, 0x93, 0, 5,   0xB4, 0xC0, 0, 'K', 1,   2, 3,  4,   '^', 0,  2,   'x', 'y', 0},
        {1, 17, 0, 'U', 0x40, 1, 0xB4, 0, 1, 'K', 0, 1, 0, 0, 0},
        {1, 24, 0, '!', 0, 0, 0, 9, '^', 0, 3, 'a', 'b', 'c', 0},
        {1, 28, 0, 'U', 0, 7, 0},
    };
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
    namespace dt = ocutrax::data;
    // The decoders run under the link lock, as the reader runs them.
    OCUTRAX_LINK_GUARD();
    std::memset(&ocutrax::link::data_status(), 0, sizeof(data_status_record));
    // The content sits in a buffer of exactly its length, so the sanitizer sees any read past it.
    std::vector<uint8_t> content(data + 1, data + size);
    const std::span<const uint8_t> bytes(content.data(), content.size());
    const int16_t result =
        (data[0] & 1) != 0 ? dt::decode_event_item(bytes) : dt::decode_sample_item(bytes);
    if (result > 0 && result != 736 && dt::stream_state().item_size > dt::current_item_capacity) {
        __builtin_trap();  // a record larger than the current item area
    }
    return 0;
}
