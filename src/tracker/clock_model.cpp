#include "tracker/clock_model.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ocutrax::tracker {

namespace {

constexpr double ppm = 1e-6;
// The line is fitted over the alignments of the last ten minutes (a tracker's drift wanders
// slowly with its temperature), at most this many of them.
constexpr int64_t window_us = 600'000'000;
constexpr size_t max_points = 600;
// A drift is measured once the alignments span this long.
constexpr int64_t shortest_fit_span_us = 1'000'000;
// An alignment further from the line than both their uncertainties and this says the clock
// was set.
constexpr double jump_margin_us = 50.0;

// An alignment gives up once this many requests in a row went unanswered.
constexpr int unanswered_to_give_up = 2;
// Requests after the first are aimed from at least this far ahead of the moment they are aimed.
constexpr int64_t aim_ahead_us = 20;
// The round trip assumed to aim by until one has been measured.
constexpr int64_t assumed_round_trip_us = 100;

// A bound's half-width counts as a spread of half-width / sqrt(3) (the offset anywhere in it),
// never less than a microsecond.
double weight(double half_width_us) {
    const double spread = std::max(half_width_us, 1.0) / std::sqrt(3.0);
    return 1.0 / (spread * spread);
}

int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::optional<OffsetBound> intersection(std::span<const TimeExchange> exchanges,
                                        std::span<const size_t> which, double drift_ppm,
                                        int64_t at_us) {
    if (which.empty()) {
        return std::nullopt;
    }
    OffsetBound out = exchange_bound(exchanges[which[0]], drift_ppm, at_us);
    for (const size_t i : which.subspan(1)) {
        const OffsetBound b = exchange_bound(exchanges[i], drift_ppm, at_us);
        out.low_us = std::max(out.low_us, b.low_us);
        out.high_us = std::min(out.high_us, b.high_us);
    }
    if (out.low_us > out.high_us) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

OffsetBound exchange_bound(const TimeExchange& e, double drift_ppm, int64_t at_us) {
    // The tracker read its clock at some instant s between the send and the answer, and it read
    // tracker_ms then: tracker_ms * 1000 <= s + offset < tracker_ms * 1000 + 1000.
    const int64_t tracker_us = e.tracker_ms * 1000;
    const double carried = drift_ppm * ppm *
                           (static_cast<double>(at_us) - 0.5 * static_cast<double>(e.sent_us) -
                            0.5 * static_cast<double>(e.received_us));
    OffsetBound b;
    b.at_us = at_us;
    b.low_us = static_cast<double>(tracker_us - e.received_us) + carried;
    b.high_us = static_cast<double>(tracker_us + 1000 - e.sent_us) + carried;
    return b;
}

std::optional<OffsetBound> alignment_bound(std::span<const TimeExchange> exchanges,
                                           double drift_ppm, int64_t at_us) {
    if (exchanges.empty()) {
        return std::nullopt;
    }
    if (auto all = running_bound(exchanges, drift_ppm, at_us)) {
        return all;
    }
    std::vector<size_t> order(exchanges.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return exchanges[a].round_trip_us() < exchanges[b].round_trip_us();
    });
    const size_t half = (order.size() + 1) / 2;
    if (auto bound = intersection(exchanges, std::span(order).first(half), drift_ppm, at_us)) {
        return bound;
    }
    return exchange_bound(exchanges[order[0]], drift_ppm, at_us);
}

std::optional<OffsetBound> running_bound(std::span<const TimeExchange> exchanges, double drift_ppm,
                                         int64_t at_us) {
    std::vector<size_t> all(exchanges.size());
    std::iota(all.begin(), all.end(), size_t{0});
    return intersection(exchanges, all, drift_ppm, at_us);
}

Aim aim_request(const OffsetBound& bound, int64_t lead_us, int64_t earliest_us) {
    const auto centre = static_cast<int64_t>(std::llround(bound.centre_us()));
    // The tracker's time at which it would read, were the request sent at the earliest, and the
    // first whole millisecond from there.
    const int64_t reading = earliest_us + lead_us + centre;
    Aim aim;
    aim.tracker_us = -floor_div(-reading, 1000) * 1000;
    aim.send_us = aim.tracker_us - lead_us - centre;
    return aim;
}

std::vector<TimeExchange> run_requests(uint16_t count, const AlignmentStart& start,
                                       const std::function<int64_t()>& now,
                                       const std::function<RequestResult(int64_t)>& request) {
    std::vector<TimeExchange> exchanges;
    exchanges.reserve(count);
    int unanswered = 0;
    int64_t shortest_round_trip = assumed_round_trip_us;
    for (uint16_t i = 0; i < count; ++i) {
        const int64_t t = now();
        std::optional<OffsetBound> bound =
            exchanges.empty() ? start.aim : running_bound(exchanges, start.drift_ppm, t);
        const int64_t send_at =
            bound ? aim_request(*bound, shortest_round_trip / 2, t + aim_ahead_us).send_us : t;
        const RequestResult r = request(send_at);
        if (r.kind == RequestResult::Kind::stop) {
            break;
        }
        if (r.kind == RequestResult::Kind::unanswered) {
            if (++unanswered >= unanswered_to_give_up) {
                break;
            }
            continue;
        }
        unanswered = 0;
        exchanges.push_back(r.exchange);
        if (exchanges.size() == 1 || r.exchange.round_trip_us() < shortest_round_trip) {
            shortest_round_trip = r.exchange.round_trip_us();
        }
    }
    return exchanges;
}

bool ClockModel::add(const OffsetBound& bound) {
    const Point p{bound.at_us, bound.centre_us(), bound.half_width_us()};
    bool jumped = false;
    if (!points_.empty()) {
        const ClockEstimate expected = at(p.at_us);
        jumped = std::abs(p.offset_us - expected.offset_us) >
                 p.half_width_us + expected.uncertainty_us + jump_margin_us;
        if (jumped) {
            // The line's drift is the best known (its own, or carried from before).
            if (line_.measured) {
                carried_ = line_;
            }
            points_.clear();
        }
    }
    points_.push_back(p);
    const auto stale = std::find_if(points_.begin(), points_.end(),
                                    [&](const Point& q) { return p.at_us - q.at_us <= window_us; });
    points_.erase(points_.begin(), stale);
    if (points_.size() > max_points) {
        points_.erase(points_.begin(),
                      points_.begin() + static_cast<std::ptrdiff_t>(points_.size() - max_points));
    }
    fit();
    return jumped;
}

void ClockModel::clear() {
    points_.clear();
    line_ = Line{};
    carried_.reset();
}

void ClockModel::fit() {
    const Point& latest = points_.back();
    // The drift: the slope of a weighted least-squares line through the alignments once they
    // span long enough, unless the drift measured before a jump is known better.
    std::optional<Line> own;
    if (points_.size() >= 2 && latest.at_us - points_.front().at_us >= shortest_fit_span_us) {
        own = fitted_line();
    }
    if (own && (!carried_ || own->slope_uncertainty <= carried_->slope_uncertainty)) {
        line_ = *own;
        return;
    }
    line_ = Line{};
    if (carried_) {
        line_.slope = carried_->slope;
        line_.slope_uncertainty = carried_->slope_uncertainty;
        line_.measured = true;
    } else {
        line_.slope_uncertainty = unmeasured_drift_uncertainty_ppm * ppm;
    }
    if (own) {
        // The carried slope through the alignments' weighted centre.
        line_.at_us = own->at_us;
        line_.offset_us = own->offset_us;
    } else {
        line_.at_us = static_cast<double>(latest.at_us);
        line_.offset_us = latest.offset_us;
    }
}

ClockModel::Line ClockModel::fitted_line() const {
    // Times from the first point, so that the sums keep their precision.
    const int64_t base = points_.front().at_us;
    double sw = 0;
    double st = 0;
    double sy = 0;
    for (const Point& q : points_) {
        const double w = weight(q.half_width_us);
        sw += w;
        st += w * static_cast<double>(q.at_us - base);
        sy += w * q.offset_us;
    }
    const double mean_t = st / sw;
    const double mean_y = sy / sw;
    double stt = 0;
    double sty = 0;
    for (const Point& q : points_) {
        const double w = weight(q.half_width_us);
        const double dt = static_cast<double>(q.at_us - base) - mean_t;
        stt += w * dt * dt;
        sty += w * dt * (q.offset_us - mean_y);
    }
    const double slope = sty / stt;
    // The slope's spread from the bounds' widths, widened when the points scatter about the line
    // more than their widths say.
    double chi2 = 0;
    for (const Point& q : points_) {
        const double r =
            q.offset_us - mean_y - slope * (static_cast<double>(q.at_us - base) - mean_t);
        chi2 += weight(q.half_width_us) * r * r;
    }
    const size_t dof = points_.size() - 2;
    const double scale = dof > 0 ? std::max(1.0, chi2 / static_cast<double>(dof)) : 1.0;
    Line line;
    line.at_us = static_cast<double>(base) + mean_t;
    line.offset_us = mean_y;
    line.slope = slope;
    line.slope_uncertainty = std::sqrt(scale / stt);
    line.measured = true;
    return line;
}

double ClockModel::line_offset(double display_us) const {
    return line_.offset_us + line_.slope * (display_us - line_.at_us);
}

AlignmentStart ClockModel::alignment_start(int64_t display_us) const {
    AlignmentStart s;
    if (points_.empty()) {
        return s;
    }
    const ClockEstimate e = at(display_us);
    s.drift_ppm = e.drift_ppm;
    if (e.uncertainty_us < 500) {
        s.aim =
            OffsetBound{display_us, e.offset_us - e.uncertainty_us, e.offset_us + e.uncertainty_us};
    }
    return s;
}

ClockEstimate ClockModel::at(int64_t display_us) const {
    const auto t = static_cast<double>(display_us);
    ClockEstimate e;
    e.offset_us = line_offset(t);
    e.drift_ppm = line_.slope / ppm;
    e.drift_uncertainty_ppm = line_.slope_uncertainty / ppm;
    e.drift_measured = line_.measured;
    // Each alignment bounds the offset at its instant; the line may pass beside its centre, and
    // from then the drift's uncertainty adds up. The tightest of these is the estimate's.
    e.uncertainty_us = INFINITY;
    for (const Point& q : points_) {
        const auto qt = static_cast<double>(q.at_us);
        const double u = q.half_width_us + std::abs(line_offset(qt) - q.offset_us) +
                         line_.slope_uncertainty * std::abs(t - qt);
        e.uncertainty_us = std::min(e.uncertainty_us, u);
    }
    return e;
}

double ClockModel::tracker_us_of(double display_us) const {
    return display_us + line_offset(display_us);
}

double ClockModel::display_us_of(double tracker_us) const {
    // The tracker reads t + offset(t): solved for t along the line.
    const double tracker_at_line = line_.at_us + line_.offset_us;
    return line_.at_us + (tracker_us - tracker_at_line) / (1.0 + line_.slope);
}

}  // namespace ocutrax::tracker
