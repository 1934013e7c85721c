// The frames the operator page's server sends: the tracker's state and the log's new entries,
// written out as JSON. The tracker's own thread puts a view into the mailbox every view_period
// (Simulator::publish_operator_views); a thread of the page takes each, writes it out and keeps
// the newest frame with the last thousand log entries. Event streams wait here for the next
// frame, each at its own pace: a slow or stuck reader delays nobody, and nothing here ever
// takes the tracker's lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "operator_view.h"

namespace ocutrax_sim {

// Adds to each view before it is written out (tests: a picture no feature has yet).
using ViewExtra = std::function<void(OperatorView&)>;

class PageFrames {
  public:
    static constexpr unsigned max_readers = 6;

    explicit PageFrames(ViewExtra extra = {}) : extra_(std::move(extra)) {}
    ~PageFrames() { stop(); }
    PageFrames(const PageFrames&) = delete;
    PageFrames& operator=(const PageFrames&) = delete;

    // Where the tracker puts its views.
    ViewMailbox& mailbox() { return mailbox_; }
    void start();
    // Ends the thread and releases every waiting reader.
    void stop();

    // An event stream opens (false when max_readers are open already) and closes.
    bool join();
    void leave();

    // Where a reader stands: the frame and the log entry it has seen.
    struct Position {
        std::uint64_t frame = 0;
        std::uint64_t log = 0;
    };
    // The next frame after the reader's, as {"frame", "state", "log"} with the entries it has
    // not seen; waits up to `wait` for it. Nothing when none came in time or on stopping.
    std::optional<std::string> next(Position* reader, std::chrono::milliseconds wait);
    // The newest frame, with the entries after log_after (waiting up to a second for a first).
    std::string current(std::uint64_t log_after);
    // The newest frame's number, and a wait for a frame after it (after an action, so that
    // the answer comes once the page's state shows what the action did).
    std::uint64_t frame() const;
    bool wait_past(std::uint64_t frame, std::chrono::milliseconds wait);
    std::optional<Picture> picture(const std::string& name) const;
    bool stopping() const;

  private:
    void run();
    void write_frame(OperatorView view);
    // With mutex_ held.
    std::string compose(std::uint64_t log_after) const;

    ViewExtra extra_;
    ViewMailbox mailbox_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool stopping_ = false;
    unsigned readers_ = 0;
    std::uint64_t frame_ = 0;
    std::string state_ = "{}";
    std::map<std::string, Picture> pictures_;
    std::deque<std::pair<std::uint64_t, std::string>> log_;  // numbered entries, as JSON
    std::thread thread_;
};

}  // namespace ocutrax_sim
