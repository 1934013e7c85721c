// The system version the library reports: this platform stands in for Windows NT 10.0, so the
// library takes the paths of the NT family.
#pragma once

namespace ocutrax::platform {

struct SystemVersion {
    bool nt_family = true;
    int major = 10;
    int minor = 0;
};

inline SystemVersion system_version() {
    return SystemVersion{};
}

}  // namespace ocutrax::platform
