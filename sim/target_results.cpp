/*
 * Reduces the errors of one run to a summary for each eye, one grade and a line of text.
 * summarise_run takes each eye through summary_of and grade_of, keeps the worse grade and appends
 * the eye's figures. An eye with no measured error affects neither grade nor text.
 */
#include "target_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings.h"

namespace ocutrax_sim {

namespace {

Grade grade_of(RunKind kind, const EyeSummary& s) {
    // Graded on the length of the mean error, so opposite errors at different targets cancel out
    // here.
    if (kind == RunKind::drift_correction) {
        const double offset = std::hypot(s.mean.x, s.mean.y);
        return offset < 1.0 ? Grade::good : offset < 2.0 ? Grade::fair : Grade::poor;
    }
    if (s.average_deg < 0.5 && s.worst_deg < 1.0) {
        return Grade::good;
    }
    if (s.average_deg < 1.0 && s.worst_deg < 1.5) {
        return Grade::fair;
    }
    return Grade::poor;
}

// Takes two passes, since the mean must be complete before distances from it are taken. For x
// errors of 0.5 and 1.5 the mean is 1.0: a calibration gets average 0.5 and worst 0.5, a
// validation 1.0 and 1.5.
EyeSummary summary_of(RunKind kind, const std::vector<TargetError>& errors, int eye) {
    EyeSummary s;
    std::vector<GazeOffset> e;
    for (const TargetError& t : errors) {
        if (t.eye[eye]) {
            e.push_back(*t.eye[eye]);
        }
    }
    if (e.empty()) {
        return s;
    }
    s.tracked = true;
    for (const GazeOffset& g : e) {
        s.mean.x += g.x / static_cast<double>(e.size());
        s.mean.y += g.y / static_cast<double>(e.size());
    }
    // A calibration's mapping takes the eye's constant error in: what is left is its fit.
    const GazeOffset taken_in = kind == RunKind::calibration ? s.mean : GazeOffset{};
    for (const GazeOffset& g : e) {
        const double d = std::hypot(g.x - taken_in.x, g.y - taken_in.y);
        s.average_deg += d / static_cast<double>(e.size());
        s.worst_deg = std::max(s.worst_deg, d);
    }
    return s;
}

const char* kind_name(RunKind kind) {
    switch (kind) {
        case RunKind::calibration:
            return "calibration";
        case RunKind::validation:
            return "validation";
        case RunKind::drift_correction:
            break;
    }
    return "drift correction";
}

}  // namespace

const char* grade_name(Grade grade) {
    switch (grade) {
        case Grade::good:
            return "GOOD";
        case Grade::fair:
            return "FAIR";
        case Grade::poor:
            break;
    }
    return "POOR";
}

RunResult summarise_run(RunKind kind, std::string_view layout,
                        const std::vector<TargetError>& errors) {
    RunResult r;
    std::string eyes;
    for (int e = 0; e < 2; ++e) {
        r.eye[e] = summary_of(kind, errors, e);
        const EyeSummary& s = r.eye[e];
        if (!s.tracked) {
            continue;
        }
        // Picks the worse grade because the enumerators run from good to poor; reordering them
        // would break this.
        r.grade = std::max(r.grade, grade_of(kind, s));
        char part[64];
        if (kind == RunKind::drift_correction) {
            std::snprintf(part, sizeof part, "eye %d offset %s", e, degrees_text(s.mean).c_str());
        } else {
            std::snprintf(part, sizeof part, "eye %d avg %.2f max %.2f", e, s.average_deg,
                          s.worst_deg);
        }
        eyes += (eyes.empty() ? "" : ", ") + std::string(part);
    }
    // With no eye measured the grade is still its initial good, so it has to be set to poor here.
    if (eyes.empty()) {
        r.grade = Grade::poor;
        eyes = "no fixation measured";
    } else {
        eyes += " deg";
    }
    // Gives, for example, "validation HV9 GOOD: eye 0 avg 0.31 max 0.62 deg"; a drift correction
    // has no layout in its text.
    r.text = std::string(kind_name(kind)) +
             (kind == RunKind::drift_correction ? "" : " " + std::string(layout)) + " " +
             grade_name(r.grade) + ": " + eyes;
    return r;
}

}  // namespace ocutrax_sim
