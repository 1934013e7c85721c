// The public handle types and the platform's table numbers are the same values: a handle is the
// number of its window, context or object, carried in a pointer-sized opaque type.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"
#include "platform/types.h"

namespace ocutrax::platform {

inline WindowId window_of(ocutrax_window h) {
    return static_cast<WindowId>(reinterpret_cast<uintptr_t>(h));
}
inline ocutrax_window handle_of_window(WindowId id) {
    return reinterpret_cast<ocutrax_window>(static_cast<uintptr_t>(id));
}
inline DcId dc_of(ocutrax_dc h) {
    return static_cast<DcId>(reinterpret_cast<uintptr_t>(h));
}
inline ocutrax_dc handle_of_dc(DcId id) {
    return reinterpret_cast<ocutrax_dc>(static_cast<uintptr_t>(id));
}
inline ObjectId bitmap_of(ocutrax_bitmap h) {
    return static_cast<ObjectId>(reinterpret_cast<uintptr_t>(h));
}
inline ocutrax_bitmap handle_of_bitmap(ObjectId id) {
    return reinterpret_cast<ocutrax_bitmap>(static_cast<uintptr_t>(id));
}
inline ObjectId palette_of(ocutrax_palette h) {
    return static_cast<ObjectId>(reinterpret_cast<uintptr_t>(h));
}
inline ocutrax_palette handle_of_palette(ObjectId id) {
    return reinterpret_cast<ocutrax_palette>(static_cast<uintptr_t>(id));
}

// A handle too large to be one of ours is refused rather than truncated onto another.
inline bool fits(const void* h) {
    return reinterpret_cast<uintptr_t>(h) <= UINT32_MAX;
}

}  // namespace ocutrax::platform
