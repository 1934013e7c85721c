/*
 * Runs the eye model to make recordings, boils their samples and events down to statistics, and
 * sets each statistic beside the range and source it is held against. The path is simulate, then
 * measure over one or more recordings, then figures for the same profile. Measuring uses eye 0
 * alone and finds an event's samples through the recording's start time and rate, so these must
 * fit the frames. Values from all recordings are pooled before any mean, median or fit is taken. A
 * statistic with too little data behind it becomes NaN instead of a number that looks measured.
 */
#include "eye_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace eye_statistics {

using ocutrax_sim::EyeEvent;
using ocutrax_sim::EyeFrame;
using ocutrax_sim::EyeModel;
using ocutrax_sim::EyeProfile;

namespace {

// Marks a statistic that could not be measured; every ordered comparison with it is false.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double mean(const std::vector<double>& v) {
    return v.empty() ? nan
                     : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// Takes its own copy because nth_element reorders the values, and callers still need theirs in
// order.
double median(std::vector<double> v) {
    if (v.empty()) {
        return nan;
    }
    const std::size_t half = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(half), v.end());
    const double upper = v[half];
    if (v.size() % 2 == 1) {
        return upper;
    }
    // After nth_element nothing before half exceeds the upper middle value, so the lower middle is
    // the largest of that front part. For 4, 1, 3, 2 half is 2, upper is 3, the front's largest is
    // 2, and the median is 2.5.
    return (upper + *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(half))) /
           2;
}

// The third central moment over the second to the power 1.5, both divided by n. For 0, 0, 3 the
// mean is 1 and both moments are 2, giving 2 / 2.83 = 0.71. Equal values have no spread and give
// NaN, as does an empty list.
double skewness(const std::vector<double>& v) {
    const double m = mean(v);
    double m2 = 0, m3 = 0;
    for (const double x : v) {
        m2 += (x - m) * (x - m);
        m3 += (x - m) * (x - m) * (x - m);
    }
    m2 /= static_cast<double>(v.size());
    m3 /= static_cast<double>(v.size());
    return m2 > 0 ? m3 / std::pow(m2, 1.5) : nan;
}

// The range is half open: low counts, high does not. A caller that wants its upper limit included
// passes a value slightly above it.
double share(const std::vector<double>& v, double low, double high) {
    if (v.empty()) {
        return nan;
    }
    const auto n =
        std::count_if(v.begin(), v.end(), [&](double x) { return x >= low && x < high; });
    return static_cast<double>(n) / static_cast<double>(v.size());
}

// The peak of a Gaussian kernel density estimate (bandwidth 30 ms).
double density_mode(const std::vector<double>& v) {
    if (v.empty()) {
        return nan;
    }
    // Starting below zero lets the first grid point win whatever its density is.
    double best = nan, best_density = -1;
    // The mode is sought on a 2 ms grid from 40 to 1500 ms, so it is always an even number in that
    // range, and of equal peaks the earliest stays. The kernel's constant factor is left out since
    // it does not move the peak.
    for (double at = 40; at <= 1500; at += 2) {
        double density = 0;
        for (const double x : v) {
            const double z = (x - at) / 30.0;
            density += std::exp(-0.5 * z * z);
        }
        if (density > best_density) {
            best_density = density;
            best = at;
        }
    }
    return best;
}

// Pearson's coefficient of pairs a[i], b[i]. Both lists must be equally long, as b is read at each
// index of a. No pairs, or a list without spread, gives NaN.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double ma = mean(a), mb = mean(b);
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : nan;
}

// Amplitude in degrees, duration in ms, peak velocity in degrees per second.
struct Saccade {
    double amplitude, duration, peak;
};

// What the fixations' samples show, past their first 50 ms.
struct FixationalMotion {
    // One value per fixation that has enough still steps, so long fixations weigh no more than
    // short ones in the median taken later.
    std::vector<double> rms;
    // Parallel lists: entry k of next_step is the step right after entry k of step, on the same
    // axis. Horizontal and vertical pairs share the lists and must be added to both together.
    std::vector<double> step, next_step;
    std::vector<double> microsaccade_amplitudes;
    // The time searched for microsaccades, which is what their rate is divided by; fixations too
    // short to search do not count.
    double seconds = 0;
};

