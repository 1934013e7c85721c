/*
 * Answers a well-formed send_camera_image with command_unavailable, after its reader has checked
 * the three numbers.
 */
#include "features/not_simulated.h"

namespace ocutrax_sim {

namespace {

// Returns an empty string on success, else the expected form. The numbers are indexed only after
// read_numbers has succeeded, so the order of the tests matters.
std::string read_camera_image(Scanner& in, Command& c) {
    if (!read_numbers(in, 3, false, &c.numbers) || !in.at_end() ||
        !in_range(c.numbers[0], 0x10, 0x1F) || !in_range(c.numbers[1], 1, 32767) ||
        !in_range(c.numbers[2], 1, 32767)) {
        return "0x1T width height";
    }
    return {};
}

}  // namespace

std::unique_ptr<Feature> make_not_simulated(Tracker& tracker) {
    return std::make_unique<NotSimulated>(tracker);
}

void NotSimulated::routes(Routes& routes) {
    routes.command(
        {"send_camera_image", "0x1T W H", "camera images (not simulated yet: code 5)",
         read_camera_image},
        [](const Command&) {
            return CommandResult{command_unavailable, "camera images are not simulated yet"};
        });
}

}  // namespace ocutrax_sim
