#include "features/camera_picture.h"

#include <algorithm>
#include <cmath>

namespace ocutrax_sim {

namespace {

// The greys of the parts of the eye under infrared light.
constexpr double skin_grey = 150;
constexpr double lash_grey = 70;
constexpr double sclera_grey = 205;
constexpr double iris_grey = 95;
constexpr double pupil_grey = 22;
constexpr double glint_grey = 252;
constexpr double noise_amplitude = 6;
constexpr double typical_pupil_area = 1100;

struct Geometry {
    double cx, cy;        // the eye's centre in the picture
    double half_width;    // of the lid opening
    double upper, lower;  // how far the open lids reach above and below the centre
    double meet;          // where the lids meet when closed (below the centre)
    double iris_x, iris_y, iris_radius, pupil_radius;
    double glint_x[2], glint_y[2], glint_radius;
};

Geometry geometry_of(int width, int height, const EyeView& v) {
    Geometry g{};
    const double scale = std::min(width / 192.0, height / 160.0);
    const double mirror = v.right_eye ? -1.0 : 1.0;
    g.cx = width / 2.0;
    g.cy = height / 2.0;
    // Sized for the 192 x 160 picture the display computer asks for, and kept in proportion
    // (with more skin around it) for any other.
    g.half_width = 85 * scale;
    g.upper = 54 * scale;
    g.lower = 42 * scale;
    g.meet = 19 * scale;
    const double look_x = std::clamp(v.look_x, -1.0, 1.0);
    const double look_y = std::clamp(v.look_y, -1.0, 1.0);
    // The camera looks at the eye from below and in front: looking right moves the pupil to
    // the picture's left for the left eye's camera (mirrored for the right's).
    g.iris_x = g.cx - mirror * look_x * 38 * scale;
    g.iris_y = g.cy + look_y * 26 * scale;
    g.iris_radius = 30 * scale;
    const double area = std::max(v.pupil, 0.0) / typical_pupil_area;
    g.pupil_radius = std::clamp(13 * scale * std::sqrt(area), 4 * scale, 0.8 * g.iris_radius);
    // The reflections sit on the cornea, up and to the side of its centre, and follow the eye
    // at about half the pupil's excursion.
    const double corneal_x = g.cx + (g.iris_x - g.cx) * 0.5;
    const double corneal_y = g.cy + (g.iris_y - g.cy) * 0.5;
    g.glint_x[0] = corneal_x - mirror * 8 * scale;
    g.glint_y[0] = corneal_y - 7 * scale;
    g.glint_x[1] = corneal_x + mirror * 7 * scale;
    g.glint_y[1] = corneal_y - 7 * scale;
    g.glint_radius = 2.6 * scale;
    return g;
}

// The lids' edges at picture column x: the top of the opening and its bottom (equal: closed).
void lid_edges(const Geometry& g, double x, double closure, double* top, double* bottom) {
    const double u = (x - g.cx) / g.half_width;
    const double arch = std::max(0.0, 1.0 - u * u);
    const double open = 1.0 - std::clamp(closure, 0.0, 1.0);
    const double meet_y = g.cy + g.meet;
    *top = meet_y - (g.upper + g.meet) * open * arch;
    *bottom = meet_y + (g.lower - g.meet) * open * arch;
}

// A soft step from 0 to 1 over one pixel around the edge at distance 0.
double edge(double distance) {
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

double grey_at(const Geometry& g, const EyeView& v, double x, double y) {
    double top = 0;
    double bottom = 0;
    lid_edges(g, x, v.closure, &top, &bottom);
    const double to_iris = std::hypot(x - g.iris_x, y - g.iris_y);
    if (y < top || y > bottom) {
        // Skin, lit from the front: brighter in the middle, the lashes along the upper lid.
        const double shade = skin_grey - 25 * std::hypot((x - g.cx) / g.cx, (y - g.cy) / g.cy);
        const bool over_the_eye = std::abs(x - g.cx) < g.half_width;
        const double lashes = over_the_eye && y < top && top - y < 3.5 ? 1.0 : 0.0;
        return shade * (1 - lashes) + lash_grey * lashes;
    }
    double grey = sclera_grey - 30 * std::abs(x - g.cx) / g.half_width;
    if (to_iris < g.iris_radius + 1) {
        // The iris: fibres running outward, a darker rim, and the pupil in its middle.
        const double angle = std::atan2(y - g.iris_y, x - g.iris_x);
        const double rho = to_iris / g.iris_radius;
        double iris = iris_grey + 10 * std::sin(14 * angle) * rho - 25 * std::pow(rho, 6);
        const double in_pupil = edge(to_iris - g.pupil_radius);
        iris = iris * (1 - in_pupil) + pupil_grey * in_pupil;
        const double in_iris = edge(to_iris - g.iris_radius);
        grey = grey * (1 - in_iris) + iris * in_iris;
    }
    for (int i = 0; i < std::clamp(v.reflections, 1, 2); ++i) {
        const double d = std::hypot(x - g.glint_x[i], y - g.glint_y[i]);
        grey = std::max(grey, glint_grey * edge(d - g.glint_radius));
    }
    return grey;
}

}  // namespace

CameraPicture render_eye(int width, int height, const EyeView& view, int pupil_threshold,
                         int cr_threshold, const PixelClasses& classes, std::minstd_rand& noise) {
    CameraPicture p;
    p.width = std::max(width, 0);
    p.height = std::max(height, 0);
    const auto count = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    p.grey.resize(count);
    p.pixels.resize(count);
    const Geometry g = geometry_of(p.width, p.height, view);
    std::uniform_real_distribution<double> jitter(-noise_amplitude, noise_amplitude);
    const int steps = std::max(classes.grey_steps, 1);
    const auto pupil_colour = static_cast<std::uint8_t>(steps);
    const auto cr_colour = static_cast<std::uint8_t>(steps + 1);
    const auto cross_colour = static_cast<std::uint8_t>(steps + 2);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Two draws make the noise bell-shaped, as a sensor's is.
            const double grey =
                grey_at(g, view, x + 0.5, y + 0.5) + (jitter(noise) + jitter(noise)) / 2;
            const auto value = static_cast<int>(std::clamp(std::lround(grey), 0L, 255L));
            const auto i = static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                           static_cast<std::size_t>(x);
            p.grey[i] = static_cast<std::uint8_t>(value);
            p.pixels[i] = value < pupil_threshold ? pupil_colour
                          : value > cr_threshold
                              ? cr_colour
                              : static_cast<std::uint8_t>(value * (steps - 1) / 255);
        }
    }
    // The cross on the pupil's centre, when the pupil can be seen.
    double top = 0;
    double bottom = 0;
    lid_edges(g, g.iris_x, view.closure, &top, &bottom);
    if (classes.mark_centre && view.pupil > 0 && g.iris_y > top && g.iris_y < bottom) {
        const int cx = static_cast<int>(g.iris_x);
        const int cy = static_cast<int>(g.iris_y);
        const int arm = static_cast<int>(g.pupil_radius / 2) + 1;
        for (int d = -arm; d <= arm; ++d) {
            for (const auto& [x, y] : {std::pair{cx + d, cy}, std::pair{cx, cy + d}}) {
                if (x >= 0 && x < p.width && y >= 0 && y < p.height) {
                    p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                             static_cast<std::size_t>(x)] = cross_colour;
                }
            }
        }
    }
    return p;
}

int automatic_pupil_threshold() {
    return static_cast<int>((pupil_grey + iris_grey - 25) / 2);
}

int automatic_cr_threshold() {
    return static_cast<int>((sclera_grey + glint_grey) / 2);
}

}  // namespace ocutrax_sim
