// The clock alignment service: its time requests and their answers, one alignment at a time,
// the estimate they keep, the conversions on it, and the background thread.
//
// Threads and locks. An alignment runs on the thread that asks for it (the application's, or
// the background thread's) and holds the alignment mutex for its whole length, so that two never
// interleave. Each time request is sent under the link lock together with the recording of its
// token in the exchange in flight (so that an answer arriving at once is matched); the reply
// watcher, on the receive thread with the link lock held, takes the answer to that token only,
// writing atomics and publishing the token last; the alignment polls for it without any lock.
// The estimate has a mutex of its own, held only to read or change it (never across a wait), so
// that conversions are not held up by an alignment in progress. Nothing here is taken by the
// receive thread but the exchange's atomics.
#include "tracker/clock_alignment.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "entry/never_destroyed.h"
#include "link/frame.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/link_waits.h"
#include "link/owners.h"
#include "link/packets.h"
#include "link/wire.h"
#include "timing/clock.h"
#include "tracker/clock_model.h"

namespace ocutrax::tracker {

namespace {

// An answer later than this is not waited for: the tracker answers a time request at once, and
// an exchange that slow could not bound the offset usefully anyway.
constexpr int64_t answer_timeout_us = 100'000;
// The wait for the instant to send a request sleeps until this close, then polls.
constexpr int64_t poll_before_send_us = 300;
constexpr double tracker_wrap_ms = 4294967296.0;  // the tracker's clock counts 32 bits

// ---- The exchange in flight ---------------------------------------------------------------------

// The one time request of the service that waits for its answer. Plain atomics (nothing to
// destroy), written and read as the file's note says.
struct InFlight {
    // The request waiting, as a token (a count of exchanges above its request number), 0 none.
    std::atomic<uint64_t> waiting{0};
    // The token of the last answer taken, published after the answer's fields.
    std::atomic<uint64_t> answered{0};
    std::atomic<int64_t> received_us{0};
    std::atomic<uint32_t> tracker_ms{0};
    std::atomic<uint32_t> count{0};
};
InFlight in_flight;

// Counted up whenever a connection ends or begins (the connection calls' reset): an estimate
// and an alignment belong to the count they began under.
std::atomic<uint64_t> connection_count{1};

// The answer to a time request, on the receive thread with the link lock held: taken only when
// it answers the request waiting.
void take_time_reply(std::span<const uint8_t, 580> packet) {
    const int64_t received = timing::source_microseconds();
    wire::Reader r(packet);
    const uint64_t token = in_flight.waiting.load(std::memory_order_acquire);
    if (token == 0 || static_cast<uint32_t>(token) != r.u32(link::packet::off_number)) {
        return;
    }
    in_flight.tracker_ms.store(r.u32(link::packet::off_time), std::memory_order_relaxed);
    in_flight.received_us.store(received, std::memory_order_relaxed);
    in_flight.answered.store(token, std::memory_order_release);
}

// ---- The service's state ----------------------------------------------------------------------

// The tracker's 32-bit millisecond times, counted on past their wrap from the last one taken.
struct Unwrapper {
    bool started = false;
    uint32_t last_raw = 0;
    int64_t last = 0;

    int64_t take(uint32_t raw) {
        last = started ? last + static_cast<int32_t>(raw - last_raw) : int64_t{raw};
        last_raw = raw;
        started = true;
        return last;
    }
};

struct State {
    std::mutex alignment;  // held for the whole of one alignment

    std::mutex estimate_mutex;  // guards what follows, up to the background's part
    ClockModel model;
    uint64_t connection = 0;  // the connection count the model belongs to
    Unwrapper unwrapper;
    // The last alignment: answered or not, whether it found a jump, its exchanges.
    bool no_answer = false;
    bool jumped = false;
    uint16_t exchanges = 0;
    double round_trip_us = 0;

