#include "link/link_lock.h"

namespace ocutrax::link {

std::recursive_mutex& link_mutex() {
    // Never destroyed: a thread still running while the library unloads must find it valid.
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

}  // namespace ocutrax::link
