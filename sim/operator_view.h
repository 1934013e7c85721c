// What the operator's screen shows, as of one moment: the tracker's state as one JSON object,
// the pictures the tracker has (a backdrop the display computer sent, a camera image) and the
// log entries that are new. The engine makes one under its lock: it fills in the shared
// tracker's fields and then asks each feature for its own (Feature::show), so a new feature
// adds its fields and pictures without any change to the page's server. While the operator
// page is served, the engine's own thread makes one every view_period and hands it over in a
// ViewMailbox, so the tracker never waits for the page.
//
// The state's fields (the operator page reads them by these names; a field it does not know it
// ignores, and a section that is absent hides its pane):
//   clock_ms, tracker {name, version, address, port}, mode {number, name, changing},
//   display {left, top, right, bottom}, buttons, input, faults {silent, busy, loss_percent,
//   data_fault, data_fault_percent}, sent {packets, samples, events}, and each feature's own
//   section: connection, data_file, recording (with gaze), targets, calibration, ...
//   pictures {NAME: {width, height, version}} is added from the pictures by the page's server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "operator_log.h"
#include "tracker_sim.h"

namespace ocutrax_sim {

class Tracker;

// A picture, 8 bits a channel (RGB or RGBA), rows top to bottom. The bytes are shared, never
// copied per view: a feature keeps its picture in a shared pointer and raises the version
// whenever it replaces it, and the page fetches the bytes again only when the version changes.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t channels = 4;  // 3: red, green, blue; 4: and alpha
    std::int32_t x = 0;         // a backdrop's place on the display (display coordinates)
    std::int32_t y = 0;
    std::uint64_t version = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // width * height * channels bytes
};

struct OperatorView {
    nlohmann::json state = nlohmann::json::object();
    // By name (lowercase letters and '_', at most 32): "backdrop" is drawn under the gaze in
    // the display area; any other ("camera") gets a pane of its own.
    std::map<std::string, Picture> pictures;
    std::vector<LogEntry> log;  // entries after the number asked for
};

// How often the engine makes a view while the page is served (and after each public call that
// acts on the tracker): 50 frames a second.
inline constexpr std::chrono::milliseconds view_period{20};

// Hands views from the engine's thread to the page's. Its lock is held only to move a view in
// or out, never while one is made or written out, so neither side waits for the other's work.
class ViewMailbox {
  public:
    // The engine's thread: replaces a view not yet taken, keeping that one's log entries.
    void put(OperatorView view);
    // The page's thread: the newest view, waiting up to `wait` for one.
    std::optional<OperatorView> take(std::chrono::milliseconds wait);
    // Wakes a waiting take (which then returns nothing) and every later one.
    void close();

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::optional<OperatorView> view_;
    bool closed_ = false;
};

// The shared tracker's fields of the state.
void show_tracker(const Tracker& tracker, OperatorView& view);

}  // namespace ocutrax_sim
