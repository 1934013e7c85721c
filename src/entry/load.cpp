#include "entry/load.h"

#include <array>
#include <cstddef>
#include <mutex>

#include "entry/never_destroyed.h"

namespace ocutrax::entry {

namespace {

// A fixed table, as for the unload steps: registration allocates nothing and works before
// anything else is built.
struct LoadSteps {
    std::mutex mutex;
    std::array<LoadStep, 8> steps{};
    size_t count = 0;
    bool ran = false;
};

LoadSteps& load_steps() {
    static NeverDestroyed<LoadSteps> steps;
    return *steps;
}

}  // namespace

bool at_load(LoadStep step) {
    LoadSteps& l = load_steps();
    bool run_now = false;
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        if (step == nullptr || l.count == l.steps.size()) {
            return false;
        }
        l.steps[l.count++] = step;
        run_now = l.ran;
    }
    if (run_now) {
        step();
    }
    return true;
}

void run_load_steps() {
    LoadSteps& l = load_steps();
    std::array<LoadStep, 8> steps{};
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        l.ran = true;
        steps = l.steps;
        count = l.count;
    }
    // Without the table's lock: a step may take a while (the splash is shown for two seconds)
    // and may register nothing while it runs.
    for (size_t i = 0; i < count; ++i) {
        steps[i]();
    }
}

}  // namespace ocutrax::entry
