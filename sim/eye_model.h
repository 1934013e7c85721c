// The simulated eyes: what they look at, sample by sample, and the eye-movement events a
// tracker's parser would find in that stream.
//
// The eyes move as a subject's do in one of a few tasks (the profiles: free viewing of a scene,
// reading, visual search, steady fixation). Fixations last an ex-Gaussian time and hold still but
// for drift (a random walk), microsaccades and coloured measurement noise whose size varies from
// fixation to fixation; saccades of right-skewed amplitudes follow the main sequence with some
// scatter, their velocity peaking earlier the longer they last, often ending in a glissade and
// now and then in an undershoot that a small corrective saccade makes good; blinks of
// right-skewed length come at the profile's rate, often carrying a gaze shift. The eyes can be
// told to look at a point on the screen (a calibration target, say), which they do after a
// saccadic latency and with a landing error, then hold it until told to look freely again.
// Everything comes from one seeded generator, so a seed, a rate, a display, a profile and the
// same requests to look at the same samples give the same samples and events every time,
// however late the samples are asked for. The model's parts live in the eye_model_* files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "targets.h"

namespace ocutrax_sim {

// The task the simulated subject is doing, which sets how the eyes move.
enum class EyeProfile : std::uint8_t {
    scene,     // free viewing of a picture (the default)
    reading,   // silent reading of lines of text
    search,    // visual search through items on the display
    fixation,  // steady fixation on one point
};

inline constexpr EyeProfile eye_profiles[] = {EyeProfile::scene, EyeProfile::reading,
                                              EyeProfile::search, EyeProfile::fixation};
const char* eye_profile_name(EyeProfile profile);
// The profile of this name, in any case; none for another name.
std::optional<EyeProfile> eye_profile_named(std::string_view name);

struct EyePoint {
    bool valid = false;  // false during a blink or for an eye not recorded
    double x = 0;        // display pixels
    double y = 0;
    double pupil = 0;  // area units; 0 while the eye is closed
};

struct EyeFrame {
    EyePoint eye[2];
    double velocity = 0;  // deg/s of the eyes' common path
};

// One event of one eye; times are those of the samples at its start and end (ms).
struct EyeEvent {
    std::uint8_t type =
        0;  // 3 to 9: start/end blink, start/end saccade, start/end fixation, update
    int eye = 0;
    std::uint32_t start_time = 0;
    std::uint32_t end_time = 0;  // end events and updates only
    EyePoint start;
    EyePoint end;
    EyePoint average;
    double start_velocity = 0;
    double end_velocity = 0;
    double average_velocity = 0;
    double peak_velocity = 0;
};

class EyeModel {
  public:
    EyeModel(std::uint32_t seed, unsigned rate, const DisplayRect& display, bool eye0, bool eye1,
             EyeProfile profile = EyeProfile::scene);
    ~EyeModel();
    EyeModel(const EyeModel&) = delete;
    EyeModel& operator=(const EyeModel&) = delete;

    // The next sample, at time_ms, and the events that it starts or that end just before it.
    void next(std::uint32_t time_ms, EyeFrame* frame, std::vector<EyeEvent>* events);
    // What ends with the recording: the phase running then, ended at the last sample.
    void finish(std::vector<EyeEvent>* events);

    // From the next sample on, the subject looks at this point of the display (pixels): after
    // the profile's saccadic latency (counted in samples from now) a saccade goes there, landing
    // with a realistic error that a corrective saccade may reduce, and the eyes then hold it
    // (drift, microsaccades, noise and blinks still move them) until told otherwise. A point
    // within three quarters of a degree of the gaze needs no saccade. A later call replaces the
    // point.
    void look_at(double x, double y);
    // The profile moves the eyes on its own again; steady fixation holds where it looks.
    void look_freely();

    double pixels_per_degree() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ocutrax_sim
