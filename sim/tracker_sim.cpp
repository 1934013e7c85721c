// The public interface: each call runs under the engine's lock, on the shared tracker or on the
// feature the call belongs to.
#include "tracker_sim.h"

#include <algorithm>

#include "engine.h"
#include "features/backdrop.h"
#include "features/camera.h"
#include "features/clock_control.h"
#include "features/commands.h"
#include "features/connection.h"
#include "features/files.h"
#include "features/keys.h"
#include "features/messages.h"
#include "features/modes.h"
#include "features/recording.h"
#include "operator_view.h"
#include "settings.h"

namespace ocutrax_sim {

// The switch has no default, so a compiler can warn when a new mode lacks a name. The return after
// it catches values that are no enumerator, such as 8 cast to Mode.
std::string_view mode_name(Mode mode) {
    switch (mode) {
        case Mode::idle:
            return "idle";
        case Mode::camera_image:
            return "camera image";
        case Mode::setup_menu:
            return "setup menu";
        case Mode::file_transfer:
            return "file transfer";
        case Mode::user_menu_1:
            return "user menu 1";
        case Mode::user_menu_2:
            return "user menu 2";
        case Mode::user_menu_3:
            return "user menu 3";
        case Mode::playback:
            return "playback";
        case Mode::recording_file_only:
            return "recording to the data file only";
        case Mode::calibration:
            return "calibration";
        case Mode::validation:
            return "validation";
        case Mode::drift_correction:
            return "drift correction";
        case Mode::recording:
            return "recording";
    }
    return "an unknown mode";
}

Simulator::Simulator(Options options) : engine_(std::make_unique<Engine>(std::move(options))) {}
// Defined here rather than in the header because the unique_ptr can only delete Engine where its
// type is complete. A caller may have stopped the simulator already, so Engine::stop has to bear
// being called twice.
Simulator::~Simulator() {
    engine_->stop();
}

bool Simulator::start(std::string* error) {
    return engine_->start(error);
}
void Simulator::stop() {
    engine_->stop();
}
bool Simulator::running() const {
    return engine_->running();
}

// ---- Faults and settings --------------------------------------------------------------------

void Simulator::set_silent(bool silent) {
    // The lambda holds the argument by reference, here and in the setters below, so act must have
    // run it before it returns; a queued call would read a dead parameter.
    engine_->act([&](Tracker& t) { t.options.silent = silent; });
}
void Simulator::set_busy(bool busy) {
    engine_->act([&](Tracker& t) { t.options.busy = busy; });
}
void Simulator::set_protocol_version(std::uint8_t version) {
    engine_->act([&](Tracker& t) { t.options.protocol_version = version; });
}
void Simulator::set_first_generation(bool first_generation) {
    engine_->act([&](Tracker& t) { t.options.first_generation = first_generation; });
}
void Simulator::set_settle_ms(std::uint32_t ms) {
    engine_->act([&](Tracker& t) { t.options.settle_ms = ms; });
}
void Simulator::set_auto_accept_ms(std::uint32_t ms) {
    // Handed to the Modes feature instead of being written to the options from here, unlike the
    // settle time above.
    engine_->act_on<Modes>([&](Modes& m) { m.set_auto_accept_ms(ms); });
}
void Simulator::set_reply_delay_ms(std::uint32_t ms) {
    engine_->act([&](Tracker& t) { t.outbox.set_reply_delay_ms(ms); });
}
void Simulator::drop_next_packets(unsigned n) {
    engine_->act([&](Tracker& t) { t.outbox.drop_next(n); });
}
void Simulator::set_loss_percent(unsigned percent) {
    // Values above 100 are cut to 100, so 250 means that each packet is lost.
    engine_->act([&](Tracker& t) { t.options.loss_percent = std::min(percent, 100u); });
}
void Simulator::set_next_calibration_result(std::uint16_t code) {
    engine_->act_on<Modes>([&](Modes& m) { m.set_next_result(code); });
}
void Simulator::set_status_words(std::uint16_t word14, std::uint16_t word16, std::uint8_t byte19) {
    engine_->act([&](Tracker& t) {
        // Only these three fields matter: Tracker::header() copies them over its own and ignores
        // the mode and time in this state. The override then stays in place for the headers that
        // follow, and a second call replaces all three words together.
        HeaderState h;
        h.word14 = word14;
        h.word16 = word16;
        h.byte19 = byte19;
        t.status_override = h;
    });
}

bool Simulator::set_recording_settings(const RecordingSettings& settings) {
    return engine_->act_on<Recording>([&](Recording& r) { return r.set_settings(settings); });
}
RecordingSettings Simulator::recording_settings() const {
    // The lambda returns by value, so the caller gets a copy made under the lock and later changes
    // to the settings do not reach it.
    return engine_->observe_feature<Recording>([](const Recording& r) { return r.settings(); });
}
void Simulator::set_data_fault(DataFault fault, unsigned percent, std::uint32_t seed) {
    engine_->act([&](Tracker& t) { t.stream.set_fault(fault, percent, seed); });
}
void Simulator::set_camera_fault(CameraFault fault, unsigned percent, std::uint32_t seed) {
    engine_->act_on<Camera>([&](Camera& c) { c.set_fault(fault, percent, seed); });
}
void Simulator::set_file_fault(FileFault fault, unsigned percent, std::uint32_t seed) {
    engine_->act_on<Files>([&](Files& f) { f.set_fault(fault, percent, seed); });
}

void Simulator::set_input(std::uint16_t value) {
    // Goes through Keys rather than writing Tracker::input here, because a change during a
    // recording also has to become an input event.
    engine_->act_on<Keys>([&](Keys& k) { k.set_input(value); });
}

void Simulator::set_eye_profile(EyeProfile profile) {
    engine_->act_on<Recording>([&](Recording& r) { r.set_eye_profile(profile); });
}
bool Simulator::set_clock_drift_ppm(double ppm) {
    return engine_->act_on<ClockControl>([&](ClockControl& c) { return c.set_drift_ppm(ppm); });
}
bool Simulator::jump_clock_us(std::int64_t us) {
    return engine_->act_on<ClockControl>([&](ClockControl& c) { return c.jump_us(us); });
}

bool Simulator::set_gaze_offset(GazeOffset offset) {
    // The check needs only the argument, so it runs before the lock is taken; a refused offset
    // leaves the old one in force.
    if (!valid_gaze_offset(offset)) {
        return false;
    }
    // The drift corrections stay as they are and measured_shift() goes on subtracting them: a new
    // x offset of 3 degrees with a correction of 1 gives a shift of 2.
    engine_->act([&](Tracker& t) { t.setup.gaze_offset = offset; });
    return true;
}
GazeOffset Simulator::gaze_offset() const {
    return engine_->observe([](const Tracker& t) { return t.setup.gaze_offset; });
}
GazeOffset Simulator::drift_correction(int eye) const {
    // Any eye other than 0 reads entry 1, the same mapping as in measured_shift(), so no number
    // can index outside the two entries.
    return engine_->observe(
        [&](const Tracker& t) { return t.setup.drift_correction[eye == 0 ? 0 : 1]; });
}

// ---- Operator actions -----------------------------------------------------------------------

bool Simulator::end_connection() {
    return engine_->act_on<Connection>([](Connection& c) { return c.end_connection(); });
}
bool Simulator::operator_key(std::uint16_t code) {
    return engine_->act_on<Keys>([&](Keys& k) { return k.operator_key(code); });
}
bool Simulator::operator_abort() {
    return engine_->act_on<Recording>([](Recording& r) { return r.operator_abort(); });
}
void Simulator::press_button(std::uint8_t button) {
    // Press and release share one Keys call and differ only in the flag, so a change there affects
    // both.
    engine_->act_on<Keys>([&](Keys& k) { k.button(button, true); });
}
void Simulator::release_button(std::uint8_t button) {
    engine_->act_on<Keys>([&](Keys& k) { k.button(button, false); });
}
bool Simulator::accept_target() {
    return engine_->act_on<Modes>([](Modes& m) { return m.operator_accept(); });
}
bool Simulator::choose_menu_item(int n) {
    return engine_->act_on<Modes>([n](Modes& m) { return m.choose_menu_item(n); });
}

// ---- Observation ----------------------------------------------------------------------------

bool Simulator::connected() const {
    return engine_->observe([](const Tracker& t) { return t.outbox.followers.peer.has_value(); });
}
std::optional<std::string> Simulator::peer() const {
    // The return type is spelled out because the two returns, nullopt and a string, would not
    // deduce to one type. Test and formatting share one locked call, so the peer cannot vanish
    // between them.
    return engine_->observe([](const Tracker& t) -> std::optional<std::string> {
        if (!t.outbox.followers.peer) {
            return std::nullopt;
        }
        return endpoint_text(*t.outbox.followers.peer);
    });
}
Mode Simulator::mode() const {
    return engine_->observe([](const Tracker& t) { return t.mode.current(); });
}
bool Simulator::mode_changing() const {
    return engine_->observe([](const Tracker& t) { return t.mode.changing(); });
}
bool Simulator::wait_for_mode(Mode mode, std::chrono::milliseconds timeout) const {
    // Both conditions are needed: the mode number can already be the wanted one while the change
    // flag is still raised. The mode is captured by value, as the predicate may be evaluated many
    // times during the wait.
    return engine_->wait(timeout, [mode](const Tracker& t) {
        return t.mode.current() == mode && !t.mode.changing();
    });
}
std::vector<Received> Simulator::received() const {
    return engine_->received();
}
bool Simulator::wait_for_packet(std::uint8_t type, int subtype,
                                std::chrono::milliseconds timeout) const {
    return engine_->wait_for_packet(type, subtype, timeout);
}
std::vector<Message> Simulator::messages() const {
    return engine_->observe_feature<Messages>([](const Messages& m) { return m.received(); });
}
std::vector<CommandRecord> Simulator::commands() const {
    return engine_->observe_feature<Commands>([](const Commands& c) { return c.executed(); });
}
DataFileState Simulator::data_file() const {
    return engine_->observe([](const Tracker& t) { return t.files.state(); });
}
bool Simulator::target_visible() const {
    return engine_->observe_feature<Modes>([](const Modes& m) { return m.target_visible(); });
}
std::uint32_t Simulator::clock_ms() const {
    // The same time_ms() that Tracker::header() puts in packets, so the result compares directly
    // with header times.
    return engine_->observe([](const Tracker& t) { return t.clock.time_ms(); });
}
ClockTruth Simulator::clock_truth() const {
    return engine_->observe([](const Tracker& t) {
        ClockTruth truth;
        // The instant is taken inside the locked call and the clock is read for exactly that
        // instant, so waiting for the lock adds no error to the pair.
        truth.at = Clock::HostClock::now();
        // Nanoseconds become microseconds in floating point, which keeps the fraction: 1,234,567
        // ns gives 1234.567.
        truth.tracker_us = static_cast<double>(t.clock.reading_ns(truth.at)) / 1000.0;
        truth.rate_ppm = t.clock.rate_ppm();
        return truth;
    });
}
std::uint16_t Simulator::button_states() const {
    // With buttons 1 and 3 held this reads 0x0005.
    return engine_->observe([](const Tracker& t) { return t.buttons; });
}
CameraState Simulator::camera_state() const {
    return engine_->observe_feature<Camera>([](const Camera& c) { return c.state(); });
}
void Simulator::clear_received() {
    engine_->clear_received();
}
OperatorView Simulator::operator_view(std::uint64_t log_after) const {
    return engine_->operator_view(log_after);
}
void Simulator::publish_operator_views(ViewMailbox* mailbox) {
    // The pointer is passed on as it is, so the mailbox has to outlive the publishing; call again
    // with nullptr before destroying it.
    engine_->publish_views(mailbox);
}

std::vector<SentSample> Simulator::sent_samples() const {
    return engine_->observe([](const Tracker& t) { return t.stream.sent_samples(); });
}
std::vector<SentEvent> Simulator::sent_events() const {
    return engine_->observe([](const Tracker& t) { return t.stream.sent_events(); });
}
std::vector<SentDataPacket> Simulator::sent_data_packets() const {
    return engine_->observe([](const Tracker& t) { return t.stream.sent_packets(); });
}
SentCounts Simulator::sent_counts() const {
    return engine_->observe([](const Tracker& t) { return t.stream.sent_counts(); });
}
bool Simulator::wait_for_samples(std::size_t count, std::chrono::milliseconds timeout) const {
    // Compares the running count, not the length of the kept list, which stops growing at
    // kept_sent_samples: a wait for 50,000 samples can still succeed. A count of 0 holds at once,
    // and a clear_sent() during the wait starts the count again.
    return engine_->wait(
        timeout, [count](const Tracker& t) { return t.stream.sent_counts().samples >= count; });
}
void Simulator::clear_sent() {
    engine_->act([](Tracker& t) { t.stream.clear_sent(); });
}

// ---- Data files -----------------------------------------------------------------------------

bool Simulator::store_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto file_name = data_file_name(name);
    // The && keeps a refused name from being dereferenced and from reaching the tracker; the
    // result is then false.
    return file_name && engine_->act([&](Tracker& t) { return t.files.store(*file_name, bytes); });
}
std::optional<std::vector<std::uint8_t>> Simulator::file(const std::string& name) const {
    const auto file_name = data_file_name(name);
    if (!file_name) {
        return std::nullopt;
    }
    // Uses act although the method is const, because flushing changes the tracker's files and
    // observe hands out only a const Tracker.
    return engine_->act([&](Tracker& t) {
        // Must come before the read, or lines of the open file that are still buffered would be
        // absent from the returned bytes. Both steps share one locked call, so nothing is recorded
        // between them.
        t.files.flush();
        return t.files.contents(*file_name);
    });
}
std::string Simulator::data_dir() const {
    return engine_->observe([](const Tracker& t) { return t.files.where(); });
}
std::vector<std::string> Simulator::data_file_tail(std::size_t n) {
    return engine_->act([&](Tracker& t) { return t.files.last_lines(n); });
}

std::optional<BackdropImage> Simulator::backdrop() const {
    return engine_->observe_feature<Backdrop>([](const Backdrop& b) { return b.last(); });
}
BackdropStatus Simulator::backdrop_status() const {
    return engine_->observe_feature<Backdrop>([](const Backdrop& b) { return b.status(); });
}
bool Simulator::save_backdrop(const std::string& path, std::string* error) const {
    std::string ignored;
    // The feature is given a string to write to even when the caller passes no error pointer;
    // ignored lives until the call is over. The PNG is written inside the locked call, so a slow
    // disk holds up other calls on the tracker.
    return engine_->observe_feature<Backdrop>(
        [&](const Backdrop& b) { return b.save(path, error != nullptr ? error : &ignored); });
}
void Simulator::set_backdrop_loss_percent(unsigned percent) {
    // Cut to 100 as in set_loss_percent(), but this share applies to bitmap packets coming in, not
    // to packets sent.
    engine_->act_on<Backdrop>([&](Backdrop& b) { b.set_loss_percent(std::min(percent, 100u)); });
}

}  // namespace ocutrax_sim