// Adds one fixation's motion to the totals in out. Both first and last are sample indexes inside
// the fixation, last included.
void fixational_motion(const Recording& r, std::size_t first, std::size_t last,
                       FixationalMotion* out) {
    const double to_deg = 1.0 / r.pixels_per_degree;
    // Skips the settling after the saccade that led here: 50 samples at 1000 Hz, 12 at 250 Hz.
    first += static_cast<std::size_t>(50.0 * r.rate / 1000.0);
    // At least 21 samples must be left. The threshold below cuts two from each end and takes a
    // median of the rest, which needs a fixation longer than four samples.
    if (last < first + 20 || last >= r.frames.size()) {
        return;
    }
    const std::size_t n = last - first + 1;
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = r.frames[first + i].eye[0].x * to_deg;
        y[i] = r.frames[first + i].eye[0].y * to_deg;
    }
    // Engbert and Kliegl's detector: a five-sample velocity, a threshold of 6 median-based
    // standard deviations on each axis, at least 6 ms above it.
    const double dt = 1.0 / r.rate;
    // The first and last two samples lack the neighbours a five-sample velocity needs; they stay 0
    // and are kept out of the threshold.
    std::vector<double> vx(n, 0), vy(n, 0);
    for (std::size_t i = 2; i + 2 < n; ++i) {
        // At a steady speed the outer pair of samples lies 4 dt apart and the inner pair 2 dt, so
        // their summed differences are divided by 6 dt.
        vx[i] = (x[i + 2] + x[i + 1] - x[i - 1] - x[i - 2]) / (6 * dt);
        vy[i] = (y[i + 2] + y[i + 1] - y[i - 1] - y[i - 2]) / (6 * dt);
    }
    // The spread is the median of the squares less the square of the median, so the few fast
    // samples of a microsaccade hardly raise the threshold meant to find them. The floor of 1e-12
    // keeps the root real and the divisions by the threshold finite when the gaze stands still.
    auto threshold = [&](const std::vector<double>& v) {
        std::vector<double> inner(v.begin() + 2, v.end() - 2), squares;
        for (const double a : inner) {
            squares.push_back(a * a);
        }
        const double m = median(inner);
        return 6.0 * std::sqrt(std::max(median(squares) - m * m, 1e-12));
    };
    const double tx = threshold(vx), ty = threshold(vy);
    // Rounded up to whole samples: 6 at 1000 Hz, 2 at 250 Hz.
    const auto shortest = static_cast<std::size_t>(std::ceil(6.0 * r.rate / 1000.0));
    std::vector<bool> moving(n, false);
    for (std::size_t i = 2; i + 2 < n;) {
        std::size_t j = i;
        // The axes are tested together as an ellipse: 0.8 of the threshold on both gives 0.64 +
        // 0.64 = 1.28 and counts as moving, though neither axis passes alone.
        while (j + 2 < n && std::pow(vx[j] / tx, 2) + std::pow(vy[j] / ty, 2) > 1) {
            ++j;
        }
        if (j - i >= shortest) {
            // The straight distance from the last sample before the run to the last one in it, so
            // the step into the run is included.
            out->microsaccade_amplitudes.push_back(
                std::hypot(x[j - 1] - x[i > 0 ? i - 1 : i], y[j - 1] - y[i > 0 ? i - 1 : i]));
            // Three samples on either side are marked too, since a movement's slow edges stay
            // below the threshold and would otherwise pass for noise.
            for (std::size_t k = i >= 3 ? i - 3 : 0; k < std::min(n, j + 3); ++k) {
                moving[k] = true;
            }
        }
        // Goes on after the run, or one sample further where there was none; without the second
        // case the loop would stand still.
        i = j > i ? j : i + 1;
    }
    out->seconds += static_cast<double>(n) * dt;

    double sum = 0;
    std::size_t steps = 0;
    for (std::size_t i = 1; i < n; ++i) {
        // A step is noise only if both of its samples are still.
        if (moving[i] || moving[i - 1]) {
            continue;
        }
        sum += std::pow(x[i] - x[i - 1], 2) + std::pow(y[i] - y[i - 1], 2);
        ++steps;
        // A pair of steps needs three still samples in a row. Independent noise about a fixed
        // point gives pairs a correlation of -0.5, because the middle sample enters one step with
        // plus and the other with minus; noise that changes slowly lies above that.
        if (i + 1 < n && !moving[i + 1]) {
            out->step.push_back(x[i] - x[i - 1]);
            out->next_step.push_back(x[i + 1] - x[i]);
            out->step.push_back(y[i] - y[i - 1]);
            out->next_step.push_back(y[i + 1] - y[i]);
        }
    }
    // An RMS from fewer than 20 steps would be too uncertain to stand for its fixation.
    if (steps >= 20) {
        out->rms.push_back(std::sqrt(sum / static_cast<double>(steps)));
    }
}

