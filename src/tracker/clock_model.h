// What time requests show of the tracker's clock against the display computer's, as numbers
// only (no link, no clock): the bound that each round trip puts on the offset, the bound of one
// alignment, where to aim the next request, and the line through the alignments that gives the
// offset at any instant and the drift.
//
// The offset is the tracker's time minus the display computer's, in microseconds, both as they
// stand at one instant; display times here are the clock's time source's microseconds
// (timing::source_microseconds), which no reset of the library's clock moves.
//
// A time reply carries the tracker's clock in whole milliseconds, read at some instant between
// the request leaving and its answer arriving. So one exchange bounds the offset to an interval
// one millisecond plus its round trip wide; exchanges sent so that the tracker reads its clock
// near a millisecond's edge bound it to about a round trip, the exchanges with the shortest ways
// there and back best. The bounds hold whatever the delays on the way, so the intersection of
// several is a bound too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ocutrax::tracker {

// One time request and its answer: when the request left and the answer arrived (display
// microseconds) and the tracker's time it carried (milliseconds, unwrapped past 32 bits).
struct TimeExchange {
    int64_t sent_us = 0;
    int64_t received_us = 0;
    int64_t tracker_ms = 0;

    int64_t round_trip_us() const { return received_us - sent_us; }
};

// The offset lies within [low_us, high_us] at the display instant at_us.
struct OffsetBound {
    int64_t at_us = 0;
    double low_us = 0;
    double high_us = 0;

    double centre_us() const { return (low_us + high_us) / 2; }
    double half_width_us() const { return (high_us - low_us) / 2; }
};

// The bound one exchange gives, carried to at_us by a drift (parts per million) known so far.
OffsetBound exchange_bound(const TimeExchange& exchange, double drift_ppm, int64_t at_us);

// The intersection of the bounds of every exchange so far (to aim the next one by); none without
// exchanges or when they do not intersect.
std::optional<OffsetBound> running_bound(std::span<const TimeExchange> exchanges, double drift_ppm,
                                         int64_t at_us);

// The bound an alignment gives at at_us. Every exchange's bound holds, so their intersection is
// the tightest: the best bound from below comes from an exchange read just after a whole
// millisecond with a short way back, the best from above from one read just before with a short
// way there, and the two are seldom the same or among the shortest half of the round trips. The
// rest only guards against bounds that do not intersect (the tracker's clock set during the
// alignment): then the intersection of the half with the shortest round trips, and failing that
// the bound of the shortest alone. None without exchanges.
std::optional<OffsetBound> alignment_bound(std::span<const TimeExchange> exchanges,
                                           double drift_ppm, int64_t at_us);

// Where to aim the next request: when to send it (no earlier than earliest_us) so that the
// tracker would read its clock, lead_us after the send, just as it passes a whole millisecond
// (tracker_us) if the offset were the bound's centre. Whether the answer reads that millisecond
// or the one before tells on which side of the centre the offset lies, and its bound shrinks to
// about a round trip.
struct Aim {
    int64_t send_us = 0;
    int64_t tracker_us = 0;
};
Aim aim_request(const OffsetBound& bound, int64_t lead_us, int64_t earliest_us);

// What one request of an alignment came to.
struct RequestResult {
    enum class Kind { answered, unanswered, stop };
    Kind kind = Kind::stop;
    TimeExchange exchange;  // when answered, with the tracker's time unwrapped
};

// What an alignment starts from: where to aim its first request (a bound taken at that
// request's instant, from the estimate before), and the drift to carry bounds by.
struct AlignmentStart {
    std::optional<OffsetBound> aim;
    double drift_ppm = 0;
};

// The requests of one alignment, up to count: each made by request, which sends at the display
// instant given (no earlier) and waits for the answer; the first at once or aimed by start.aim,
// the others aimed by the answers so far (aim_request, by half the shortest round trip yet). It
// gives up after two requests in a row go unanswered, and ends when request says stop. now reads
// the display clock.
std::vector<TimeExchange> run_requests(uint16_t count, const AlignmentStart& start,
                                       const std::function<int64_t()>& now,
                                       const std::function<RequestResult(int64_t)>& request);

// The estimate at one instant.
struct ClockEstimate {
    double offset_us = 0;       // tracker time minus display time
    double uncertainty_us = 0;  // the offset is within this of the estimate, as far as known
    double drift_ppm = 0;       // how much faster the tracker's clock runs
    double drift_uncertainty_ppm = 0;
    bool drift_measured = false;  // false: none measured yet, drift_ppm is taken as 0
};

// The alignments of one connection: a weighted line through their centres (over a window of
// recent ones) gives the offset at any instant and its slope the drift. An alignment that the
// line cannot account for means the tracker's clock was set: the line starts again from it,
// keeping the drift measured before (the clock's rate does not change with its setting) until
// the alignments after the jump measure it better.
class ClockModel {
  public:
    // Takes an alignment's bound; true when it showed that the tracker's clock had jumped.
    bool add(const OffsetBound& bound);
    void clear();
    bool empty() const { return points_.empty(); }
    // The display instant of the latest alignment (only when not empty).
    int64_t latest_us() const { return points_.back().at_us; }

    // Where an alignment beginning at display_us starts: the drift so far, and an aim when the
    // estimate is tighter than a millisecond (nothing when empty).
    AlignmentStart alignment_start(int64_t display_us) const;

    // Only when not empty.
    ClockEstimate at(int64_t display_us) const;
    double tracker_us_of(double display_us) const;
    double display_us_of(double tracker_us) const;

    // While the drift is not measured, it is taken as 0 (or as before a jump) give or take
    // this, so that an estimate's uncertainty grows as it ages.
    static constexpr double unmeasured_drift_uncertainty_ppm = 100.0;

  private:
    struct Point {
        int64_t at_us;
        double offset_us;
        double half_width_us;
    };
    // The line: offset_us at the display instant at_us, and its slope (microseconds per
    // microsecond).
    struct Line {
        double at_us = 0;
        double offset_us = 0;
        double slope = 0;
        double slope_uncertainty = 0;
        bool measured = false;
    };
    void fit();
    Line fitted_line() const;
    // The offset the line gives at a display instant.
    double line_offset(double display_us) const;

    std::vector<Point> points_;
    Line line_;
    // The drift measured before the last jump, if any.
    std::optional<Line> carried_;
};

}  // namespace ocutrax::tracker
