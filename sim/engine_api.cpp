// The engine's public side: faults and settings, the operator's actions and observation, each
// taking the engine's lock for one step.
#include <algorithm>

#include "engine.h"
#include "engine_rules.h"

namespace ocutrax_sim {

// ---- Settings, operator actions, observation ----------------------------------------------------

void Engine::set_silent(bool on) {
    std::lock_guard lock(mutex_);
    options_.silent = on;
}

void Engine::set_busy(bool on) {
    std::lock_guard lock(mutex_);
    options_.busy = on;
}

void Engine::set_protocol_version(std::uint8_t version) {
    std::lock_guard lock(mutex_);
    options_.protocol_version = version;
}

void Engine::set_first_generation(bool on) {
    std::lock_guard lock(mutex_);
    options_.first_generation = on;
}

void Engine::set_settle_ms(std::uint32_t ms) {
    std::lock_guard lock(mutex_);
    options_.settle_ms = ms;
    // The new time may fall due before the thread's present sleep ends, so the thread is woken to
    // work out its timeout again.
    wake();
}

void Engine::set_auto_accept_ms(std::uint32_t ms) {
    std::lock_guard lock(mutex_);
    options_.auto_accept_ms = ms;
    // A target already on show gets a new deadline counted from this call, not from when it
    // appeared: with ms = 800 at 5000 ms it becomes 5800. With 0 the deadline is removed and the
    // target has none.
    if (targets_ && targets_->visible) {
        targets_->accept_at.reset();
        if (ms != 0) {
            targets_->accept_at = now_ms() + ms;
        }
    }
    wake();
}

void Engine::set_reply_delay_ms(std::uint32_t ms) {
    std::lock_guard lock(mutex_);
    reply_delay_ms_ = ms;
}

void Engine::drop_next_packets(unsigned n) {
    std::lock_guard lock(mutex_);
    drop_count_ = n;
}

void Engine::set_loss_percent(unsigned percent) {
    std::lock_guard lock(mutex_);
    // Values above 100 count as 100, so 250 drops everything a loss of 100 would.
    options_.loss_percent = std::min(percent, 100u);
}

void Engine::set_next_calibration_result(std::uint16_t code) {
    std::lock_guard lock(mutex_);
    next_calibration_result_ = code;
}

void Engine::set_status_words(std::uint16_t word14, std::uint16_t word16, std::uint8_t byte19) {
    std::lock_guard lock(mutex_);
    // The three values are replaced together in one locked step, so no packet header can mix old
    // and new ones.
    HeaderState h;
    h.word14 = word14;
    h.word16 = word16;
    h.byte19 = byte19;
    status_override_ = h;
}

// False, with only a log line, when nobody is connected.
bool Engine::end_connection() {
    std::lock_guard lock(mutex_);
    if (!peer_) {
        log("end of connection asked for, but no display computer is connected");
        return false;
    }
    ControlOut ended;
    ended.subtype = control_subtype::ended;
    ended.protocol_version = options_.protocol_version;
    ended.tracker_name = options_.name;
    // Sent before drop_peer(), which ends the connection *peer_ describes; the address is needed
    // here.
    send_control(*peer_, ended, &main_);
    drop_peer();
    wake();
    return true;
}

void Engine::operator_key(std::uint16_t code) {
    std::lock_guard lock(mutex_);
    // The key packet goes out only if a display computer is connected, but the tracker's own menu
    // handles the key in either case.
    if (peer_) {
        send_packet(*peer_,
                    build_key(code, 0, key_pressed, 0, static_cast<std::uint32_t>(now_ms())), true,
                    false);
    }
    menu_key(code);
    wake();
}

void Engine::button(std::uint8_t number, bool pressed) {
    std::lock_guard lock(mutex_);
    // Samples due up to this moment are made first, while the old button state still holds; made
    // after the change they would show the button too early.
    make_due_samples();
    change_button(number, pressed, static_cast<std::uint32_t>(now_ms()));
    wake();
}

void Engine::set_input(std::uint16_t value) {
    std::lock_guard lock(mutex_);
    // As with buttons, samples already due are made with the old value before it is replaced.
    make_due_samples();
    // Setting the same value again makes no event.
    if (value == input_) {
        return;
    }
    input_ = value;
    // Outside a recording the new value is only kept. During one the change becomes an input item,
    // and a line in the data file only if the recording writes events there; both carry the same
    // time.
    if (recording_) {
        const auto time = static_cast<std::uint32_t>(now_ms());
        std::vector<std::uint8_t> content;
        SentEvent sent;
        encode_input(time, value, content, &sent);
        record_item(event_class::input, content, sent);
        if (recording_->file_events) {
            files_.input(time, value);
        }
    }
    wake();
}

bool Engine::set_recording_settings(const RecordingSettings& s) {
    // Checked before the lock, as it looks only at the caller's argument. The settings are taken
    // whole or not at all: on false the old ones stay.
    if (!valid_recording_settings(s)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    settings_ = s;
    return true;
}

RecordingSettings Engine::recording_settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void Engine::set_eye_profile(EyeProfile profile) {
    std::lock_guard lock(mutex_);
    settings_.eye_profile = profile;
}

void Engine::set_data_fault(DataFault fault, unsigned percent, std::uint32_t seed) {
    std::lock_guard lock(mutex_);
    data_fault_ = fault;
    data_fault_percent_ = std::min(percent, 100u);
    // Seeding here makes a run of faults repeatable: the same seed gives the same sequence of
    // random numbers.
    data_fault_random_.seed(seed);
}

// Returns a copy made under the lock, as do the other lists here, so the caller can read it while
// the thread goes on adding to the original.
std::vector<SentSample> Engine::sent_samples() const {
    std::lock_guard lock(mutex_);
    return sent_samples_;
}

std::vector<SentEvent> Engine::sent_events() const {
    std::lock_guard lock(mutex_);
    return sent_events_;
}

std::vector<SentDataPacket> Engine::sent_data_packets() const {
    std::lock_guard lock(mutex_);
    return sent_packets_;
}

SentCounts Engine::sent_counts() const {
    std::lock_guard lock(mutex_);
    return sent_counts_;
}

bool Engine::wait_for_samples(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts samples since the last clear_sent(), so clearing during a wait makes the count start
    // over.
    return changed_.wait_for(lock, timeout, [&] { return sent_counts_.samples >= count; });
}

void Engine::clear_sent() {
    // Lists and counts are cleared under one lock, so no caller sees empty lists beside old
    // counts.
    std::lock_guard lock(mutex_);
    sent_samples_.clear();
    sent_events_.clear();
    sent_packets_.clear();
    sent_counts_ = {};
}

bool Engine::connected() const {
    std::lock_guard lock(mutex_);
    return peer_.has_value();
}

std::optional<std::string> Engine::peer() const {
    std::lock_guard lock(mutex_);
    // The empty optional means no display computer is connected; otherwise the text is its
    // endpoint.
    if (!peer_) {
        return std::nullopt;
    }
    return endpoint_text(*peer_);
}

Mode Engine::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

bool Engine::mode_changing() const {
    std::lock_guard lock(mutex_);
    return changing_;
}

bool Engine::wait_for_mode(Mode mode, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Testing the mode alone is not enough: the wait also lasts until no change is under way.
    return changed_.wait_for(lock, timeout, [&] { return mode_ == mode && !changing_; });
}

std::vector<Received> Engine::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool Engine::wait_for_packet(std::uint8_t type, int subtype,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return std::any_of(received_.begin(), received_.end(), [&](const Received& r) {
            if (r.bytes.empty() || r.bytes[0] != type) {
                return false;
            }
            // A negative subtype is satisfied by the type alone, so even a one-byte datagram can
            // match.
            if (subtype < 0) {
                return true;
            }
            const std::size_t at = type == packet_type::request ? 25 : 20;
            // The length is tested first, so a datagram too short to hold a subtype fails to match
            // and is not read past its end.
            return r.bytes.size() > at && r.bytes[at] == subtype;
        });
    });
}

std::vector<Message> Engine::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<CommandRecord> Engine::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

DataFileState Engine::data_file() const {
    std::lock_guard lock(mutex_);
    return data_file_;
}

bool Engine::target_visible() const {
    std::lock_guard lock(mutex_);
    // targets_ is empty when no target sequence is under way, so it is tested before its visible
    // flag is read.
    return targets_ && targets_->visible;
}

std::uint32_t Engine::clock_ms() const {
    // Keeps the low 32 bits, so the value starts again from 0 after 4,294,967,295 ms, about 49.7
    // days.
    return static_cast<std::uint32_t>(now_ms());
}

std::uint16_t Engine::button_states() const {
    std::lock_guard lock(mutex_);
    return buttons_;
}

void Engine::store_file(const std::string& name, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    // The bytes are moved on, so a caller that passes its vector with std::move avoids a copy.
    files_.store(name, std::move(bytes));
}

std::optional<std::vector<std::uint8_t>> Engine::file(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return files_.contents(name);
}

void Engine::clear_received() {
    std::lock_guard lock(mutex_);
    // Also empties what wait_for_packet() searches; call it before provoking a packet, not after,
    // or the packet may be cleared too.
    received_.clear();
}

}  // namespace ocutrax_sim
