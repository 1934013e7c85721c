/*
 * Dumps each seed to its own file, numbered from zero in list order, and ends the process before
 * fuzzing starts.
 */
#include "seeds.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ocutrax_fuzz {

void write_seeds_if_asked(const std::vector<Seed>& seeds) {
    const char* dir = std::getenv("OCUTRAX_WRITE_SEEDS");
    if (dir == nullptr) {
        return;
    }
    int index = 0;
    for (const Seed& seed : seeds) {
        const std::string path = std::string(dir) + "/seed-" + std::to_string(index++);
        // A file that cannot be opened is skipped, though its number stays used.
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.data(), 1, seed.size(), f);
            std::fclose(f);
        }
    }
    std::exit(0);
}

}  // namespace ocutrax_fuzz
