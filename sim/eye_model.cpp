#include "eye_model.h"

#include <algorithm>
#include <cmath>

namespace ocutrax_sim {

namespace {

constexpr std::uint8_t start_blink = 3;
constexpr std::uint8_t end_blink = 4;
constexpr std::uint8_t start_saccade = 5;
constexpr std::uint8_t end_saccade = 6;
constexpr std::uint8_t start_fixation = 7;
constexpr std::uint8_t end_fixation = 8;
constexpr std::uint8_t fixation_update = 9;

// The display spans about 40 degrees of the subject's view across.
constexpr double display_degrees = 40.0;
constexpr double blink_chance = 0.12;  // after a fixation; about one blink every 3 s
constexpr double update_ms = 200.0;    // fixation updates every 200 ms of a fixation
// The two eyes look a few pixels apart, as real eyes never quite converge on one point.
constexpr double eye_offset_x[2] = {-3.0, 3.0};
constexpr double eye_offset_y[2] = {1.0, -1.0};
constexpr double pupil_scale[2] = {1.0, 0.96};
constexpr double noise_px = 0.15;
constexpr double pi = 3.14159265358979323846;

}  // namespace

void EyeModel::Accumulator::add(const EyePoint& p, double velocity, std::uint32_t time) {
    if (count == 0) {
        start_time = time;
        start = p;
        start_velocity = velocity;
    }
    last = p;
    last_velocity = velocity;
    if (p.valid) {
        sum_x += p.x;
        sum_y += p.y;
        sum_pupil += p.pupil;
        ++valid;
    }
    sum_velocity += velocity;
    peak_velocity = std::max(peak_velocity, velocity);
    ++count;
}

EyePoint EyeModel::Accumulator::average() const {
    if (valid == 0) {
        return {};
    }
    return {true, sum_x / valid, sum_y / valid, sum_pupil / valid};
}

EyeModel::EyeModel(std::uint32_t seed, unsigned rate, const DisplayRect& display, bool eye0,
                   bool eye1)
    : random_(seed),
      rate_(rate),
      display_(display),
      recorded_{eye0, eye1},
      pixels_per_degree_((display.right - display.left + 1) / display_degrees),
      period_ms_(1000.0 / rate) {
    update_samples_ = static_cast<unsigned>(update_ms / period_ms_);
    const Point centre = display_centre(display);
    x_ = centre.x;
    y_ = centre.y;
}

double EyeModel::uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
}

double EyeModel::normal(double sd) {
    return std::normal_distribution<double>(0.0, sd)(random_);
}

void EyeModel::new_target() {
    const double width = display_.right - display_.left;
    const double height = display_.bottom - display_.top;
    from_x_ = x_;
    from_y_ = y_;
    // A target 2 to 20 degrees away, inside the middle 80 % of the display.
    for (int attempt = 0; attempt < 20; ++attempt) {
        to_x_ = display_.left + width * uniform(0.1, 0.9);
        to_y_ = display_.top + height * uniform(0.1, 0.9);
        const double amplitude = std::hypot(to_x_ - x_, to_y_ - y_) / pixels_per_degree_;
        if (amplitude >= 2.0 && amplitude <= 20.0) {
            return;
        }
    }
}

void EyeModel::begin_phase(Phase phase) {
    phase_ = phase;
    phase_index_ = 0;
    double ms = 0;
    switch (phase) {
        case Phase::fixation: {
            ms = uniform(150.0, 500.0);
            // A slow drift of up to 0.5 deg/s in some direction.
            const double angle = uniform(0.0, 2 * pi);
            const double speed = uniform(0.0, 0.5) * pixels_per_degree_ / rate_;
            drift_x_ = speed * std::cos(angle);
            drift_y_ = speed * std::sin(angle);
            break;
        }
        case Phase::saccade: {
            new_target();
            const double amplitude =
                std::hypot(to_x_ - from_x_, to_y_ - from_y_) / pixels_per_degree_;
            ms = std::clamp(21.0 + 2.2 * amplitude, 20.0, 80.0);
            break;
        }
        case Phase::blink:
            ms = uniform(100.0, 200.0);
            break;
    }
    phase_samples_ = std::max(2u, static_cast<unsigned>(std::lround(ms / period_ms_)));
}

void EyeModel::end_phase(std::vector<EyeEvent>* events) {
    const std::uint8_t type = phase_ == Phase::fixation  ? end_fixation
                              : phase_ == Phase::saccade ? end_saccade
                                                         : end_blink;
    for (int e = 0; e < 2; ++e) {
        const Accumulator& a = phase_acc_[e];
        if (!recorded_[e] || a.count == 0) {
            continue;
        }
        EyeEvent ev;
        ev.type = type;
        ev.eye = e;
        ev.start_time = a.start_time;
        ev.end_time = last_time_;
        ev.start = a.start;
        ev.end = a.last;
        if (phase_ != Phase::blink) {
            ev.average = a.average();
        }
        ev.start_velocity = a.start_velocity;
        ev.end_velocity = a.last_velocity;
        ev.average_velocity = a.sum_velocity / a.count;
        ev.peak_velocity = a.peak_velocity;
        events->push_back(ev);
    }
}

