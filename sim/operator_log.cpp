/*
 * Appends numbered entries to a bounded deque and copies out the newest ones past a given number.
 */
#include "operator_log.h"

#include <algorithm>

namespace ocutrax_sim {

std::string_view log_kind_name(LogKind kind) {
    switch (kind) {
        case LogKind::command:
            return "command";
        case LogKind::reply:
            return "reply";
        case LogKind::read:
            return "read";
        case LogKind::message:
            return "message";
        case LogKind::event:
            return "event";
    }
    return "event";
}

void OperatorLog::add(std::uint32_t time_ms, LogKind kind, std::string text) {
    // The limit counts the text without its dots, so a cut entry holds 303 bytes.
    if (text.size() > max_text) {
        text.resize(max_text);
        text += "...";
    }
    if (entries_.size() >= kept) {
        entries_.pop_front();
    }
    entries_.push_back({next_++, time_ms, kind, std::move(text)});
}

std::vector<LogEntry> OperatorLog::after(std::uint64_t number, std::size_t limit) const {
    // Numbers rise by one along the deque, so the first wanted entry is found by arithmetic.
    std::vector<LogEntry> out;
    // The empty test has to come first, as back() needs an entry.
    if (entries_.empty() || number >= entries_.back().number || limit == 0) {
        return out;
    }
    const std::uint64_t first = entries_.front().number;
    // With entries 11 to 20 and number 15, skip is 5 (from 16 on); a limit of 3 raises it to 7,
    // giving 18 to 20.
    std::size_t skip = number < first ? 0 : static_cast<std::size_t>(number - first + 1);
    skip = std::max(skip, entries_.size() - std::min(limit, entries_.size()));
    out.assign(entries_.begin() + static_cast<std::ptrdiff_t>(skip), entries_.end());
    return out;
}

}  // namespace ocutrax_sim
