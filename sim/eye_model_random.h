// The one seeded generator behind the simulated eyes and the distributions they draw from. Every
// draw goes through it, so a seed gives one recording.
#pragma once

#include <cstdint>
#include <random>

namespace ocutrax_sim {

class EyeRandom {
  public:
    explicit EyeRandom(std::uint32_t seed) : engine_(seed) {}

    double uniform(double low = 0.0, double high = 1.0);
    bool chance(double probability) { return uniform() < probability; }
    // Normal with mean 0.
    double normal(double sd);
    double exponential(double mean);
    // Log-normal: half the draws below median; sigma is the spread of the logarithm.
    double lognormal(double median, double sigma);
    double gamma(double shape, double scale);
    // A normal and an exponential added: the usual shape of fixation durations, a near-normal
    // body with a long right tail of mean tau.
    double ex_gaussian(double mu, double sigma, double tau);

  private:
    std::mt19937 engine_;
};

}  // namespace ocutrax_sim