    std::mutex lifecycle;  // start and stop of the background thread, one at a time
    std::mutex background_mutex;
    std::condition_variable wake;
    std::thread thread;
    uint32_t interval_ms = 0;  // under background_mutex
    uint16_t background_exchanges = 0;
    bool stop = false;
    std::atomic<bool> stopping{false};  // seen by the background's alignment in progress
    std::atomic<bool> running{false};
};

State& state() {
    static NeverDestroyed<State> s;
    return *s;
}

bool link_usable() {
    const link::LinkState& s = link::link_state();
    return s.link_open.load() != 0 && s.connection_state.load() != 0 && s.dummy_mode.load() == 0 &&
           link::effective_quiet_level() <= link::quiet_blocks_messages;
}

// The estimate as the calls report it, now. With the estimate mutex held.
void describe(const State& st, ocutrax_clock_estimate* out) {
    *out = ocutrax_clock_estimate{};
    out->flags = st.running.load() ? OCUTRAX_CLOCK_BACKGROUND : 0;
    if (st.model.empty()) {
        return;
    }
    const int64_t now = timing::source_microseconds();
    const ClockEstimate e = st.model.at(now);
    out->offset_usec = e.offset_us + static_cast<double>(timing::zero_point_microseconds());
    out->uncertainty_usec = e.uncertainty_us;
    out->drift_ppm = e.drift_ppm;
    out->drift_uncertainty_ppm = e.drift_uncertainty_ppm;
    out->round_trip_usec = st.round_trip_us;
    out->age_msec = static_cast<uint32_t>(std::min<int64_t>((now - st.model.latest_us()) / 1000,
                                                            std::numeric_limits<uint32_t>::max()));
    out->exchanges = st.exchanges;
    out->flags |= OCUTRAX_CLOCK_ALIGNED;
    if (e.drift_measured) {
        out->flags |= OCUTRAX_CLOCK_DRIFT_MEASURED;
    }
    if (st.no_answer) {
        out->flags |= OCUTRAX_CLOCK_NO_ANSWER;
    }
    if (st.jumped) {
        out->flags |= OCUTRAX_CLOCK_JUMPED;
    }
    if (st.connection != connection_count.load() ||
        link::link_state().connection_state.load() == 0) {
        out->flags |= OCUTRAX_CLOCK_CONNECTION_ENDED;
    }
}

// In dummy mode there is no tracker: its time is taken to be the library's, exactly.
void describe_identity(ocutrax_clock_estimate* out) {
    *out = ocutrax_clock_estimate{};
    out->flags = OCUTRAX_CLOCK_ALIGNED | OCUTRAX_CLOCK_DUMMY;
}

bool dummy_mode() {
    return link::link_state().dummy_mode.load() != 0;
}

double wrapped_tracker_ms(double ms) {
    return ms - std::floor(ms / tracker_wrap_ms) * tracker_wrap_ms;
}

// ---- One alignment ------------------------------------------------------------------------------

struct Answer {
    bool answered = false;
    int16_t error = 0;  // the send's failure
    TimeExchange exchange;
    uint32_t tracker_ms = 0;
};

void wait_until(int64_t at_us) {
    for (;;) {
        const int64_t left = at_us - timing::source_microseconds();
        if (left <= 0) {
            return;
        }
        if (left > poll_before_send_us) {
            std::this_thread::sleep_for(std::chrono::microseconds(left - poll_before_send_us));
        }
    }
}

Answer exchange(int64_t send_at_us, const node_address& tracker, uint64_t connection,
                bool background) {
    wait_until(send_at_us);
    Answer a;
    uint64_t token = 0;
    {
        OCUTRAX_LINK_GUARD();
        uint32_t number = 0;
        a.exchange.sent_us = timing::source_microseconds();
        const int16_t sent =
            link::send_request(link::packet::request_time, 0, nullptr, 0, tracker, &number);
        if (sent != 0) {
            a.error = sent;
            return a;
        }
        // The count's top bit keeps the token from ever being 0 ("none waiting").
        const uint64_t count = in_flight.count.fetch_add(1) | 0x80000000u;
        token = (count << 32) | number;
        in_flight.waiting.store(token, std::memory_order_release);
    }
    const State& st = state();
    const int64_t deadline = a.exchange.sent_us + answer_timeout_us;
    link::LinkPause pause;
    while (in_flight.answered.load(std::memory_order_acquire) != token) {
        // Given up when it is late, when the connection changes (its answer is no longer
        // taken) or when the background is stopping.
        const int64_t now = timing::source_microseconds();
        if (now > deadline || connection_count.load() != connection ||
            (background && st.stopping.load())) {
            uint64_t expected = token;
            in_flight.waiting.compare_exchange_strong(expected, 0);
            return a;
        }
        // The answer's time is taken by the receive thread as it arrives: a wait woken a little
        // later changes nothing in the measurement.
        pause.until_change(deadline - now + 1);
    }
    uint64_t expected = token;
    in_flight.waiting.compare_exchange_strong(expected, 0);
    a.answered = true;
    a.exchange.received_us = in_flight.received_us.load(std::memory_order_relaxed);
    a.tracker_ms = in_flight.tracker_ms.load(std::memory_order_relaxed);
    return a;
}

// What the estimate offers an alignment before it begins: where to aim the first request, the
// drift to carry bounds by, and where the tracker's times stand for unwrapping.
struct Start : AlignmentStart {
    Unwrapper unwrapper;
};

Start start_from_estimate(State& st, uint64_t connection) {
    std::lock_guard lock(st.estimate_mutex);
    Start s;
    if (st.connection == connection) {
        static_cast<AlignmentStart&>(s) = st.model.alignment_start(timing::source_microseconds());
        s.unwrapper = st.unwrapper;
    }
    return s;
}

// Runs one alignment of up to count exchanges and reports the estimate after it.
int16_t run_alignment(uint16_t count, ocutrax_clock_estimate* out, bool background) {
    State& st = state();
    std::lock_guard alignment(st.alignment);
    const uint64_t connection = connection_count.load();
    Start start = start_from_estimate(st, connection);
    node_address tracker;
    {
        OCUTRAX_LINK_GUARD();
        tracker = link::link_state().tracker_address;
    }

    int16_t failure = 0;
    const std::vector<TimeExchange> exchanges = run_requests(
        count, start, [] { return timing::source_microseconds(); },
        [&](int64_t send_at_us) {
            RequestResult r;
            if ((background && st.stopping.load()) || connection_count.load() != connection ||
                !link_usable()) {
                failure = OCUTRAX_NOT_CONNECTED;
                return r;
            }
            const Answer a = exchange(send_at_us, tracker, connection, background);
            if (a.error != 0) {
                failure = a.error;
            } else if (!a.answered) {
                r.kind = RequestResult::Kind::unanswered;
            } else {
                r.kind = RequestResult::Kind::answered;
                r.exchange = a.exchange;
                r.exchange.tracker_ms = start.unwrapper.take(a.tracker_ms);
            }
            return r;
        });

    std::lock_guard lock(st.estimate_mutex);
    if (connection_count.load() != connection) {
        // The connection changed under the alignment: what it measured may be another tracker's.
        if (out != nullptr) {
            describe(st, out);
        }
        return OCUTRAX_NOT_CONNECTED;
    }
    if (exchanges.empty()) {
        // Nothing answered: the last good estimate stays, and says so (a connection lost before
        // the first request says nothing of the tracker).
        if (failure != OCUTRAX_NOT_CONNECTED) {
            st.no_answer = true;
            st.jumped = false;
        }
        if (out != nullptr) {
            describe(st, out);
            out->exchanges = 0;
        }
        return failure != 0 ? failure : int16_t{OCUTRAX_NO_RESULT};
    }
    const TimeExchange& last = exchanges.back();
    const int64_t at = last.sent_us + last.round_trip_us() / 2;
    const std::optional<OffsetBound> bound = alignment_bound(exchanges, start.drift_ppm, at);
    if (st.connection != connection) {
        // The first alignment of this connection: whatever was known belongs to another.
        st.model.clear();
        st.connection = connection;
    }
    st.jumped = st.model.add(*bound);
    st.unwrapper = start.unwrapper;
    st.no_answer = false;
    st.exchanges = static_cast<uint16_t>(exchanges.size());
    st.round_trip_us = static_cast<double>(
        std::min_element(exchanges.begin(), exchanges.end(), [](const auto& a, const auto& b) {
            return a.round_trip_us() < b.round_trip_us();
        })->round_trip_us());
    if (out != nullptr) {
        describe(st, out);
    }
    return 0;
}

// ---- The background thread ----------------------------------------------------------------------

void background_loop() {
    State& st = state();
    std::unique_lock lock(st.background_mutex);
    while (!st.stop) {
        const uint16_t exchanges = st.background_exchanges;
        const uint32_t interval_ms = st.interval_ms;
        lock.unlock();
        if (link_usable()) {
            run_alignment(exchanges, nullptr, true);
        }
        lock.lock();
        st.wake.wait_for(lock, std::chrono::milliseconds(interval_ms), [&] { return st.stop; });
    }
}

void stop_background() {
    State& st = state();
    std::lock_guard lifecycle(st.lifecycle);
    if (!st.running.load()) {
        return;
    }
    {
        std::lock_guard lock(st.background_mutex);
        st.stop = true;
        st.stopping.store(true);
    }
    st.wake.notify_all();
    st.thread.join();
    st.running.store(false);
    st.stopping.store(false);
}

// A connection ending or beginning: the request waiting is forgotten, and the estimate belongs
// to a connection that has ended (it stays, for times taken during that connection, until the
// next connection's first alignment replaces it).
void connection_changing() {
    connection_count.fetch_add(1);
    in_flight.waiting.store(0);
}

[[maybe_unused]] const bool registered =
    link::register_owner(
        {.steps = {.connection_ending = connection_changing, .link_closing = stop_background}}) &&
    link::watch_replies(link::packet::reply_time, take_time_reply);

}  // namespace

// ---- The calls ----------------------------------------------------------------------------------

int16_t align_clocks(uint16_t exchanges, ocutrax_clock_estimate* result) {
    if (const auto r = link::check_frame(link::Frame{}
                                             .dummy(0)
                                             .quiet(link::quiet_blocks_messages)
                                             .closed(OCUTRAX_NOT_CONNECTED)
                                             .needs_connection())) {
        if (result != nullptr) {
            if (dummy_mode()) {
                describe_identity(result);
            } else {
                read_clock_estimate(result);
            }
        }
        return *r;
    }
    return run_alignment(exchanges, result, false);
}

int16_t read_clock_estimate(ocutrax_clock_estimate* out) {
    if (dummy_mode()) {
        describe_identity(out);
        return 0;
    }
    State& st = state();
    std::lock_guard lock(st.estimate_mutex);
    describe(st, out);
    return st.model.empty() ? int16_t{OCUTRAX_NO_RESULT} : int16_t{0};
}

int16_t tracker_time_of(double display_ms, double* tracker_ms) {
    if (dummy_mode()) {
        *tracker_ms = wrapped_tracker_ms(display_ms);
        return 0;
    }
    State& st = state();
    std::lock_guard lock(st.estimate_mutex);
    if (st.model.empty()) {
        return OCUTRAX_NO_RESULT;
    }
    const double source_us =
        display_ms * 1000.0 + static_cast<double>(timing::zero_point_microseconds());
    *tracker_ms = wrapped_tracker_ms(st.model.tracker_us_of(source_us) / 1000.0);
    return 0;
}

int16_t display_time_of(double tracker_ms, double* display_ms) {
    if (dummy_mode()) {
        *display_ms = tracker_ms;
        return 0;
    }
    State& st = state();
    std::lock_guard lock(st.estimate_mutex);
    if (st.model.empty()) {
        return OCUTRAX_NO_RESULT;
    }
    // A 32-bit tracker time names the one nearest the tracker's clock now.
    const double now_ms =
        st.model.tracker_us_of(static_cast<double>(timing::source_microseconds())) / 1000.0;
    const double unwrapped =
        tracker_ms + std::round((now_ms - tracker_ms) / tracker_wrap_ms) * tracker_wrap_ms;
    *display_ms = (st.model.display_us_of(unwrapped * 1000.0) -
                   static_cast<double>(timing::zero_point_microseconds())) /
                  1000.0;
    return 0;
}

int16_t tracker_time_now(double* tracker_ms) {
    const int64_t now = timing::source_microseconds();
    if (dummy_mode()) {
        *tracker_ms = wrapped_tracker_ms(
            static_cast<double>(now - timing::zero_point_microseconds()) / 1000.0);
        return 0;
    }
    State& st = state();
    std::lock_guard lock(st.estimate_mutex);
    if (st.model.empty()) {
        return OCUTRAX_NO_RESULT;
    }
    *tracker_ms = wrapped_tracker_ms(st.model.tracker_us_of(static_cast<double>(now)) / 1000.0);
    return 0;
}

int16_t start_background_alignment(uint32_t interval_ms, uint16_t exchanges) {
    if (const auto r = link::check_frame(link::Frame{}.dummy(0).closed(OCUTRAX_NOT_CONNECTED))) {
        return *r;
    }
    State& st = state();
    std::lock_guard lifecycle(st.lifecycle);
    {
        std::lock_guard lock(st.background_mutex);
        st.interval_ms = interval_ms;
        st.background_exchanges = exchanges;
        st.stop = false;
    }
    if (!st.running.load()) {
        st.thread = std::thread(background_loop);
        st.running.store(true);
    }
    return 0;
}

int16_t stop_background_alignment() {
    stop_background();
    return 0;
}

}  // namespace ocutrax::tracker
