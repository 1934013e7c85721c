/*
 * Turns sent samples and events into lines of text for the log. Both describe functions build a
 * line piece by piece and pass gaze through one helper, which undoes the wire scaling and shows a
 * missing value as a dot. An event is told apart by its type first: message, button and input
 * return early with their own wording, and the remaining types share the eye event layout.
 */
#include "data_log.h"

#include <cstdio>

namespace ocutrax_sim {

namespace {

// Marks a coordinate or velocity without a value. It is tested before scaling, since dividing it
// by 10 would print -3276.8 as if it were a position.
constexpr std::int16_t missing = -32768;

std::string position(std::int16_t value, double scale) {
    if (value == missing) {
        return ".";
    }
    char text[32];
    // With scale 10 a wire value of 5123 prints as 512.3; scale is a double, so the fraction is
    // kept.
    std::snprintf(text, sizeof text, "%.1f", value / scale);
    return text;
}

const char* event_name(std::uint8_t type) {
    switch (type) {
        case 3:
            return "blink start";
        case 4:
            return "blink end";
        case 5:
            return "saccade start";
        case 6:
            return "saccade end";
        case 7:
            return "fixation start";
        case 8:
            return "fixation end";
        case 9:
            return "fixation update";
        case 24:
            return "message";
        case 25:
            return "button";
        case 28:
            return "input";
        default:
            return "event";
    }
}

}  // namespace

std::string describe_sample(const SentSample& s, std::uint16_t prescaler) {
    std::string line = "  sample " + std::to_string(s.time) + " ms";
    for (int e = 0; e < 2; ++e) {
        if ((s.flags & (e == 0 ? 0x8000 : 0x4000)) == 0) {
            continue;
        }
        line += ", eye " + std::to_string(e) + " gaze " + position(s.gaze_x[e], prescaler) + " " +
                position(s.gaze_y[e], prescaler) + " pupil " + std::to_string(s.pupil[e]);
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, " (flags 0x%04x, buttons 0x%04x, input 0x%04x)", s.flags,
                  s.buttons, s.input);
    return line + tail;
}

std::string describe_event(const SentEvent& e, std::uint16_t prescaler) {
    std::string line = "  event " + std::to_string(e.type) + " " + event_name(e.type);
    switch (e.type) {
        case 24:
            return line + " at " + std::to_string(e.time) + " ms: \"" + e.text + "\"";
        case 25: {
            char text[64];
            std::snprintf(text, sizeof text, " at %u ms: button %u, states 0x%04x", e.time,
                          e.button, e.value);
            return line + text;
        }
        case 28: {
            char text[48];
            std::snprintf(text, sizeof text, " at %u ms: port 0x%04x", e.time, e.value);
            return line + text;
        }
        default:
            break;
    }
    const double scale = e.gaze_in_pixels ? 1.0 : prescaler;
    line += ", eye " + std::to_string(e.eye) + ", " + std::to_string(e.start_time) + " ms";
    // The even types 4, 6 and 8 close an eye event and 9 updates a fixation, so these show an end
    // time; the starts 3, 5 and 7 show one time.
    if (e.type % 2 == 0 || e.type == 9) {
        line += " to " + std::to_string(e.end_time) + " ms";
    }
    // The x value decides whether a pair is printed; a y missing alone still shows as a dot.
    if (e.start_gaze_x != missing) {
        line += ", from " + position(e.start_gaze_x, scale) + " " + position(e.start_gaze_y, scale);
    }
    if (e.end_gaze_x != missing) {
        line += " to " + position(e.end_gaze_x, scale) + " " + position(e.end_gaze_y, scale);
    }
    if (e.avg_gaze_x != missing) {
        line += ", average " + position(e.avg_gaze_x, scale) + " " + position(e.avg_gaze_y, scale);
    }
    if (e.peak_velocity != missing) {
        line += ", peak " + position(e.peak_velocity, 10) + " deg/s";
    }
    return line;
}

}  // namespace ocutrax_sim