void EyeModel::next(std::uint32_t time_ms, EyeFrame* frame, std::vector<EyeEvent>* events) {
    bool starting = false;
    if (!started_) {
        started_ = true;
        begin_phase(Phase::fixation);
        starting = true;
    } else if (phase_index_ >= phase_samples_) {
        end_phase(events);
        Phase following = Phase::fixation;
        if (phase_ == Phase::fixation) {
            following = uniform(0.0, 1.0) < blink_chance ? Phase::blink : Phase::saccade;
        }
        begin_phase(following);
        starting = true;
    }

    // The eyes' common path.
    double velocity = 0;
    const double before_x = x_;
    const double before_y = y_;
    switch (phase_) {
        case Phase::fixation:
        case Phase::blink:
            x_ += drift_x_;
            y_ += drift_y_;
            break;
        case Phase::saccade: {
            // Minimum-jerk profile: smooth start and stop, peak velocity 1.875 x mean velocity.
            const double t = static_cast<double>(phase_index_ + 1) / phase_samples_;
            const double s = t * t * t * (10.0 - 15.0 * t + 6.0 * t * t);
            x_ = from_x_ + (to_x_ - from_x_) * s;
            y_ = from_y_ + (to_y_ - from_y_) * s;
            break;
        }
    }
    velocity = std::hypot(x_ - before_x, y_ - before_y) / pixels_per_degree_ * rate_;
    frame->velocity = velocity;

    // The pupil: a slow swing over about 7 s of the recording (counted in samples, not on the
    // tracker's clock, so that a seed gives one path whenever the recording starts) and a
    // bounded random walk.
    pupil_walk_ = std::clamp(pupil_walk_ + normal(0.5), -150.0, 150.0);
    const double elapsed_ms = static_cast<double>(samples_made_++) * period_ms_;
    const double pupil = pupil_base_ + 120.0 * std::sin(2 * pi * elapsed_ms / 7000.0) + pupil_walk_;

    for (int e = 0; e < 2; ++e) {
        EyePoint& p = frame->eye[e];
        // The noise is drawn for both eyes whichever are recorded, so that one seed gives one
        // path for every choice of eyes.
        const double nx = normal(noise_px);
        const double ny = normal(noise_px);
        p = {};
        if (!recorded_[e]) {
            continue;
        }
        p.x = x_ + eye_offset_x[e] + nx;
        p.y = y_ + eye_offset_y[e] + ny;
        if (phase_ == Phase::blink) {
            p.valid = false;
            p.pupil = 0;
        } else {
            p.valid = true;
            p.pupil = pupil * pupil_scale[e];
        }
        double eye_velocity = 0;
        if (p.valid && last_[e].valid) {
            eye_velocity =
                std::hypot(p.x - last_[e].x, p.y - last_[e].y) / pixels_per_degree_ * rate_;
        }
        if (starting) {
            phase_acc_[e] = {};
            update_acc_[e] = {};
            EyeEvent ev;
            ev.type = phase_ == Phase::fixation  ? start_fixation
                      : phase_ == Phase::saccade ? start_saccade
                                                 : start_blink;
            ev.eye = e;
            ev.start_time = time_ms;
            ev.start = p;
            ev.start_velocity = eye_velocity;
            events->push_back(ev);
        }
        phase_acc_[e].add(p, eye_velocity, time_ms);
        if (phase_ == Phase::fixation) {
            update_acc_[e].add(p, eye_velocity, time_ms);
            const Accumulator& u = update_acc_[e];
            if (update_samples_ > 0 && u.count >= update_samples_ &&
                phase_index_ + 1 < phase_samples_) {
                EyeEvent ev;
                ev.type = fixation_update;
                ev.eye = e;
                ev.start_time = u.start_time;
                ev.end_time = time_ms;
                ev.start = u.start;
                ev.end = u.last;
                ev.average = u.average();
                ev.average_velocity = u.sum_velocity / u.count;
                ev.peak_velocity = u.peak_velocity;
                events->push_back(ev);
                update_acc_[e] = {};
            }
        }
        last_[e] = p;
    }
    last_time_ = time_ms;
    ++phase_index_;
}

void EyeModel::finish(std::vector<EyeEvent>* events) {
    if (started_) {
        end_phase(events);
        started_ = false;
    }
}

}  // namespace ocutrax_sim
