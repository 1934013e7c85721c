// Makes the library's three feedback sounds and writes them as a C++ source of samples that is
// compiled into the library: 16-bit mono PCM at 22,050 samples per second.
//   123 target:  about 18 ms, a short high click the subject hears as each target appears;
//   124 success: about 70 ms, two rising notes;
//   125 error:   about 220 ms, a low, buzzing falling tone.
// Run at build time: make_sounds OUTPUT.cpp
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double rate = 22050.0;

std::size_t samples_for(double ms) {
    return static_cast<std::size_t>(std::lround(ms * rate / 1000.0));
}

// Linear ramps at both ends keep a sound from starting or stopping with a click of its own.
double ramps(std::size_t i, std::size_t count, double ramp_ms) {
    const double ramp = ramp_ms * rate / 1000.0;
    const double from_start = static_cast<double>(i) / ramp;
    const double to_end = static_cast<double>(count - i) / ramp;
    return std::fmin(1.0, std::fmin(from_start, to_end));
}

int16_t sample(double value) {
    return static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, value)) * 32767.0));
}

// A bright tick: 1.2 kHz with a quick rise and an exponential fall.
std::vector<int16_t> target_sound() {
    const std::size_t n = samples_for(18.0);
    std::vector<int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double envelope = ramps(i, n, 1.0) * std::exp(-t / 0.006);
        out[i] = sample(0.6 * envelope * std::sin(2.0 * std::numbers::pi * 1200.0 * t));
    }
    return out;
}

// Two notes a fifth apart (880 Hz, then 1320 Hz), each faded in and out.
std::vector<int16_t> success_sound() {
    const std::size_t first = samples_for(30.0);
    const std::size_t n = samples_for(70.0);
    std::vector<int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool high = i >= first;
        const std::size_t at = high ? i - first : i;
        const std::size_t length = high ? n - first : first;
        const double t = static_cast<double>(at) / rate;
        const double hz = high ? 1320.0 : 880.0;
        out[i] = sample(0.5 * ramps(at, length, 3.0) * std::sin(2.0 * std::numbers::pi * hz * t));
    }
    return out;
}

// A tone falling from 300 to 200 Hz with its odd harmonics (a soft square wave), so that it
// sounds unlike the other two even through a small speaker.
std::vector<int16_t> error_sound() {
    const std::size_t n = samples_for(220.0);
    std::vector<int16_t> out(n);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double progress = static_cast<double>(i) / static_cast<double>(n);
        const double hz = 300.0 - 100.0 * progress;
        phase += 2.0 * std::numbers::pi * hz / rate;
        const double wave =
            std::sin(phase) + std::sin(3.0 * phase) / 3.0 + std::sin(5.0 * phase) / 5.0;
        out[i] = sample(0.45 * ramps(i, n, 8.0) * wave);
    }
    return out;
}

void write_array(std::FILE* out, const char* name, const std::vector<int16_t>& samples) {
    std::fprintf(out, "constexpr int16_t %s[%zu] = {", name, samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::fprintf(out, "%s%d,", i % 16 == 0 ? "\n    " : " ", samples[i]);
    }
    std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds OUTPUT.cpp\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::string temporary = path + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr) {
        std::perror(temporary.c_str());
        return 1;
    }
    std::fprintf(out,
                 "// The library's feedback sounds, made by resources/make_sounds.cpp at build "
                 "time.\n#include \"calibration/default_sounds.h\"\n\n"
                 "namespace ocutrax::calibration {\n\nnamespace {\n\n");
    write_array(out, "target_samples", target_sound());
    write_array(out, "success_samples", success_sound());
    write_array(out, "error_samples", error_sound());
    std::fprintf(out,
                 "}  // namespace\n\n"
                 "std::span<const int16_t> default_sound(int resource) {\n"
                 "    switch (resource) {\n"
                 "        case target_sound_resource:\n"
                 "            return target_samples;\n"
                 "        case success_sound_resource:\n"
                 "            return success_samples;\n"
                 "        case error_sound_resource:\n"
                 "            return error_samples;\n"
                 "        default:\n"
                 "            return {};\n"
                 "    }\n"
                 "}\n\n"
                 "}  // namespace ocutrax::calibration\n");
    const bool written = std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
