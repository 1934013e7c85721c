// The link lock: the one lock of the link, recursive because the dispatcher, which holds it for
// each whole packet, calls receivers that take it again. It exists from the library's load to
// its unload, whether the link is started or not.
#pragma once

#include <mutex>

namespace ocutrax::link {

std::recursive_mutex& link_mutex();
inline void link_lock() {
    link_mutex().lock();
}
inline void link_unlock() {
    link_mutex().unlock();
}

using LinkGuard = std::lock_guard<std::recursive_mutex>;
#define OCUTRAX_LINK_GUARD() ::ocutrax::link::LinkGuard link_guard_(::ocutrax::link::link_mutex())

}  // namespace ocutrax::link
