/*
 * Bounds names to their fixed field and reads the quiet level in the form that checks compare.
 */
#include "link/link_state.h"

#include <cstring>

namespace ocutrax::link {

void copy_name(char (&out)[name_capacity], const char* source, size_t source_capacity) {
    size_t n = 0;
    if (source != nullptr) {
        while (n < name_capacity - 1 && n < source_capacity && source[n] != '\0') {
            out[n] = source[n];
            ++n;
        }
    }
    while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\t')) {
        --n;
    }
    // At most 39 characters are kept, so this clears at least one byte and leaves no stale text.
    std::memset(out + n, 0, name_capacity - n);
}

int effective_quiet_level() {
    const int level = link_state().quiet_level.load();
    return level < 0 ? 1 : level;
}

}  // namespace ocutrax::link
