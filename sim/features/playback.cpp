/*
 * Sends the items of the last finished recording again, in bursts that the display computer asks
 * for. start_playback sets up run_, which exists just while a playback runs, and owes it one
 * burst; a playback data request only adds to the bursts owed. next_due_us reports owed bursts as
 * due at once, and run_due pays them through play_burst, which reads the items window by window
 * into the tracker's data stream. The run ends there when the items run out, or earlier through
 * abort_playback or stop_activity; each way passes through stop.
 */
#include "features/playback.h"

#include <algorithm>

#include "tracker.h"
#include "tracker_rules.h"

namespace ocutrax_sim {

namespace {

// Packets one playback data request releases.
constexpr unsigned burst_packets = 4;
// Requests that may wait for their bursts; more are not remembered.
constexpr unsigned max_bursts_due = 16;
// Items read from disk at a time: more than a burst holds.
constexpr std::size_t window_items = 256;

}  // namespace

std::unique_ptr<Feature> make_playback(Tracker& tracker) {
    return std::make_unique<Playback>(tracker);
}

void Playback::routes(Routes& routes) {
    routes.command(
        {"start_playback", "", "play the last recording back (mode 9)", form::none},
        [this](const Command&) {
            const Mode mode = tracker_.mode.current();
            if (is_recording_mode(mode) || is_target_mode(mode)) {
                return CommandResult{command_wrong_mode, "stop recording or the targets first"};
            }
            if (!tracker_.last_recording) {
                return CommandResult{command_wrong_mode, "nothing recorded to play back"};
            }
            tracker_.stop_activity();
            // The first burst goes at once; each playback data request releases the next.
            run_ = Run{};
            // The shared pointer keeps these items readable for the whole run, while play_burst
            // takes the format, times and flags from last_recording again at each burst.
            run_->items = tracker_.last_recording->items;
            run_->bursts_due = 1;
            tracker_.mode.enter(Mode::playback);
            return CommandResult{};
        });
    routes.command({"abort_playback", "", "stop a playback (idle)", form::none},
                   [this](const Command&) {
                       if (run_) {
                           stop();
                           tracker_.mode.enter(Mode::idle);
                       }
                       return CommandResult{};
                   });
    routes.request(request_subtype::playback, [this](const RequestIn&, const sockaddr_in& from) {
        // Each request releases the next burst of the playback; none arrives unasked.
        if (!tracker_.outbox.followers.is_peer(from) || !run_) {
            tracker_.log("ignored: playback data request while not playing back");
            return;
        }
        run_->bursts_due = std::min(run_->bursts_due + 1, max_bursts_due);
    });
}

std::string_view Playback::manual() const {
    return R"(PLAYBACK
  start_playback plays the last recording back, the whole of it (mode 9, header byte 18 bit
  0x02 set in every packet meanwhile): its samples (when it recorded them to the file or the
  link) and events likewise, in data packets of the same form with block starts and ends, one
  burst of about four packets at once and one more for each playback data request (request
  subtype 61) of the display computer; without requests nothing more is sent. After the last
  packet the flag falls and the tracker is idle. abort_playback ends it at once. A recording
  keeps its items for the playback in a file with no name in the data directory (about 80
  bytes a sample), gone when the next recording ends or the program ends.
)";
}

void Playback::header(HeaderState& h) const {
    if (run_) {
        h.flags18 |= flag_playback;
    }
}

std::optional<std::uint64_t> Playback::next_due_us() const {
    if (run_ && run_->bursts_due > 0) {
        return 0;  // at once
    }
    return std::nullopt;
}

void Playback::run_due() {
    // play_burst may end the playback and reset run_, so run_ is tested before each burst; bursts
    // still owed then lapse with it.
    while (run_ && run_->bursts_due > 0) {
        play_burst();
    }
}

bool Playback::stop_activity() {
    if (!run_) {
        return false;
    }
    stop();
    return true;
}

void Playback::play_burst() {
    Run& p = *run_;
    const FinishedRecording& r = *tracker_.last_recording;
    DataStream& stream = tracker_.stream;
    --p.bursts_due;
    unsigned packets = 0;
    if (!p.blocks_started) {
        p.blocks_started = true;
        stream.begin_blocks(r.format, static_cast<std::uint32_t>(r.start_ms), r.samples, r.events,
                            true, &packets);
    }
    // The packets of one burst: the last one is whatever stays open when the others are out.
    for (;;) {
        // True at the start as well, with both at 0, so the first window is read here too.
        if (p.next == p.window.entries.size()) {
            p.read_at = p.items->read(p.read_at, window_items, &p.window);
            p.next = 0;
            if (p.window.entries.empty()) {
                break;  // all played
            }
        }
        // With burst_packets at 4 the limit is 3, and the flush below sends the fourth. An index
        // short of the window's end means that the limit was met, and the next burst resumes
        // there; otherwise the same burst goes on into the next window.
        p.next = stream.pack(r.format, p.window, p.next, r.samples, r.events, true,
                             burst_packets - 1, &packets);
        if (p.next < p.window.entries.size()) {
            stream.flush(true, &packets);
            return;
        }
    }
    stream.end_blocks(r.format, static_cast<std::uint32_t>(r.end_ms), r.samples, r.events, true,
                      &packets);
    stream.flush(true, &packets);
    stream.release_held();
    tracker_.log("playback finished");
    // p refers into run_, so nothing may use it after this call.
    stop();
    tracker_.mode.enter(Mode::idle);
}

// Sends the packet still open before run_ goes. The mode is left to the caller: abort_playback and
// the last burst enter idle, stop_activity does not touch it.
void Playback::stop() {
    unsigned packets = 0;
    tracker_.stream.flush(true, &packets);
    tracker_.stream.release_held();  // a reordered packet is late, never lost
    run_.reset();
}

}  // namespace ocutrax_sim
