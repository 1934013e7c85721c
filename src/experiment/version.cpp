/*
 * Copies a fixed text into the caller's buffer, which must have room for it.
 */
#include "experiment/version.h"

#include <cstring>

namespace ocutrax::experiment {

void copy_library_version(char* buffer) {
    if (buffer != nullptr) {
        std::memcpy(buffer, library_version_text, sizeof library_version_text);
    }
}

}  // namespace ocutrax::experiment
