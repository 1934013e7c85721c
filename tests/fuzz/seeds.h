// Seed corpora: a fuzz target started with OCUTRAX_WRITE_SEEDS=DIR writes its seeds (valid
// packets of every kind it reads) into DIR and exits, so the bounded fuzz run starts from them.
#pragma once

#include <cstdint>
#include <vector>

namespace ocutrax_fuzz {

using Seed = std::vector<uint8_t>;

// Writes the seeds and exits when the variable is set; returns otherwise.
void write_seeds_if_asked(const std::vector<Seed>& seeds);

}  // namespace ocutrax_fuzz
