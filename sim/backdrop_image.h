// The tracker's side of a backdrop picture: the codes the display computer packs a backdrop
// in, read back into the colours the operator sees, and the picture written as a PNG file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tracker_sim.h"

namespace ocutrax_sim {

// The bytes a backdrop of width x rows takes in the code of `levels`.
std::size_t backdrop_code_length(int width, int rows, int levels);

// Reads the packed rows (bottom row first) back into colours: each level becomes the byte
// value level x 255 / (levels - 1). False when there are too few bytes or levels is not one of
// 2 (three bit planes a row: red, green, blue), 4 (two bit planes of a grey level a row), 5
// (7-bit codes 25 red + 5 green + blue) and 32 (5-bit grey levels).
bool decode_backdrop(std::span<const std::uint8_t> code, int width, int rows, int levels,
                     BackdropImage* out);

// Writes the picture as an 8-bit RGB PNG: false, with the reason in *error, when it cannot.
bool write_backdrop_png(const BackdropImage& image, const std::string& path, std::string* error);

}  // namespace ocutrax_sim
