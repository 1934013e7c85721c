// The exported calls of the bitmaps: file names, saving bitmaps and sending backdrops, and the
// bitmap packets. Each checks its arguments once and calls the bitmaps' own function.
#include "bitmaps/capture.h"
#include "bitmaps/file_names.h"
#include "bitmaps/save_and_transfer.h"
#include "bitmaps/transfer.h"
#include "entry/c_boundary.h"
#include "ocutrax/ocutrax.h"
#include "platform/handles.h"

namespace bm = ocutrax::bitmaps;
using ocutrax::guarded;
using ocutrax::guarded_void;

// The public header repeats these limits and option bits for C callers. If either side changes
// alone, the build stops here instead of the two disagreeing at run time.
static_assert(OCUTRAX_MAX_PATH == bm::path_capacity);
static_assert(OCUTRAX_MAX_JOINED_PATH == bm::joined_path_capacity);
static_assert(OCUTRAX_BACKDROP_GREY == bm::transfer_option::grey);
static_assert(OCUTRAX_BACKDROP_TRANSFER == bm::transfer_option::transfer);

namespace {

// The one path behind the three exported save and backdrop calls, which differ only in the
// arguments they fill in themselves. A null or unfitting handle gives -1.
int32_t save_and_transfer(ocutrax_bitmap bitmap, int16_t x, int16_t y, int16_t width,
                          int16_t height, const char* name, const char* directory,
                          int16_t save_options, int16_t backdrop_x, int16_t backdrop_y,
                          uint32_t transfer_options) {
    return guarded<int32_t>(-1, [&] {
        // Both tests come before bitmap_of, so only a handle that passed fits is turned into a
        // platform id.
        if (bitmap == nullptr || !ocutrax::platform::fits(bitmap)) {
            return int32_t{-1};
        }
        // The 16-bit position and size widen with their sign kept, so a negative value stays
        // negative in the region.
        return bm::save_and_transfer_bitmap(ocutrax::platform::bitmap_of(bitmap),
                                            bm::Region{x, y, width, height}, name, directory,
                                            save_options, backdrop_x, backdrop_y, transfer_options);
    });
}

}  // namespace

extern "C" {

// With a null out nothing is written and the call simply returns. No size is passed for out, so
// its capacity is up to the caller; name and directory go on as given, null included.
OCUTRAX_API void splice_fname(const char* name, const char* directory, char* out) {
    guarded_void([&] {
        if (out != nullptr) {
            bm::splice_fname(name, directory, out);
        }
    });
}

// A null path answers -1 without a lookup.
OCUTRAX_API int32_t file_exists(const char* path) {
    return guarded<int32_t>(-1, [&] { return path == nullptr ? -1 : bm::file_exists(path); });
}

// The create argument has no effect: missing directories are always made.
OCUTRAX_API int32_t create_path(char* path, int16_t /*create*/, int16_t is_directory) {
    // Any nonzero is_directory counts as true; a null path gives -1 and makes nothing.
    return guarded<int32_t>(
        -1, [&] { return path == nullptr ? -1 : bm::create_path(path, is_directory != 0); });
}

// The transfer options are 0, so the transfer bit stays clear and the backdrop position of 0, 0
// only fills its place.
OCUTRAX_API int32_t bitmap_save(ocutrax_bitmap bitmap, int16_t x, int16_t y, int16_t width,
                                int16_t height, const char* name, const char* directory,
                                int16_t save_options) {
    return save_and_transfer(bitmap, x, y, width, height, name, directory, save_options, 0, 0, 0);
}

// Takes the shared path with no name, no directory and save options of 0.
OCUTRAX_API int32_t bitmap_to_backdrop(ocutrax_bitmap bitmap, int16_t x, int16_t y, int16_t width,
                                       int16_t height, int16_t backdrop_x, int16_t backdrop_y,
                                       uint32_t transfer_options) {
    // The transfer bit is set, not added: a caller's own bit 8 must not carry into bit 16.
    return save_and_transfer(bitmap, x, y, width, height, nullptr, nullptr, 0, backdrop_x,
                             backdrop_y, transfer_options | bm::transfer_option::transfer);
}

// The transfer bit is set here as well, so options of 0 still ask for the transfer, and a caller
// who already set the bit changes nothing.
OCUTRAX_API int32_t bitmap_save_and_backdrop(ocutrax_bitmap bitmap, int16_t x, int16_t y,
                                             int16_t width, int16_t height, const char* name,
                                             const char* directory, int16_t save_options,
                                             int16_t backdrop_x, int16_t backdrop_y,
                                             uint32_t transfer_options) {
    return save_and_transfer(bitmap, x, y, width, height, name, directory, save_options, backdrop_x,
                             backdrop_y, transfer_options | bm::transfer_option::transfer);
}

// The C interface takes untyped data, which is read as bytes from here on; length and packet
// number are handed on unchanged.
OCUTRAX_API int16_t ocutrax_bitmap_packet(const void* data, uint16_t length,
                                          uint16_t packet_number) {
    return guarded<int16_t>(OCUTRAX_NOT_CONNECTED, [&] {
        return bm::bitmap_packet(static_cast<const uint8_t*>(data), length, packet_number);
    });
}

// The fallback given to guarded is a count of 0, not the -1 of the save calls.
OCUTRAX_API int16_t ocutrax_bitmap_ack_count(void) {
    return guarded<int16_t>(0, [] { return bm::bitmap_ack_count(); });
}

}  // extern "C"
