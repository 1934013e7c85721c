#include "entry/unload.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "entry/never_destroyed.h"

namespace ocutrax::entry {

namespace {

// A fixed table: registration allocates nothing and works before anything else is built.
struct UnloadSteps {
    std::mutex mutex;
    std::array<UnloadStep, 8> steps{};
    size_t count = 0;
    bool ran = false;
};

UnloadSteps& unload_steps() {
    static NeverDestroyed<UnloadSteps> steps;
    return *steps;
}

}  // namespace

bool at_unload(UnloadStep step) {
    UnloadSteps& u = unload_steps();
    std::lock_guard<std::mutex> lock(u.mutex);
    if (step == nullptr || u.count == u.steps.size()) {
        return false;
    }
    u.steps[u.count++] = step;
    return true;
}

void run_unload_steps() {
    UnloadSteps& u = unload_steps();
    std::array<UnloadStep, 8> steps{};
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(u.mutex);
        if (u.ran) {
            return;
        }
        u.ran = true;
        steps = u.steps;
        count = u.count;
    }
    // The steps run without the table's lock: a step may take the link lock, and nothing
    // registers while the library unloads.
    while (count > 0) {
        steps[--count]();
    }
}

}  // namespace ocutrax::entry