// Least squares of y = a + b x.
void line_fit(const std::vector<Saccade>& s, double* a, double* b, double* scatter) {
    // Amplitude is x and duration is y. The slope's divisor is zero unless at least two amplitudes
    // differ.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Saccade& v : s) {
        sx += v.amplitude;
        sy += v.duration;
        sxx += v.amplitude * v.amplitude;
        sxy += v.amplitude * v.duration;
    }
    const auto n = static_cast<double>(s.size());
    *b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    *a = (sy - *b * sx) / n;
    // The scatter is relative to the fit: with a = 21 and b = 2.2, a saccade of 10 deg is fitted
    // at 43 ms, and one that lasts 47.3 ms is off by 0.1.
    double r = 0;
    for (const Saccade& v : s) {
        const double fit = *a + *b * v.amplitude;
        r += std::pow((v.duration - fit) / fit, 2);
    }
    *scatter = std::sqrt(r / n);
}

// Least squares of peak = top (1 - exp(-amplitude / c)), c searched on a grid.
void velocity_fit(const std::vector<Saccade>& s, double* at5, double* at10, double* scatter) {
    // For a fixed c the curve is linear in top, so the best top follows directly from two sums and
    // only c has to be searched. The results are the fitted curve's values at 5 and 10 deg, not
    // averages of saccades near those sizes.
    double best_c = 0, best_top = 0, best_error = std::numeric_limits<double>::max();
    for (double c = 2.0; c <= 40.0; c += 0.05) {
        double sf = 0, sff = 0;
        for (const Saccade& v : s) {
            const double f = 1 - std::exp(-v.amplitude / c);
            sf += v.peak * f;
            sff += f * f;
        }
        // The divisor is zero if every amplitude is zero; measure passes only saccades of 1 deg or
        // more.
        const double top = sf / sff;
        double error = 0;
        for (const Saccade& v : s) {
            error += std::pow(v.peak - top * (1 - std::exp(-v.amplitude / c)), 2);
        }
        if (error < best_error) {
            best_error = error;
            best_c = c;
            best_top = top;
        }
    }
    *at5 = best_top * (1 - std::exp(-5.0 / best_c));
    *at10 = best_top * (1 - std::exp(-10.0 / best_c));
    double r = 0;
    for (const Saccade& v : s) {
        const double fit = best_top * (1 - std::exp(-v.amplitude / best_c));
        r += std::pow((v.peak - fit) / fit, 2);
    }
    *scatter = std::sqrt(r / static_cast<double>(s.size()));
}

}  // namespace

// Kept as a fraction, since samples can fall between whole milliseconds: at 2000 Hz sample 3 lies
// 1.5 ms after the start.
double Recording::sample_ms(std::size_t index) const {
    return start_ms + static_cast<double>(index) * 1000.0 / rate;
}

// Turns an event's whole-millisecond time back into a sample; the time must not lie before
// start_ms. Above 1000 Hz samples share a millisecond and the first of them is found: at 2000 Hz
// sample 3 is stamped 1 ms after the start, which gives index 2.
std::size_t Recording::index_of(std::uint32_t time_ms) const {
    return static_cast<std::size_t>(std::lround((time_ms - start_ms) * rate / 1000.0));
}

