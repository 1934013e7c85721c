// What a calibration, validation or drift correction reports, computed from the fixations the
// tracker measured at its targets: each eye's average and worst error in degrees, graded as a
// tracker grades them, in the text of the result that ends the run.
//
// Grades, by the worse of the eyes:
//   calibration, validation: GOOD  average below 0.5 and worst below 1.0 degree,
//                            FAIR  average below 1.0 and worst below 1.5,
//                            POOR  otherwise;
//   drift correction:        GOOD  offset below 1.0 degree, FAIR below 2.0, POOR otherwise.
// A calibration's errors are what is left once its mapping has taken each eye's mean error
// (its constant term) in; a validation and a drift correction measure the errors as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "target_gaze.h"

namespace ocutrax_sim {

enum class Grade { good, fair, poor };
const char* grade_name(Grade grade);

struct EyeSummary {
    bool tracked = false;
    double average_deg = 0;
    double worst_deg = 0;
    GazeOffset mean;  // the mean error (a drift correction's offset)
};

enum class RunKind { calibration, validation, drift_correction };

struct RunResult {
    Grade grade = Grade::good;
    EyeSummary eye[2];
    std::string text;  // at most 99 characters: the display computer keeps 100 bytes with NUL
};

// The summary of the errors at the targets of one run, its grade and its text. layout names
// the targets of a calibration or validation ("HV9").
RunResult summarise_run(RunKind kind, std::string_view layout,
                        const std::vector<TargetError>& errors);

}  // namespace ocutrax_sim
