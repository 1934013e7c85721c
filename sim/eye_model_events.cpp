/*
 * Turns the per-sample stream of each eye into start, update and end events. EyeModel::Impl calls
 * begin when a phase starts, add for each recorded eye's sample, and end before it moves to
 * another phase. Two running totals per eye feed the events: one spans the whole phase, the other
 * the current stretch of a fixation since its last update. Events are appended to the caller's
 * vector, which is not cleared here.
 */
#include "eye_model_events.h"

#include <algorithm>

namespace ocutrax_sim {

namespace {

constexpr std::uint8_t start_blink = 3;
constexpr std::uint8_t end_blink = 4;
constexpr std::uint8_t start_saccade = 5;
constexpr std::uint8_t end_saccade = 6;
constexpr std::uint8_t start_fixation = 7;
constexpr std::uint8_t end_fixation = 8;
constexpr std::uint8_t fixation_update = 9;

}  // namespace

// Velocity counts every sample, but position and pupil only valid ones, so closed-eye zeros cannot
// pull the averages towards the origin.
void EyeEvents::Accumulator::add(const EyePoint& p, double velocity, std::uint32_t time) {
    if (count == 0) {
        start_time = time;
        start = p;
        start_velocity = velocity;
    }
    last = p;
    last_time = time;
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

// Divides by the valid samples rather than by count; with none, the result is a default point
// marked invalid.
EyePoint EyeEvents::Accumulator::average() const {
    if (valid == 0) {
        return {};
    }
    return {true, sum_x / valid, sum_y / valid, sum_pupil / valid};
}

EyeEvents::EyeEvents(bool eye0, bool eye1, unsigned update_samples)
    : recorded_{eye0, eye1}, update_samples_(update_samples) {}

// Emits nothing: the start event needs a sample's time and position, so it waits for the first
// add.
void EyeEvents::begin(EyePhase phase) {
    phase_ = phase;
    for (int e = 0; e < 2; ++e) {
        phase_acc_[e] = {};
        update_acc_[e] = {};
    }
}

void EyeEvents::add(int e, const EyePoint& p, double velocity, std::uint32_t time,
                    bool last_of_phase, std::vector<EyeEvent>* events) {
    if (!recorded_[e]) {
        return;
    }
    if (phase_acc_[e].count == 0) {
        EyeEvent ev;
        ev.type = phase_ == EyePhase::fixation  ? start_fixation
                  : phase_ == EyePhase::saccade ? start_saccade
                                                : start_blink;
        ev.eye = e;
        ev.start_time = time;
        ev.start = p;
        ev.start_velocity = velocity;
        events->push_back(ev);
    }
    phase_acc_[e].add(p, velocity, time);
    if (phase_ != EyePhase::fixation) {
        return;
    }
    Accumulator& u = update_acc_[e];
    u.add(p, velocity, time);
    // A stretch that fills on the phase's last sample gives no update, as the end event follows.
    // With 200 samples per update, a 400-sample fixation gives one update, a 450-sample one two.
    // Zero turns updates off.
    if (update_samples_ > 0 && u.count >= update_samples_ && !last_of_phase) {
        EyeEvent ev;
        ev.type = fixation_update;
        ev.eye = e;
        ev.start_time = u.start_time;
        ev.end_time = time;
        ev.start = u.start;
        ev.end = u.last;
        ev.average = u.average();
        ev.average_velocity = u.sum_velocity / u.count;
        ev.peak_velocity = u.peak_velocity;
        events->push_back(ev);
        u = {};
    }
}

// Must run before begin, which overwrites the phase and totals used here. The totals are cleared
// afterwards, so a repeated call adds nothing.
void EyeEvents::end(std::vector<EyeEvent>* events) {
    const std::uint8_t type = phase_ == EyePhase::fixation  ? end_fixation
                              : phase_ == EyePhase::saccade ? end_saccade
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
        ev.end_time = a.last_time;
        ev.start = a.start;
        ev.end = a.last;
        if (phase_ != EyePhase::blink) {
            ev.average = a.average();
        }
        ev.start_velocity = a.start_velocity;
        ev.end_velocity = a.last_velocity;
        ev.average_velocity = a.sum_velocity / a.count;
        ev.peak_velocity = a.peak_velocity;
        events->push_back(ev);
    }
    for (int e = 0; e < 2; ++e) {
        phase_acc_[e] = {};
        update_acc_[e] = {};
    }
}

}  // namespace ocutrax_sim