// The same arguments give the same recording. Both eyes are recorded, on the default display.
Recording simulate(EyeProfile profile, std::uint32_t seed, double seconds, unsigned rate) {
    Recording r;
    r.rate = rate;
    EyeModel model(seed, rate, ocutrax_sim::DisplayRect{}, true, true, profile);
    r.pixels_per_degree = model.pixels_per_degree();
    const auto count = static_cast<std::size_t>(rate * seconds);
    // Sized beforehand so that the model can write each frame in place.
    r.frames.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        model.next(static_cast<std::uint32_t>(std::floor(r.sample_ms(i))), &r.frames[i], &r.events);
    }
    // Must follow the last sample: it ends the phase still under way, whose end event would
    // otherwise be absent from the recording.
    model.finish(&r.events);
    return r;
}

Statistics measure(std::span<const Recording> recordings) {
    Statistics s;
    std::vector<double> fixations, amplitudes, blinks, short_shares, long_shares;
    std::vector<Saccade> saccades;
    FixationalMotion motion;
    std::size_t shifts = 0, blinks_followed = 0;
    for (const Recording& r : recordings) {
        // An event's end time is that of its last sample, so durations add one period to cover it:
        // from 1000 to 1199 ms at 1000 Hz is 200 samples, or 200 ms.
        const double period = 1000.0 / r.rate;
        s.seconds += static_cast<double>(r.frames.size()) / r.rate;
        std::vector<const EyeEvent*> ends;
        for (const EyeEvent& e : r.events) {
            if (e.eye == 0 && e.type == 8) {
                ends.push_back(&e);
            }
        }
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const EyeEvent& e = *ends[i];
            const std::size_t first = r.index_of(e.start_time), last = r.index_of(e.end_time);
            fixational_motion(r, first, last, &motion);
            // A recording's first and last fixations may be cut off by its start and end, so their
            // durations are left out, while their samples still serve for noise and microsaccades.
            // A recording with five fixations gives three durations.
            if (i > 0 && i + 1 < ends.size()) {
                fixations.push_back(e.end_time - e.start_time + period);
            }
        }
        // Set from a blink's end until the next fixation starts, and holds where the fixation
        // before the blink ended. Being local to one recording, it never pairs a blink with a
        // fixation of the next.
        std::optional<ocutrax_sim::EyePoint> before_blink;
        ocutrax_sim::EyePoint last_fixation_end;
        for (const EyeEvent& e : r.events) {
            if (e.eye != 0) {
                continue;
            }
            // This relies on the events' order: the fixation before a blink must have ended in the
            // list before the blink does.
            if (e.type == 8) {
                last_fixation_end = e.end;
            } else if (e.type == 4) {
                blinks.push_back(e.end_time - e.start_time + period);
                before_blink = last_fixation_end;
            } else if (e.type == 7 && before_blink) {
                ++blinks_followed;
                // The gaze counts as shifted when it comes back more than 1 deg from where it was
                // lost.
                if (std::hypot(e.start.x - before_blink->x, e.start.y - before_blink->y) /
                        r.pixels_per_degree >
                    1.0) {
                    ++shifts;
                }
                // Only the first fixation after a blink is compared; later ones have moved for
                // other reasons.
                before_blink.reset();
            } else if (e.type == 6) {
                const double amplitude =
                    std::hypot(e.end.x - e.start.x, e.end.y - e.start.y) / r.pixels_per_degree;
                const double duration = e.end_time - e.start_time + period;
                amplitudes.push_back(amplitude);
                saccades.push_back({amplitude, duration, e.peak_velocity});
                // Where the velocity peaks: the step into sample k covers the k-th sample period
                // of the saccade.
                const std::size_t first = r.index_of(e.start_time), last = r.index_of(e.end_time);
                // The velocity search reads the sample before the saccade and needs more than one
                // step to place a peak. Such a saccade is left out of the peak shares only; its
                // amplitude and duration are already stored.
                if (first == 0 || last >= r.frames.size() || last <= first) {
                    continue;
                }
                std::size_t peak_at = first;
                double peak = -1;
                for (std::size_t k = first; k <= last; ++k) {
                    const auto& a = r.frames[k - 1].eye[0];
                    const auto& b = r.frames[k].eye[0];
                    const double v = std::hypot(b.x - a.x, b.y - a.y);
                    if (v > peak) {
                        peak = v;
                        peak_at = k;
                    }
                }
                // Half a sample is added to point at the middle of the peak's period. With first
                // 100, last 119 and the peak at 109 this is 9.5 / 20 = 0.475.
                const double fraction = (static_cast<double>(peak_at - first) + 0.5) /
                                        static_cast<double>(last - first + 1);
                // Saccades from 30 to just under 40 ms go into neither group, which keeps short
                // and long ones clearly apart.
                if (duration < 30) {
                    short_shares.push_back(fraction);
                } else if (duration >= 40) {
                    long_shares.push_back(fraction);
                }
            }
        }
    }

    s.fixations = fixations.size();
    s.fixation_mean_ms = mean(fixations);
    s.fixation_median_ms = median(fixations);
    s.fixation_mode_ms = density_mode(fixations);
    s.fixation_skew = fixations.size() > 2 ? skewness(fixations) : nan;
    // The upper limit is merely larger than any real duration.
    s.fixation_share_over_600 = share(fixations, 600, 1e12);

    s.saccades = amplitudes.size();
    s.amplitude_median_deg = median(amplitudes);
    s.amplitude_mean_deg = mean(amplitudes);
    s.amplitude_share_below_5 = share(amplitudes, 0, 5);
    // The limit is a hair above 15 because share leaves out its upper end and exactly 15 deg
    // should count.
    s.amplitude_share_to_15 = share(amplitudes, 0, 15.0000001);
    std::vector<Saccade> fitted;
    for (const Saccade& v : saccades) {
        // Small saccades are kept out of the fits, where relative errors would weigh them heavily
        // and a zero amplitude would divide by zero.
        if (v.amplitude >= 1.0) {
            fitted.push_back(v);
        }
    }
    // Set first, so that they stay NaN when there are too few saccades to fit.
    s.duration_intercept_ms = s.duration_slope_ms = s.duration_scatter = nan;
    s.peak_velocity_5 = s.peak_velocity_10 = s.peak_velocity_scatter = nan;
    if (fitted.size() >= 10) {
        line_fit(fitted, &s.duration_intercept_ms, &s.duration_slope_ms, &s.duration_scatter);
        velocity_fit(fitted, &s.peak_velocity_5, &s.peak_velocity_10, &s.peak_velocity_scatter);
    }
    s.short_saccades = short_shares.size();
    s.long_saccades = long_shares.size();
    s.peak_share_short = short_shares.size() >= 5 ? median(short_shares) : nan;
    s.peak_share_long = long_shares.size() >= 5 ? median(long_shares) : nan;

    s.noise_rms_deg = median(motion.rms);
    s.noise_variation = motion.rms.size() > 2 ? 0 : nan;
    // The sample standard deviation over the mean, which shows how much the noise level changes
    // from one fixation to the next whatever its size.
    if (motion.rms.size() > 2) {
        const double m = mean(motion.rms);
        double v = 0;
        for (const double x : motion.rms) {
            v += (x - m) * (x - m);
        }
        s.noise_variation = std::sqrt(v / static_cast<double>(motion.rms.size() - 1)) / m;
    }
    s.step_correlation = correlation(motion.step, motion.next_step);
    s.microsaccades = motion.microsaccade_amplitudes.size();
    s.microsaccades_per_second =
        motion.seconds > 0 ? static_cast<double>(s.microsaccades) / motion.seconds : nan;
    s.microsaccade_amplitude_deg = median(motion.microsaccade_amplitudes);

    s.blinks = blinks.size();
    // Measured against the whole recorded time, unlike the microsaccade rate: 20 blinks in 120 s
    // are 10 per minute.
    s.blinks_per_minute = static_cast<double>(blinks.size()) / s.seconds * 60.0;
    s.blink_median_ms = median(blinks);
    s.blink_share_100_400 = share(blinks, 100, 400.0000001);
    // Divided by the blinks that a fixation followed, since one at the end of a recording cannot
    // show a shift.
    s.blink_shift_share = blinks_followed > 0
                              ? static_cast<double>(shifts) / static_cast<double>(blinks_followed)
                              : nan;
    return s;
}

