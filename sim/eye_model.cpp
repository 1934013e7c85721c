#include "eye_model.h"

#include <algorithm>
#include <cmath>

#include "eye_model_events.h"
#include "eye_model_fixation.h"
#include "eye_model_profiles.h"
#include "eye_model_random.h"
#include "eye_model_saccade.h"
#include "eye_model_scanning.h"

namespace ocutrax_sim {

namespace {

// The display spans about 40 degrees of the subject's view across.
constexpr double display_degrees = 40.0;
constexpr double update_ms = 200.0;  // fixation updates every 200 ms of a fixation
// The two eyes look a few pixels apart, as real eyes never quite converge on one point.
constexpr double eye_offset_x[2] = {-3.0, 3.0};
constexpr double eye_offset_y[2] = {1.0, -1.0};
constexpr double pupil_scale[2] = {1.0, 0.96};
constexpr double pi = 3.14159265358979323846;

// Fixational motion. The noise settles at this standard deviation on each axis (degrees; 0.18
// pixel on the default display); the drift is a random walk of this diffusion coefficient
// (deg^2/s); both are scaled for each fixation by a log-normal factor.
constexpr double noise_deg = 0.007;
constexpr double noise_spread = 0.3;
constexpr double drift_diffusion = 0.006;
constexpr double drift_spread = 0.5;
// Microsaccades: none in the first part of a fixation nor right after another one; amplitudes
// log-normal around a third of a degree.
constexpr double microsaccade_refractory_ms = 100.0;
constexpr double microsaccade_median_deg = 0.35;
// Saccades: their duration scatters about 10 % around the main sequence; the gain falls a
// little short of 1, more so for long saccades, and about half of them overshoot into a
// glissade.
constexpr double duration_scatter = 0.1;
constexpr double glissade_share = 0.5;
constexpr double correction_threshold_deg = 0.5;
constexpr double correction_share = 0.7;
// The time before a corrective saccade (log-normal, ms).
constexpr double correction_latency_ms = 130.0;
// A target within this distance is held without a saccade: microsaccades bring the eye to it.
constexpr double no_saccade_deg = 0.75;
// Blinks: log-normal durations around 150 ms; the share that carries a gaze shift rises with
// the shift's size.
constexpr double blink_median_ms = 150.0;
constexpr double blink_spread = 0.35;

double distance(GazePoint a, GazePoint b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace

class EyeModel::Impl {
  public:
    Impl(std::uint32_t seed, unsigned rate, const DisplayRect& display, bool eye0, bool eye1,
         EyeProfile profile);

    void next(std::uint32_t time_ms, EyeFrame* frame, std::vector<EyeEvent>* events);
    void finish(std::vector<EyeEvent>* events);
    void look_at(double x, double y);
    void look_freely();
    double pixels_per_degree() const { return ppd_; }

  private:
    enum class FixationKind { free, before_correction, holding };

    unsigned samples(double ms) const {
        return static_cast<unsigned>(std::clamp(std::lround(ms / period_ms_), 1l, 2'000'000'000l));
    }
    GazePoint position() const { return {base_.x + glissade_.x(), base_.y + glissade_.y()}; }

    void begin_fixation(FixationKind kind);
    void begin_saccade(GazePoint target);
    void begin_blink(std::optional<GazePoint> shift_to);
    void after_fixation();
    // Where a saccade from the gaze towards target lands; plans the correction it may need and
    // the point the next fixation holds on to.
    GazePoint land(GazePoint target);
    // A saccade's duration with its scatter, and the movement that covers (dx, dy) in it.
    Movement rapid_movement(double dx, double dy, double amplitude_deg, unsigned at_most);
    double free_fixation_ms();
    // A held fixation lasts until the next blink.
    double hold_ms() {
        return p_.blinks_per_minute > 0 ? random_.exponential(60000.0 / p_.blinks_per_minute)
                                        : 1e12;
    }
    double latency_ms();
    void hold(GazePoint target);
    void move_in_fixation();

    const EyeProfileParameters& p_;
    EyeRandom random_;
    unsigned rate_;
    double period_ms_;
    bool recorded_[2];
    double ppd_;
    std::unique_ptr<Scanner> scanner_;
    EyeEvents events_;

    EyePhase phase_ = EyePhase::fixation;
    bool started_ = false;
    unsigned phase_samples_ = 0;  // samples the phase lasts
    unsigned phase_index_ = 0;    // samples of it so far
    unsigned undecided_ = 0;      // open-eye samples since the last choice whether to blink

    GazePoint base_;  // where the eyes point, without the glissade
    GazePoint aim_;   // what the fixation holds on to: microsaccades correct towards it
    Movement movement_;
    unsigned movement_start_ = 0;  // the phase's sample at which movement_ begins (blinks)
    Glissade glissade_;
    GazePoint overshoot_;  // of the saccade under way, for the glissade after it

    std::optional<GazePoint> correction_;  // a corrective saccade is due after this fixation
    std::optional<GazePoint> planned_;     // the next saccade, put off by a blink
    std::optional<GazePoint> look_;        // a point to look at once look_wait_ has run out
    unsigned look_wait_ = 0;
    bool holding_ = false;  // the eyes hold on hold_ rather than scan
    GazePoint hold_;

    double noise_sd_ = 0;  // of the fixation under way, pixels
    double drift_sd_ = 0;  // pixels per sample on each axis
    unsigned microsaccade_wait_ = 0;
    GazeNoise noise_[2];

    double pupil_base_ = 1100;
    double pupil_walk_ = 0;
    EyePoint last_[2];
    std::uint64_t samples_made_ = 0;
};

EyeModel::Impl::Impl(std::uint32_t seed, unsigned rate, const DisplayRect& display, bool eye0,
                     bool eye1, EyeProfile profile)
    : p_(eye_profile_parameters(profile)),
      random_(seed),
      rate_(rate),
      period_ms_(1000.0 / rate),
      recorded_{eye0, eye1},
      ppd_((display.right - display.left + 1) / display_degrees),
      scanner_(make_scanner(profile, display, ppd_)),
      events_(eye0, eye1, static_cast<unsigned>(update_ms / period_ms_)),
      glissade_(period_ms_),
      noise_{GazeNoise(period_ms_), GazeNoise(period_ms_)} {
    const Point centre = display_centre(display);
    base_ = {static_cast<double>(centre.x), static_cast<double>(centre.y)};
    aim_ = base_;
    if (p_.holds) {
        holding_ = true;
        hold_ = base_;
    }
}

double EyeModel::Impl::free_fixation_ms() {
    return std::max(p_.fixation_shortest,
                    random_.ex_gaussian(p_.fixation_mu, p_.fixation_sigma, p_.fixation_tau));
}

double EyeModel::Impl::latency_ms() {
    // The reciprocal of a normally distributed rate of rise: the right-skewed latencies of
    // saccades to a target that appears, none beyond two thirds of a second.
    return 1000.0 / std::max(1.5, p_.latency_rate_mean + random_.normal(p_.latency_rate_sd));
}

void EyeModel::Impl::begin_fixation(FixationKind kind) {
    phase_ = EyePhase::fixation;
    double ms = 0;
    switch (kind) {
        case FixationKind::free:
            ms = free_fixation_ms();
            break;
        case FixationKind::before_correction:
            ms = std::clamp(random_.lognormal(correction_latency_ms, 0.3), 60.0, 300.0);
            break;
        case FixationKind::holding:
            ms = hold_ms();
            break;
    }
    phase_samples_ = samples(ms);
    noise_sd_ = noise_deg * ppd_ * random_.lognormal(1.0, noise_spread);
    const double diffusion = drift_diffusion * random_.lognormal(1.0, drift_spread);
    drift_sd_ = std::sqrt(2.0 * diffusion * period_ms_ / 1000.0) * ppd_;
    microsaccade_wait_ =
        samples(microsaccade_refractory_ms + random_.exponential(p_.microsaccade_wait_ms));
    if (overshoot_.x != 0 || overshoot_.y != 0) {
        base_.x -= overshoot_.x;
        base_.y -= overshoot_.y;
        glissade_.start(overshoot_.x, overshoot_.y);
        overshoot_ = {};
    }
}

Movement EyeModel::Impl::rapid_movement(double dx, double dy, double amplitude_deg,
                                        unsigned at_most) {
    const double ms = main_sequence_ms(amplitude_deg) * random_.lognormal(1.0, duration_scatter);
    const double share = std::clamp(peak_share(ms) + random_.normal(0.02), 0.25, 0.55);
    return Movement(dx, dy, std::clamp(samples(ms), 2u, std::max(2u, at_most)), share);
}

GazePoint EyeModel::Impl::land(GazePoint target) {
    const GazePoint from = position();
    const double dx = target.x - from.x;
    const double dy = target.y - from.y;
    const double amplitude = std::hypot(dx, dy) / ppd_;
    // Saccades fall a little short, long ones more, with a few per cent of scatter in gain and
    // a degree or so in direction.
    const double gain = 1.0 - (0.02 + 0.004 * amplitude) + random_.normal(0.05);
    const double turn = random_.normal(0.025);
    const GazePoint landing{from.x + gain * (dx * std::cos(turn) - dy * std::sin(turn)),
                            from.y + gain * (dx * std::sin(turn) + dy * std::cos(turn))};
    // An error of a degree or more is always corrected, a smaller one often.
    correction_.reset();
    const double error = distance(landing, target) / ppd_;
    if (error > correction_threshold_deg && (error >= 1.0 || random_.chance(correction_share))) {
        correction_ = target;
    }
    aim_ = holding_ && !correction_ ? hold_ : landing;
    return landing;
}

void EyeModel::Impl::begin_saccade(GazePoint target) {
    phase_ = EyePhase::saccade;
    // The eyes leave from where they are, glissade and all; a microsaccade under way is cut off.
    base_ = position();
    glissade_.stop();
    const GazePoint from = base_;
    const GazePoint landing = land(target);
    const double dx = landing.x - from.x;
    const double dy = landing.y - from.y;
    const double amplitude = std::hypot(dx, dy) / ppd_;
    overshoot_ = {};
    if (amplitude >= 1.0 && random_.chance(glissade_share)) {
        const double o = std::min(random_.lognormal(0.1 + 0.02 * amplitude, 0.4), 0.8) * ppd_;
        overshoot_ = {dx / (amplitude * ppd_) * o, dy / (amplitude * ppd_) * o};
    }
    movement_ = rapid_movement(dx + overshoot_.x, dy + overshoot_.y, amplitude, 2'000'000'000u);
    movement_start_ = 0;
    phase_samples_ = static_cast<unsigned>(movement_.samples());
}

void EyeModel::Impl::begin_blink(std::optional<GazePoint> shift_to) {
    phase_ = EyePhase::blink;
    phase_samples_ = std::max(
        2u, samples(std::clamp(random_.lognormal(blink_median_ms, blink_spread), 70.0, 500.0)));
    base_ = position();
    glissade_.stop();
    movement_ = {};
    undecided_ = 0;
    if (shift_to) {
        // The gaze shift happens behind the closed lid, in the middle of the blink.
        const GazePoint from = base_;
        const GazePoint landing = land(*shift_to);
        const double dx = landing.x - from.x;
        const double dy = landing.y - from.y;
        movement_ = rapid_movement(dx, dy, std::hypot(dx, dy) / ppd_, phase_samples_ - 1);
        movement_start_ = static_cast<unsigned>((phase_samples_ - movement_.samples()) / 2);
    } else if (holding_) {
        // After the blink the eyes come back to the target a little off it.
        base_.x += random_.normal(0.1) * ppd_;
        base_.y += random_.normal(0.1) * ppd_;
    }
}

void EyeModel::Impl::hold(GazePoint target) {
    holding_ = true;
    // Where the subject holds a target is a little off its centre, differently each time.
    hold_ = {target.x + random_.normal(0.1) * ppd_, target.y + random_.normal(0.1) * ppd_};
}

void EyeModel::Impl::after_fixation() {
    if (look_ && look_wait_ == 0) {
        hold(*look_);
        look_.reset();
        begin_saccade(hold_);
        return;
    }
    if (correction_) {
        const GazePoint target = *correction_;
        begin_saccade(target);
        return;
    }
    if (holding_) {
        begin_blink(std::nullopt);
        return;
    }
    GazePoint to;
    if (planned_) {
        to = *planned_;
        planned_.reset();
    } else {
        to = scanner_->next(position(), random_);
    }
    // Blinks come at the profile's rate over the time the eyes have been open since the last
    // choice; about half carry the gaze shift, large shifts more often, and the others put it
    // off.
    const double open_ms = undecided_ * period_ms_;
    undecided_ = 0;
    if (random_.chance(1.0 - std::exp(-p_.blinks_per_minute * open_ms / 60000.0))) {
        const double amplitude = distance(position(), to) / ppd_;
        if (random_.chance(std::min(0.9, 0.5 + 0.04 * amplitude))) {
            begin_blink(to);
        } else {
            planned_ = to;
            begin_blink(std::nullopt);
        }
        return;
    }
    begin_saccade(to);
}

void EyeModel::Impl::move_in_fixation() {
    base_.x += random_.normal(drift_sd_);
    base_.y += random_.normal(drift_sd_);
    if (movement_.active()) {
        double dx = 0, dy = 0;
        movement_.step(&dx, &dy);
        base_.x += dx;
        base_.y += dy;
    } else if (microsaccade_wait_ > 0 && --microsaccade_wait_ == 0) {
        const double amplitude =
            std::clamp(random_.lognormal(microsaccade_median_deg, 0.4), 0.1, 1.0);
        // Mostly back towards the point the fixation holds when the drift has carried the eye
        // off it, otherwise in any direction.
        const double off = distance(base_, aim_) / ppd_;
        const double angle =
            random_.chance(std::min(1.0, off / 0.3))
                ? std::atan2(aim_.y - base_.y, aim_.x - base_.x) + random_.normal(0.35)
                : random_.uniform(0.0, 2 * pi);
        Movement m = rapid_movement(amplitude * ppd_ * std::cos(angle),
                                    amplitude * ppd_ * std::sin(angle), amplitude, 2'000'000'000u);
        // One that the fixation would cut short is left out.
        if (phase_index_ + m.samples() + 2 < phase_samples_) {
            movement_ = std::move(m);
        }
        microsaccade_wait_ =
            samples(microsaccade_refractory_ms + random_.exponential(p_.microsaccade_wait_ms));
    }
    double gx = 0, gy = 0;
    glissade_.step(&gx, &gy);
}

void EyeModel::Impl::next(std::uint32_t time_ms, EyeFrame* frame, std::vector<EyeEvent>* events) {
    if (look_ && look_wait_ > 0) {
        --look_wait_;
    }
    if (!started_) {
        started_ = true;
        phase_index_ = 0;
        begin_fixation(holding_ ? FixationKind::holding : FixationKind::free);
        events_.begin(phase_);
    } else {
        if (phase_ == EyePhase::fixation && look_ && look_wait_ == 0) {
            if (distance(position(), *look_) / ppd_ < no_saccade_deg) {
                // Close enough already: the fixation goes on, holding the new point.
                hold(*look_);
                look_.reset();
                aim_ = hold_;
                correction_.reset();
                phase_samples_ = phase_index_ + samples(hold_ms());
            } else {
                // The fixation ends now, unless it began too recently for a new saccade.
                phase_samples_ =
                    std::min(phase_samples_, std::max(phase_index_, samples(p_.fixation_shortest)));
            }
        }
        if (phase_index_ >= phase_samples_) {
            events_.end(events);
            const EyePhase ended = phase_;
            phase_index_ = 0;
            if (ended == EyePhase::fixation) {
                after_fixation();
            } else {
                begin_fixation(correction_ ? FixationKind::before_correction
                               : holding_  ? FixationKind::holding
                                           : FixationKind::free);
            }
            events_.begin(phase_);
        }
    }

    // The eyes' common path.
    const GazePoint before = position();
    double dx = 0, dy = 0;
    switch (phase_) {
        case EyePhase::fixation:
            move_in_fixation();
            break;
        case EyePhase::saccade:
            movement_.step(&dx, &dy);
            break;
        case EyePhase::blink:
            if (phase_index_ >= movement_start_) {
                movement_.step(&dx, &dy);
            }
            break;
    }
    base_.x += dx;
    base_.y += dy;
    const GazePoint now = position();
    frame->velocity = distance(before, now) / ppd_ * rate_;

    // The pupil: a slow swing over about 7 s of the recording (counted in samples, not on the
    // tracker's clock, so that a seed gives one path whenever the recording starts) and a
    // bounded random walk.
    pupil_walk_ = std::clamp(pupil_walk_ + random_.normal(0.5), -150.0, 150.0);
    const double elapsed_ms = static_cast<double>(samples_made_++) * period_ms_;
    const double pupil = pupil_base_ + 120.0 * std::sin(2 * pi * elapsed_ms / 7000.0) + pupil_walk_;

    const bool last_of_phase = phase_index_ + 1 >= phase_samples_;
    for (int e = 0; e < 2; ++e) {
        EyePoint& p = frame->eye[e];
        // The noise is drawn for both eyes whichever are recorded, so that one seed gives one
        // path for every choice of eyes.
        double nx = 0, ny = 0;
        noise_[e].step(random_, noise_sd_, &nx, &ny);
        p = {};
        if (!recorded_[e]) {
            continue;
        }
        p.x = now.x + eye_offset_x[e] + nx;
        p.y = now.y + eye_offset_y[e] + ny;
        p.valid = phase_ != EyePhase::blink;
        p.pupil = p.valid ? pupil * pupil_scale[e] : 0.0;
        double eye_velocity = 0;
        if (p.valid && last_[e].valid) {
            eye_velocity = std::hypot(p.x - last_[e].x, p.y - last_[e].y) / ppd_ * rate_;
        }
        events_.add(e, p, eye_velocity, time_ms, last_of_phase, events);
        last_[e] = p;
    }
    ++phase_index_;
    if (phase_ != EyePhase::blink) {
        ++undecided_;
    }
}

void EyeModel::Impl::finish(std::vector<EyeEvent>* events) {
    if (started_) {
        events_.end(events);
        started_ = false;
    }
}

void EyeModel::Impl::look_at(double x, double y) {
    look_ = GazePoint{x, y};
    look_wait_ = samples(latency_ms());
}

void EyeModel::Impl::look_freely() {
    look_.reset();
    if (p_.holds || !holding_) {
        return;
    }
    holding_ = false;
    aim_ = base_;
    if (phase_ == EyePhase::fixation) {
        phase_samples_ = phase_index_ + samples(free_fixation_ms());
    }
}

EyeModel::EyeModel(std::uint32_t seed, unsigned rate, const DisplayRect& display, bool eye0,
                   bool eye1, EyeProfile profile)
    : impl_(std::make_unique<Impl>(seed, rate, display, eye0, eye1, profile)) {}

EyeModel::~EyeModel() = default;

void EyeModel::next(std::uint32_t time_ms, EyeFrame* frame, std::vector<EyeEvent>* events) {
    impl_->next(time_ms, frame, events);
}

void EyeModel::finish(std::vector<EyeEvent>* events) {
    impl_->finish(events);
}

void EyeModel::look_at(double x, double y) {
    impl_->look_at(x, y);
}

void EyeModel::look_freely() {
    impl_->look_freely();
}

double EyeModel::pixels_per_degree() const {
    return impl_->pixels_per_degree();
}

}  // namespace ocutrax_sim
