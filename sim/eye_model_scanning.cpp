#include "eye_model_scanning.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ocutrax_sim {

namespace {

constexpr double pi = 3.14159265358979323846;

// The part of the display, as shares of its width and height, where the eyes land.
struct Area {
    double left, top, right, bottom;  // pixels

    Area(const DisplayRect& d, double margin)
        : left(d.left + (d.right - d.left) * margin),
          top(d.top + (d.bottom - d.top) * margin),
          right(d.right - (d.right - d.left) * margin),
          bottom(d.bottom - (d.bottom - d.top) * margin) {}
    bool inside(GazePoint p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    GazePoint centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
};

// Free viewing of a scene: saccades of gamma-distributed amplitude, more often horizontal than
// vertical, kept on the picture.
class SceneScanner : public Scanner {
  public:
    SceneScanner(const EyeProfileParameters& p, const DisplayRect& d, double ppd)
        : p_(p), area_(d, 0.05), ppd_(ppd) {}

    GazePoint next(GazePoint from, EyeRandom& random) override {
        double amplitude = 0;
        for (int attempt = 0; attempt < 20; ++attempt) {
            amplitude = std::min(random.gamma(p_.amplitude_shape, p_.amplitude_scale), 30.0);
            const double angle = direction(random);
            const GazePoint to{from.x + amplitude * ppd_ * std::cos(angle),
                               from.y + amplitude * ppd_ * std::sin(angle)};
            if (area_.inside(to)) {
                return to;
            }
        }
        // Near an edge with nothing drawn inside: towards the middle of the picture.
        const GazePoint c = area_.centre();
        const double distance = std::hypot(c.x - from.x, c.y - from.y);
        if (distance < 1.0) {
            return c;
        }
        const double share = std::min(1.0, amplitude * ppd_ / distance);
        return {from.x + (c.x - from.x) * share, from.y + (c.y - from.y) * share};
    }

  private:
    static double direction(EyeRandom& random) {
        const double kind = random.uniform();
        if (kind < 0.45) {
            return (random.chance(0.5) ? 0.0 : pi) + random.normal(0.35);
        }
        if (kind < 0.6) {
            return (random.chance(0.5) ? pi / 2 : -pi / 2) + random.normal(0.35);
        }
        return random.uniform(0.0, 2 * pi);
    }

    const EyeProfileParameters& p_;
    Area area_;
    double ppd_;
};

// Silent reading of a page of text: forward saccades along the line, now and then a short
// regression, a return sweep to the start of the next line at the end of each, and from the
// last line back to the first (the next page).
class ReadingScanner : public Scanner {
  public:
    ReadingScanner(const EyeProfileParameters& p, const DisplayRect& d, double ppd)
        : p_(p), ppd_(ppd) {
        const double width = d.right - d.left;
        const double height = d.bottom - d.top;
        left_ = d.left + 0.2 * width;
        right_ = d.left + 0.8 * width;
        top_ = d.top + 0.25 * height;
        spacing_ = std::max(1.0, line_spacing_deg * ppd);
        lines_ = std::max(1, static_cast<int>(0.5 * height / spacing_) + 1);
    }

    GazePoint next(GazePoint from, EyeRandom& random) override {
        if (!started_) {
            started_ = true;
            return {left_ + line_start_deg * ppd_, line_y()};
        }
        const double forward = random.gamma(p_.amplitude_shape, p_.amplitude_scale) * ppd_;
        if (random.chance(regression_share) && from.x - left_ > 1.5 * ppd_) {
            const double back = std::min(random.gamma(2.0, 0.6) * ppd_, from.x - left_);
            return {from.x - back, line_y()};
        }
        if (from.x + forward > right_) {
            line_ = (line_ + 1) % lines_;
            return {left_ + line_start_deg * ppd_, line_y()};
        }
        return {from.x + forward, line_y()};
    }

  private:
    static constexpr double line_spacing_deg = 1.2;
    static constexpr double line_start_deg = 0.6;  // the first word's centre
    static constexpr double regression_share = 0.12;

    double line_y() const { return top_ + line_ * spacing_; }

    const EyeProfileParameters& p_;
    double ppd_;
    double left_ = 0, right_ = 0, top_ = 0, spacing_ = 1;
    int lines_ = 1;
    int line_ = 0;
    bool started_ = false;
};

// Visual search through items laid out on a jittered grid: each saccade goes to the unvisited
// item nearest to a point drawn at the profile's amplitude; once most items have been looked at
// a new display of items begins.
class SearchScanner : public Scanner {
  public:
    SearchScanner(const EyeProfileParameters& p, const DisplayRect& d, double ppd)
        : p_(p), area_(d, 0.1), ppd_(ppd) {}

    GazePoint next(GazePoint from, EyeRandom& random) override {
        if (items_.empty() || visited_count_ * 4 >= items_.size() * 3) {
            lay_out(random);
        }
        const double amplitude = random.gamma(p_.amplitude_shape, p_.amplitude_scale) * ppd_;
        const double angle = random.uniform(0.0, 2 * pi);
        const GazePoint aim{from.x + amplitude * std::cos(angle),
                            from.y + amplitude * std::sin(angle)};
        std::size_t best = items_.size();
        double best_distance = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const double here = std::hypot(items_[i].x - from.x, items_[i].y - from.y);
            if (visited_[i] || here < 0.5 * ppd_) {
                continue;
            }
            const double distance = std::hypot(items_[i].x - aim.x, items_[i].y - aim.y);
            if (best == items_.size() || distance < best_distance) {
                best = i;
                best_distance = distance;
            }
        }
        if (best == items_.size()) {
            return area_.centre();
        }
        visited_[best] = true;
        ++visited_count_;
        return items_[best];
    }

  private:
    static constexpr double spacing_deg = 2.6;

    void lay_out(EyeRandom& random) {
        items_.clear();
        // However odd the display's shape, a few hundred items at most.
        const double spacing = std::max(
            spacing_deg * ppd_, std::max(area_.right - area_.left, area_.bottom - area_.top) / 30);
        for (double y = area_.top; y <= area_.bottom; y += spacing) {
            for (double x = area_.left; x <= area_.right; x += spacing) {
                items_.push_back({x + random.uniform(-0.3, 0.3) * spacing,
                                  y + random.uniform(-0.3, 0.3) * spacing});
            }
        }
        visited_.assign(items_.size(), false);
        visited_count_ = 0;
    }

    const EyeProfileParameters& p_;
    Area area_;
    double ppd_;
    std::vector<GazePoint> items_;
    std::vector<bool> visited_;
    std::size_t visited_count_ = 0;
};

}  // namespace

std::unique_ptr<Scanner> make_scanner(EyeProfile profile, const DisplayRect& display,
                                      double pixels_per_degree) {
    const EyeProfileParameters& p = eye_profile_parameters(profile);
    switch (profile) {
        case EyeProfile::scene:
            return std::make_unique<SceneScanner>(p, display, pixels_per_degree);
        case EyeProfile::reading:
            return std::make_unique<ReadingScanner>(p, display, pixels_per_degree);
        case EyeProfile::search:
            return std::make_unique<SearchScanner>(p, display, pixels_per_degree);
        case EyeProfile::fixation:
            return nullptr;
    }
    return nullptr;
}

}  // namespace ocutrax_sim
