/*
 * Passes views of the tracker from one thread to another and fills in the tracker's shared part of
 * a view. The mailbox holds at most one view: put replaces the waiting one but carries its log
 * entries over, and take empties the slot. Once closed, take returns nothing, even if a view is
 * waiting.
 */
#include "operator_view.h"

#include <algorithm>
#include <iterator>

#include "tracker.h"

namespace ocutrax_sim {

void ViewMailbox::put(OperatorView view) {
    {
        std::lock_guard lock(mutex_);
        if (view_ && !view_->log.empty()) {
            // The page has not taken the last one yet: its entries must not be lost.
            std::vector<LogEntry> log = std::move(view_->log);
            // Old entries get the room the new ones leave. If kept were 500, with 450 waiting and
            // 80 new, keep would be 420 and the oldest 30 would go. The inner min stops the
            // unsigned subtraction from wrapping.
            const std::size_t keep =
                OperatorLog::kept - std::min(OperatorLog::kept, view.log.size());
            if (log.size() > keep) {
                log.erase(log.begin(), log.end() - static_cast<std::ptrdiff_t>(keep));
            }
            std::move(view.log.begin(), view.log.end(), std::back_inserter(log));
            view.log = std::move(log);
        }
        view_ = std::move(view);
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    arrived_.notify_one();
}

std::optional<OperatorView> ViewMailbox::take(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping too, so a view put earlier is returned at once.
    arrived_.wait_for(lock, wait, [this] { return closed_ || view_.has_value(); });
    if (closed_ || !view_) {
        return std::nullopt;
    }
    std::optional<OperatorView> out = std::move(view_);
    // A moved-from optional still has a value; without the reset the next take would return a
    // hollow view.
    view_.reset();
    return out;
}

void ViewMailbox::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    arrived_.notify_all();
}

namespace {

const char* fault_name(DataFault fault) {
    switch (fault) {
        case DataFault::none:
            return "none";
        case DataFault::drop:
            return "drop";
        case DataFault::duplicate:
            return "duplicate";
        case DataFault::reorder:
            return "reorder";
    }
    return "none";
}

}  // namespace

// Takes no lock itself, so the caller must keep the tracker still. It sets its own keys and leaves
// others in the state alone.
void show_tracker(const Tracker& t, OperatorView& view) {
    using nlohmann::json;
    json& s = view.state;
    const Options& o = t.options;
    s["clock_ms"] = t.clock.time_ms();
    s["tracker"] = {{"name", o.name},
                    {"version", o.first_generation ? "OCUTRAX I" : o.version_text},
                    {"address", o.address},
                    {"port", o.port}};
    const Mode mode = t.mode.current();
    s["mode"] = {{"number", static_cast<int>(mode)},
                 {"name", std::string(mode_name(mode))},
                 {"changing", t.mode.changing()}};
    const DisplayRect& d = t.setup.display;
    s["display"] = {{"left", d.left}, {"top", d.top}, {"right", d.right}, {"bottom", d.bottom}};
    s["buttons"] = t.buttons;
    s["input"] = t.input;
    s["faults"] = {{"silent", o.silent},
                   {"busy", o.busy},
                   {"loss_percent", o.loss_percent},
                   {"data_fault", fault_name(t.stream.fault())},
                   {"data_fault_percent", t.stream.fault_percent()}};
    const SentCounts& sent = t.stream.sent_counts();
    s["sent"] = {{"packets", sent.packets}, {"samples", sent.samples}, {"events", sent.events}};
}

}  // namespace ocutrax_sim
