#include "eye_model_profiles.h"

#include <cctype>

namespace ocutrax_sim {

namespace {

// Scene viewing: fixations about 330 ms on average, saccades of about 4 deg (mode near 2.5),
// blinks about 15 a minute.
constexpr EyeProfileParameters scene{192.0, 45.0, 152.0, 80.0, 2.5, 1.9, 17.0, 300.0};
// Silent reading: fixations about 230 ms, forward saccades of about 2 deg (the reading scanner
// adds regressions and return sweeps), few blinks.
constexpr EyeProfileParameters reading{162.0, 30.0, 78.0, 80.0, 4.0, 0.55, 4.5, 300.0};
// Visual search: fixations about 275 ms, saccades of about 3 deg between the items.
constexpr EyeProfileParameters search{185.0, 40.0, 100.0, 80.0, 3.0, 1.0, 10.0, 300.0};
// Steady fixation on a target: only microsaccades, drift and blinks move the eyes.
constexpr EyeProfileParameters fixation{0.0, 0.0, 0.0, 80.0, 0.0, 0.0, 12.0, 450.0, 5.0, 1.0, true};

struct Named {
    EyeProfile profile;
    const char* name;
    const EyeProfileParameters* parameters;
};

constexpr Named profiles[] = {
    {EyeProfile::scene, "scene", &scene},
    {EyeProfile::reading, "reading", &reading},
    {EyeProfile::search, "search", &search},
    {EyeProfile::fixation, "fixation", &fixation},
};

}  // namespace

const EyeProfileParameters& eye_profile_parameters(EyeProfile profile) {
    for (const Named& p : profiles) {
        if (p.profile == profile) {
            return *p.parameters;
        }
    }
    return scene;
}

const char* eye_profile_name(EyeProfile profile) {
    for (const Named& p : profiles) {
        if (p.profile == profile) {
            return p.name;
        }
    }
    return "scene";
}

std::optional<EyeProfile> eye_profile_named(std::string_view name) {
    for (const Named& p : profiles) {
        const std::string_view known = p.name;
        bool same = known.size() == name.size();
        for (std::size_t i = 0; same && i < name.size(); ++i) {
            same = std::tolower(static_cast<unsigned char>(name[i])) == known[i];
        }
        if (same) {
            return p.profile;
        }
    }
    return std::nullopt;
}

}  // namespace ocutrax_sim