namespace {

// The limits a figure is held to, and the wording of the published value they were set around, for
// display.
struct Range {
    double low, high;
    const char* aim;
};

// What differs between the profiles.
struct Aims {
    // Ranges that are the same for every profile that uses them stand in figures instead.
    Range fixation_mean, fixation_median, fixation_over_600;
    Range amplitude_median, amplitude_below_5;
    Range blink_rate;
    const char* fixation_source;
    const char* amplitude_source;
    const char* blink_source;
};

// The tables are built once and live until the program ends, so the returned reference stays
// valid.
const Aims& aims_of(EyeProfile profile) {
    static const Aims scene{{300, 360, "~330 ms"},
                            {230, 330, "between the mode and the mean"},
                            {0.01, 0.10, "a tail past 600 ms"},
                            {2.5, 5.0, "mean ~4 deg, mode 2-4"},
                            {0.55, 0.85, "most saccades small"},
                            {8, 25, "~17/min at rest"},
                            "Henderson & Hollingworth 1999; Rayner 1998",
                            "Rayner 1998; Bahill, Adler & Stark 1975",
                            "Bentivoglio et al. 1997"};
    static const Aims reading{{200, 260, "~225-250 ms"},
                              {190, 250, "between the mode and the mean"},
                              {0.0005, 0.03, "a few past 600 ms"},
                              {1.5, 3.0, "mean ~2 deg (7-9 letters)"},
                              {0.80, 0.98, "nearly all but return sweeps"},
                              {1.4, 10, "~4.5/min reading"},
                              "Rayner 1998; Staub et al. 2010",
                              "Rayner 1998",
                              "Bentivoglio et al. 1997; Doughty 2001"};
    static const Aims search{{250, 300, "~275 ms"},
                             {200, 275, "between the mode and the mean"},
                             {0.005, 0.08, "a tail past 600 ms"},
                             {2.0, 4.0, "mean ~3 deg"},
                             {0.70, 0.95, "most saccades small"},
                             {4, 17, "below rest, attention on a visual task"},
                             "Rayner 1998",
                             "Rayner 1998",
                             "Stern, Walrath & Goldstein 1984; Doughty 2001"};
    // The zero ranges and empty sources fill places that figures does not read for this profile;
    // only the blink rate is used.
    static const Aims fixation{{0, 0, ""}, {0, 0, ""}, {0, 0, ""},
                               {0, 0, ""}, {0, 0, ""}, {8, 21, "8-21/min in primary gaze"},
                               "",         "",         "Doughty 2001"};
    switch (profile) {
        case EyeProfile::reading:
            return reading;
        case EyeProfile::search:
            return search;
        case EyeProfile::fixation:
            return fixation;
        case EyeProfile::scene:
            // Leaves the switch for the return below it, which also gives any value outside the
            // four profiles the scene's aims.
            break;
    }
    return scene;
}

}  // namespace

