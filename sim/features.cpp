// The registration list: every feature of the simulated tracker, in the order the engine
// consults them (for the work due, the header bits, keys, events, ending activities and the
// manual page). It is the one place a feature is named: a new feature brings its own files
// (features/NAME.h and features/NAME.cpp, which defines make_NAME) and one line here.
#include "feature.h"

#define OCUTRAX_SIM_FEATURES(FEATURE) \
    FEATURE(connection)               \
    FEATURE(clock_control)            \
    FEATURE(modes)                    \
    FEATURE(commands)                 \
    FEATURE(recording)                \
    FEATURE(playback)                 \
    FEATURE(keys)                     \
    FEATURE(files)                    \
    FEATURE(messages)                 \
    FEATURE(backdrop)                 \
    FEATURE(camera)

namespace ocutrax_sim {

#define OCUTRAX_SIM_DECLARE(name) std::unique_ptr<Feature> make_##name(Tracker& tracker);
OCUTRAX_SIM_FEATURES(OCUTRAX_SIM_DECLARE)
#undef OCUTRAX_SIM_DECLARE

namespace {

#define OCUTRAX_SIM_ENTRY(name) FeatureEntry{#name, &make_##name},
constexpr FeatureEntry entries[] = {OCUTRAX_SIM_FEATURES(OCUTRAX_SIM_ENTRY)};
#undef OCUTRAX_SIM_ENTRY

}  // namespace

std::span<const FeatureEntry> registered_features() {
    return entries;
}

}  // namespace ocutrax_sim
