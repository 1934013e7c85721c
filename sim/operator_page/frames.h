// The frames the operator page's server sends: the tracker's state and the log's new entries,
// written out as JSON. A thread of its own asks the simulator for a view every period while at
// least one event stream is open, and never more often however many readers there are; the
// engine's lock is held only while the view is copied (Simulator::operator_view), never while
// anything is written out or sent. Readers wait here for the next frame, each at its own pace: a
// slow or stuck reader delays nobody.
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

using ViewSource = std::function<OperatorView(std::uint64_t log_after)>;

class PageFrames {
  public:
    // 50 frames a second: a page updates smoothly, and the tracker's lock is taken for a copy
    // that often at most.
    static constexpr std::chrono::milliseconds period{20};
    static constexpr unsigned max_readers = 6;

    explicit PageFrames(ViewSource source) : source_(std::move(source)) {}
    ~PageFrames() { stop(); }
    PageFrames(const PageFrames&) = delete;
    PageFrames& operator=(const PageFrames&) = delete;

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
    // A frame for one request: the newest, made now if it is older than a period, with the
    // entries after log_after.
    std::string current(std::uint64_t log_after);
    // The tracker changed (an action ran): the next frame asked for is made anew.
    void outdated();
    std::optional<Picture> picture(const std::string& name) const;
    bool stopping() const;

  private:
    void run();
    // Makes a frame; when fresh_enough, only if the newest is a period old.
    void make_frame(bool fresh_enough = false);
    // With mutex_ held.
    std::string compose(std::uint64_t log_after) const;

    ViewSource source_;
    std::mutex make_mutex_;    // one frame made at a time
    std::uint64_t taken_ = 0;  // the last log entry taken from the simulator (make_mutex_)

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool outdated_ = false;
    bool stopping_ = false;
    unsigned readers_ = 0;
    std::uint64_t frame_ = 0;
    std::chrono::steady_clock::time_point made_at_;
    std::string state_ = "{}";
    std::map<std::string, Picture> pictures_;
    std::deque<std::pair<std::uint64_t, std::string>> log_;  // numbered entries, as JSON
    std::thread thread_;
};

}  // namespace ocutrax_sim
