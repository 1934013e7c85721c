// The log the operator's screen scrolls: commands and their replies, read requests, messages and
// the tracker's own events (mode changes, connections, results), each with the tracker's time.
// Features add to it as things happen; the operator page takes what is new since it last looked.
// It keeps the newest entries only, so a tracker left running for hours stays bounded.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace ocutrax_sim {

enum class LogKind : std::uint8_t { command, reply, read, message, event };

std::string_view log_kind_name(LogKind kind);

struct LogEntry {
    std::uint64_t number = 0;  // one more for each entry, from 1
    std::uint32_t time_ms = 0;
    LogKind kind = LogKind::event;
    std::string text;
};

class OperatorLog {
  public:
    static constexpr std::size_t kept = 1000;
    // The most one view copies (under the engine's lock): a screen cannot show more anyway,
    // and a flood of commands or messages must not make each copy long.
    static constexpr std::size_t per_view = 200;
    // Longer texts are cut here (a line on the screen, not a record).
    static constexpr std::size_t max_text = 300;

    void add(std::uint32_t time_ms, LogKind kind, std::string text);
    // The kept entries numbered above `number`, oldest first: the newest `limit` of them. A
    // gap in the numbers shows what was left out.
    std::vector<LogEntry> after(std::uint64_t number, std::size_t limit = kept) const;
    std::uint64_t last_number() const { return next_ - 1; }

  private:
    std::deque<LogEntry> entries_;
    std::uint64_t next_ = 1;
};

}  // namespace ocutrax_sim
