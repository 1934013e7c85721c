// The floating-point forms of samples and eye events: positions, sizes, velocities and
// resolutions as 32-bit floats, divided back by the prescalers in force when converted.
#pragma once

#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::data {

// Converts by the type stored in the record: 200 gives a float sample, 1 to 10 a float event.
// Returns false (and writes nothing) for any other type. Called with the link lock held.
bool convert_to_float(const void* record, void* out);

int16_t get_float_data(void* buffer);
int16_t newest_float_sample(float_sample_record* buffer);
int16_t mode_data(int16_t* out1, int16_t* out2, int16_t* out3, int16_t* out4);

}  // namespace ocutrax::data