std::vector<Figure> figures(EyeProfile profile, const Statistics& m) {
    const Aims& a = aims_of(profile);
    std::vector<Figure> out;
    // Measured values are passed on as they are, NaN included.
    auto add = [&](const char* name, const char* unit, double measured, Range r,
                   const char* source) {
        out.push_back({name, unit, measured, r.low, r.high, r.aim, source});
    };
    // Steady fixation has no saccades and no run of separate fixations to time, so these figures
    // would have nothing to measure.
    if (profile != EyeProfile::fixation) {
        add("fixation duration mean", "ms", m.fixation_mean_ms, a.fixation_mean, a.fixation_source);
        add("fixation duration median", "ms", m.fixation_median_ms, a.fixation_median,
            a.fixation_source);
        add("fixation duration mode", "ms", m.fixation_mode_ms, {180, 270, "~200-250 ms"},
            "Rayner 1998; Staub et al. 2010");
        add("fixation duration skew", "", m.fixation_skew, {0.5, 3.0, "right-skewed"},
            "Staub et al. 2010 (ex-Gaussian)");
        add("fixations past 600 ms", "share", m.fixation_share_over_600, a.fixation_over_600,
            a.fixation_source);
        add("saccade amplitude median", "deg", m.amplitude_median_deg, a.amplitude_median,
            a.amplitude_source);
        add("saccades below 5 deg", "share", m.amplitude_share_below_5, a.amplitude_below_5,
            a.amplitude_source);
        add("saccades up to 15 deg", "share", m.amplitude_share_to_15,
            {0.85, 1.0, "most natural saccades <= 15 deg"}, "Bahill, Adler & Stark 1975");
        add("main sequence slope", "ms/deg", m.duration_slope_ms, {1.5, 3.0, "~2.2 ms/deg"},
            "Carpenter 1988; Baloh et al. 1975");
        add("main sequence intercept", "ms", m.duration_intercept_ms, {15, 35, "~21 ms"},
            "Carpenter 1988; Baloh et al. 1975");
        add("duration scatter", "rel. RMS", m.duration_scatter, {0.05, 0.20, "~10 %"},
            "Bahill, Clark & Stark 1975");
        add("peak velocity at 5 deg", "deg/s", m.peak_velocity_5, {200, 350, "~250-300 deg/s"},
            "Baloh et al. 1975; Bahill, Clark & Stark 1975");
        add("peak velocity at 10 deg", "deg/s", m.peak_velocity_10, {330, 550, "~400-500 deg/s"},
            "Baloh et al. 1975; Bahill, Clark & Stark 1975");
        add("peak velocity scatter", "rel. RMS", m.peak_velocity_scatter, {0.05, 0.20, "~10 %"},
            "Bahill, Clark & Stark 1975");
        add("velocity peak, saccades < 30 ms", "share of duration", m.peak_share_short,
            {0.42, 0.56, "near the middle"}, "Van Opstal & Van Gisbergen 1987");
        // Long saccades may be too rare in a recording for a median, and the figure is then left
        // out. The one for short saccades is always listed, so a lack of those shows up as NaN.
        if (!std::isnan(m.peak_share_long)) {
            add("velocity peak, saccades >= 40 ms", "share of duration", m.peak_share_long,
                {0.33, 0.47, "before the middle"}, "Van Opstal & Van Gisbergen 1987");
        }
    }
    add("noise RMS sample to sample", "deg", m.noise_rms_deg, {0.005, 0.03, "~0.01-0.03 deg"},
        "Holmqvist, Nystrom & Mulvey 2012; Niehorster et al. 2020");
    add("noise step correlation", "", m.step_correlation, {-0.45, -0.05, "coloured: above -0.5"},
        "Coey et al. 2012; Niehorster et al. 2020");
    add("noise RMS between fixations", "coeff. of var.", m.noise_variation,
        {0.1, 0.6, "varies between fixations"}, "Niehorster et al. 2020");
    add("microsaccade rate", "per s", m.microsaccades_per_second, {1.0, 2.0, "1-2 per s"},
        "Martinez-Conde et al. 2004; Engbert & Kliegl 2003");
    add("microsaccade amplitude median", "deg", m.microsaccade_amplitude_deg,
        {0.15, 0.8, "below 1 deg"}, "Martinez-Conde et al. 2004; Engbert & Kliegl 2003");
    add("blink rate", "per min", m.blinks_per_minute, a.blink_rate, a.blink_source);
    add("blink duration median", "ms", m.blink_median_ms, {100, 250, "~100-400 ms, skewed"},
        "Stern, Walrath & Goldstein 1984");
    add("blinks of 100-400 ms", "share", m.blink_share_100_400, {0.7, 1.0, "most"},
        "Stern, Walrath & Goldstein 1984");
    // Steady fixation keeps to one target, so a shift across a blink is not expected of it.
    if (profile != EyeProfile::fixation) {
        add("blinks with a gaze shift", "share", m.blink_shift_share, {0.3, 0.9, "often"},
            "Evinger et al. 1994");
    }
    return out;
}

}  // namespace eye_statistics
