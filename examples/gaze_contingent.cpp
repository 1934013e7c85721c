// A gaze-contingent display against the tracker (the simulated one, ocutrax-tracker-sim, at
// its default address): a sharp picture seen through a window that follows the gaze, over a
// blurred copy of it, for a few seconds. Saves the last frame when a picture's path is given.
//
//   gaze_contingent [SECONDS [PICTURE.png]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo_steps.h"
#include "ocutrax/ocutrax.h"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    if (!(seconds > 0 && seconds <= 3600)) {
        std::fprintf(stderr, "usage: gaze_contingent [SECONDS (0 to 3600)] [PICTURE.png]\n");
        return 2;
    }
    const std::string picture = argc > 2 ? argv[2] : "";
    if (open_ocutrax_connection(0) != 0) {
        std::printf("no tracker answered\n");
        close_ocutrax_connection();
        return 1;
    }
    const int redraws = run_gaze_window(static_cast<uint32_t>(seconds * 1000), picture);
    close_ocutrax_connection();
    return redraws > 0 ? 0 : 1;
}
