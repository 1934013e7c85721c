#include "eye_model_random.h"

#include <cmath>

namespace ocutrax_sim {

double EyeRandom::uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(engine_);
}

double EyeRandom::normal(double sd) {
    // Box-Muller with no value kept back, so that what a draw gives never hangs on the draws
    // before it.
    const double u = 1.0 - uniform();  // (0, 1]: its logarithm is finite
    const double v = uniform();
    return sd * std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.14159265358979323846 * v);
}

double EyeRandom::exponential(double mean) {
    return -mean * std::log(1.0 - uniform());
}

double EyeRandom::lognormal(double median, double sigma) {
    return median * std::exp(normal(sigma));
}

double EyeRandom::gamma(double shape, double scale) {
    // Marsaglia and Tsang; a shape below 1 is drawn at shape + 1 and scaled back.
    if (shape < 1.0) {
        return gamma(shape + 1.0, scale) * std::pow(1.0 - uniform(), 1.0 / shape);
    }
    const double d = shape - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        const double x = normal(1.0);
        const double v = std::pow(1.0 + c * x, 3);
        if (v <= 0) {
            continue;
        }
        const double u = 1.0 - uniform();
        if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) {
            return d * v * scale;
        }
    }
}

double EyeRandom::ex_gaussian(double mu, double sigma, double tau) {
    return mu + normal(sigma) + exponential(tau);
}

}  // namespace ocutrax_sim
