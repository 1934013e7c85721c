#include "features/not_simulated.h"

namespace ocutrax_sim {

namespace {

std::string read_bitmap(Scanner& in, Command& c) {
    if (!read_numbers(in, 5, false, &c.numbers) || !in.at_end() || !in_range(c.numbers[0], 0, 1) ||
        !in_range(c.numbers[3], 1, 32767) || !in_range(c.numbers[4], 1, 32767)) {
        return "grey x y width height";
    }
    return {};
}

}  // namespace

std::unique_ptr<Feature> make_not_simulated(Tracker& tracker) {
    return std::make_unique<NotSimulated>(tracker);
}

void NotSimulated::routes(Routes& routes) {
    routes.command(
        {"start_bitmap_transfer", "G X Y W H", "backdrop bitmaps (not simulated yet: code 5)",
         read_bitmap},
        [](const Command&) {
            return CommandResult{command_unavailable, "bitmap transfer is not simulated yet"};
        });
    // No bitmap transfer runs, so there is nothing to end.
    routes.command({"stop_bitmap_transfer", "", "end a bitmap transfer", form::none},
                   [](const Command&) { return CommandResult{}; });
}

}  // namespace ocutrax_sim
