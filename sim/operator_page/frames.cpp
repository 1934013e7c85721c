/*
 * Turns the tracker's views into JSON on one thread and hands them to many waiting readers. run
 * takes a view from the mailbox, write_frame serializes it and swaps the result in under mutex_,
 * and changed_ wakes the readers, each of which composes its own text from the shared state and
 * log. frame_ counts the frames written, so 0 means there is none yet.
 */
#include "operator_page/frames.h"

#include <algorithm>

namespace ocutrax_sim {

namespace {

// Texts from the display computer (messages, file names) need not be UTF-8: their bytes that
// are not become U+FFFD rather than stopping the frame.
std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void PageFrames::start() {
    std::lock_guard lock(mutex_);
    if (started_) {
        return;
    }
    started_ = true;
    thread_ = std::thread([this] { run(); });
}

void PageFrames::stop() {
    {
        // Set under the lock so that no reader can miss it between its test and its sleep. The
        // lock is released before the join, because run needs it to see the flag.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    mailbox_.close();
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool PageFrames::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

bool PageFrames::join() {
    std::lock_guard lock(mutex_);
    // Test and count share one lock, so two streams opening together cannot both take the last
    // place.
    if (stopping_ || readers_ >= max_readers) {
        return false;
    }
    ++readers_;
    return true;
}

void PageFrames::leave() {
    std::lock_guard lock(mutex_);
    if (readers_ > 0) {
        --readers_;
    }
}

void PageFrames::run() {
    while (!stopping()) {
        // The time limit brings the loop back to test stopping() even when no view comes.
        if (std::optional<OperatorView> view = mailbox_.take(std::chrono::milliseconds(200))) {
            if (extra_) {
                extra_(*view);
            }
            write_frame(std::move(*view));
        }
    }
}

void PageFrames::write_frame(OperatorView view) {
    if (!view.pictures.empty()) {
        nlohmann::json& pictures = view.state["pictures"];
        // Only sizes and versions go into the state; the pixels are fetched through picture().
        for (const auto& [name, p] : view.pictures) {
            pictures[name] = {{"width", p.width},
                              {"height", p.height},
                              {"x", p.x},
                              {"y", p.y},
                              {"version", p.version}};
        }
    }
    // Serializing happens before the lock is taken, so readers are held up only by the moves
    // below.
    std::string state = json_text(view.state);
    std::deque<std::pair<std::uint64_t, std::string>> entries;
    for (const LogEntry& e : view.log) {
        entries.emplace_back(e.number, json_text({{"number", e.number},
                                                  {"time_ms", e.time_ms},
                                                  {"kind", log_kind_name(e.kind)},
                                                  {"text", e.text}}));
    }
    {
        std::lock_guard lock(mutex_);
        state_ = std::move(state);
        pictures_ = std::move(view.pictures);
        for (auto& entry : entries) {
            if (log_.size() >= OperatorLog::kept) {
                log_.pop_front();
            }
            log_.push_back(std::move(entry));
        }
        ++frame_;
    }
    changed_.notify_all();
}

std::string PageFrames::compose(std::uint64_t log_after) const {
    std::string out =
        "{\"frame\":" + std::to_string(frame_) + ",\"state\":" + state_ + ",\"log\":[";
    bool first = true;
    for (const auto& [number, entry] : log_) {
        if (number > log_after) {
            if (!first) {
                out += ',';
            }
            out += entry;
            first = false;
        }
    }
    out += "]}";
    return out;
}

std::optional<std::string> PageFrames::next(Position* reader, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // A reader that fell behind skips frames: one at 3 when frame_ is 8 gets 8 next, with all the
    // kept log entries it has not seen.
    if (!changed_.wait_for(lock, wait, [&] { return stopping_ || frame_ > reader->frame; }) ||
        stopping_) {
        return std::nullopt;
    }
    std::string frame = compose(reader->log);
    reader->frame = frame_;
    if (!log_.empty()) {
        reader->log = std::max(reader->log, log_.back().first);
    }
    return frame;
}

std::string PageFrames::current(std::uint64_t log_after) {
    std::unique_lock lock(mutex_);
    // The result is not tested: after a second without a frame the answer is frame 0 with the
    // state {}.
    changed_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_ || frame_ > 0; });
    return compose(log_after);
}

std::uint64_t PageFrames::frame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

bool PageFrames::wait_past(std::uint64_t frame, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return stopping_ || frame_ > frame; });
}

std::optional<Picture> PageFrames::picture(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto found = pictures_.find(name);
    if (found == pictures_.end()) {
        return std::nullopt;
    }
    // Returned by value, so the caller can use it after write_frame has replaced the map.
    return found->second;
}

}  // namespace ocutrax_sim
