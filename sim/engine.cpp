#include "engine.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "engine_rules.h"
#include "wire.h"

namespace ocutrax_sim {

namespace {

constexpr std::size_t max_listeners = 8;
constexpr std::size_t max_kept_received = 200000;

}  // namespace

std::string check_options(const Options& o) {
    in_addr address{};
    if (!parse_ipv4(o.address, &address)) {
        return "the address is not a dotted IPv4 address: " + o.address;
    }
    if (o.port == 0) {
        return "the port must not be 0";
    }
    if (o.remote_port == o.port) {
        return "the remote port must differ from the tracker port";
    }
    if (o.name.size() > max_name) {
        return "the tracker name is longer than 39 characters";
    }
    if (o.version_text.rfind("OCUTRAX", 0) != 0) {
        return "the version text must begin with OCUTRAX";
    }
    if (o.version_text.size() > max_name) {
        return "the version text is longer than 39 characters";
    }
    // A space at byte 126 of the acceptance, the version text's ninth character, is what marks
    // a first-generation tracker; a later one must not send it by accident.
    if (o.version_text.size() > 8 && o.version_text[8] == ' ') {
        return "the version text's ninth character must not be a space (that marks a "
               "first-generation tracker; use the first-generation switch instead)";
    }
    if (o.loss_percent > 100) {
        return "the loss is a percentage from 0 to 100";
    }
    if (!valid_recording_settings(o.recording)) {
        return "the recording settings are invalid: the rate is 250, 500, 1000 or 2000, the "
               "eye 0 or 1, the scheduled button 1 to 15";
    }
    if (o.data_fault_percent > 100) {
        return "the data fault's share is a percentage from 0 to 100";
    }
    if (o.settle_ms > 60000 || o.auto_accept_ms > 60000) {
        return "settling and fixation times are at most 60000 ms";
    }
    return check_backdrop_settings(o.backdrop);
}

Engine::Engine(Options options)
    : options_(std::move(options)),
      epoch_(std::chrono::steady_clock::now()),
      settings_(options_.recording),
      data_fault_(options_.data_fault),
      data_fault_percent_(options_.data_fault_percent),
      data_fault_random_(options_.data_fault_seed),
      backdrop_(options_.backdrop) {}

Engine::~Engine() {
    stop();
}

bool Engine::start(std::string* error) {
    std::string reason;
    auto fail = [&](std::string why) {
        main_.close();
        wildcard_.close();
        remote_.close();
        remote_wildcard_.close();
        if (wake_fd_ >= 0) {
            ::close(wake_fd_);
            wake_fd_ = -1;
        }
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    };
    if (running_.load()) {
        return fail("already running");
    }
    std::lock_guard lock(mutex_);
    if (std::string problem = check_options(options_); !problem.empty()) {
        return fail(problem);
    }
    if (!main_.open(options_.address, options_.port, &reason)) {
        return fail(reason);
    }
    if (options_.listen_broadcast && !wildcard_.open("0.0.0.0", options_.port, &reason)) {
        return fail(reason);
    }
    if (options_.remote_port != 0) {
        if (!remote_.open(options_.address, options_.remote_port, &reason)) {
            return fail(reason);
        }
        if (options_.listen_broadcast &&
            !remote_wildcard_.open("0.0.0.0", options_.remote_port, &reason)) {
            return fail(reason);
        }
    }
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) {
        return fail("cannot create the wake-up event");
    }
    own_address_ = {};
    own_address_.sin_family = AF_INET;
    own_address_.sin_port = htons(options_.port);
    parse_ipv4(options_.address, &own_address_.sin_addr);
    epoch_ = std::chrono::steady_clock::now();
    stop_requested_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    log("listening on " + options_.address + ":" + std::to_string(options_.port) +
        (options_.listen_broadcast ? " and the wildcard address" : "") +
        (options_.remote_port != 0
             ? ", remote polls on port " + std::to_string(options_.remote_port)
             : ""));
    return true;
}

void Engine::stop() {
    if (!running_.load()) {
        return;
    }
    stop_requested_ = true;
    wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    main_.close();
    wildcard_.close();
    remote_.close();
    remote_wildcard_.close();
    ::close(wake_fd_);
    wake_fd_ = -1;
    running_ = false;
    log("stopped");
    changed_.notify_all();
}

void Engine::wake() {
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    }
}

// ---- The thread ---------------------------------------------------------------------------------

void Engine::run() {
    while (!stop_requested_.load()) {
        std::int64_t timeout_us = 0;
        {
            std::lock_guard lock(mutex_);
            timeout_us = poll_timeout_us();
        }
        std::array<pollfd, 5> fds{};
        std::array<UdpSocket*, 4> sockets{&main_, &wildcard_, &remote_, &remote_wildcard_};
        fds[0] = {wake_fd_, POLLIN, 0};
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            fds[i + 1] = {sockets[i]->fd(), POLLIN, 0};  // a closed socket has fd -1: ignored
        }
        // Samples fall due every 0.5 to 4 ms, so the wait is timed in microseconds.
        const timespec timeout{static_cast<time_t>(timeout_us / 1'000'000),
                               static_cast<long>((timeout_us % 1'000'000) * 1000)};
        ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
        std::lock_guard lock(mutex_);
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
        }
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            if ((fds[i + 1].revents & POLLIN) != 0) {
                drain(*sockets[i], i >= 2);
            }
        }
        run_timers();
        changed_.notify_all();
    }
}

std::int64_t Engine::poll_timeout_us() {
    const std::uint64_t now = now_ms();
    std::uint64_t next = now + 100;
    auto consider = [&](std::uint64_t due) { next = std::min(next, std::max(due, now)); };
    if (changing_) {
        consider(settle_deadline_);
    }
    if (targets_ && targets_->accept_at) {
        consider(*targets_->accept_at);
    }
    for (const Outgoing& p : pending_) {
        consider(p.due_ms);
    }
    if (const auto due = backdrop_.next_due_ms()) {
        consider(*due);
    }
    // Millisecond timers wake at the start of their millisecond; data at its microsecond.
    const std::uint64_t now_micro = now_us();
    std::int64_t wait =
        static_cast<std::int64_t>(next * 1000) - static_cast<std::int64_t>(now_micro);
    const std::int64_t data_due = next_data_due_us();
    if (data_due >= 0) {
        wait = std::min(wait, data_due - static_cast<std::int64_t>(now_micro));
    }
    return std::max<std::int64_t>(wait, 0);
}

void Engine::drain(UdpSocket& socket, bool remote) {
    std::array<std::uint8_t, 2048> buffer{};
    // A bounded number per pass, so that a flood on one socket cannot starve the timers.
    for (int i = 0; i < 64; ++i) {
        sockaddr_in from{};
        std::size_t length = 0;
        bool failed = false;
        if (!socket.receive(buffer, &from, &length, &failed)) {
            if (failed) {
                log("receive error on port " + std::to_string(socket.port()));
            }
            return;
        }
        const std::size_t kept = std::min(length, buffer.size());
        handle_datagram(socket, remote, std::span<const std::uint8_t>(buffer.data(), kept), length,
                        from);
    }
}

void Engine::run_timers() {
    const std::uint64_t now = now_ms();
    // Delayed answers first, in the order they were made.
    std::vector<Outgoing> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->due_ms <= now) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (Outgoing& p : due) {
        transmit(p);
    }
    if (changing_ && now >= settle_deadline_) {
        changing_ = false;
        mode_ready();
    }
    if (targets_ && targets_->visible && targets_->accept_at && now >= *targets_->accept_at) {
        targets_->accept_at.reset();
        log("simulated fixation: target accepted");
        accept_target();
    }
    if (recording_) {
        make_due_samples();
        send_live(false);
    }
    while (playback_ && playback_->bursts_due > 0) {
        play_burst();
    }
    run_backdrop_timer();
}

// ---- Receiving ----------------------------------------------------------------------------------

std::uint64_t Engine::now_ms() const {
    return now_us() / 1000;
}

void Engine::log(const std::string& line) {
    if (options_.log == nullptr) {
        return;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%9llu ms] ", static_cast<unsigned long long>(now_ms()));
    *options_.log << stamp << line << std::endl;
}

void Engine::handle_datagram(UdpSocket& socket, bool remote, std::span<const std::uint8_t> bytes,
                             std::size_t length, const sockaddr_in& from) {
    Received r;
    r.bytes.assign(bytes.begin(), bytes.end());
    r.sender_ip = ip_text(from);
    r.sender_port = ntohs(from.sin_port);
    r.local_port = socket.port();
    r.time_ms = static_cast<std::uint32_t>(now_ms());
    if (received_.size() >= max_kept_received) {
        // A tracker left running for hours must not grow without end; the oldest half goes.
        received_.erase(received_.begin(),
                        received_.begin() + static_cast<std::ptrdiff_t>(max_kept_received / 2));
    }
    received_.push_back(std::move(r));

    const std::string origin =
        "recv " + endpoint_text(from) + " on port " + std::to_string(socket.port()) + ": ";
    if (length > max_datagram) {
        log(origin + "ignored: " + std::to_string(length) + " bytes, longer than 580");
        return;
    }
    if (bytes.empty()) {
        log(origin + "ignored: empty datagram");
        return;
    }
    log(origin + describe_packet(bytes));
    if (same_endpoint(from, own_address_)) {
        log("ignored: sent by the tracker itself");
        return;
    }
    if (options_.silent) {
        return;  // a silent tracker takes everything in and answers nothing
    }
    const std::uint8_t type = bytes[0];
    if (remote) {
        // The remote port only answers remote polls, as every display computer does.
        const auto control =
            type == packet_type::control ? parse_control(bytes) : Parsed<ControlIn>{};
        if (control.packet && control.packet->subtype == control_subtype::poll_remotes) {
            ControlOut answer;
            answer.subtype = control_subtype::remote_answer;
            answer.protocol_version = options_.protocol_version;
            answer.remote_name = options_.name;
            send_control(from, answer, &remote_);
        } else {
            log("ignored: the remote port answers remote polls only");
        }
        return;
    }
    switch (type) {
        case packet_type::control: {
            const auto parsed = parse_control(bytes);
            if (!parsed.packet) {
                log("ignored: " + parsed.problem);
                return;
            }
            handle_control(*parsed.packet, from);
            return;
        }
        case packet_type::request: {
            const auto parsed = parse_request(bytes);
            if (!parsed.packet) {
                log("ignored: " + parsed.problem);
                // A command whose framing is broken still deserves an answer, so the display
                // computer does not wait for one in vain.
                ByteReader in(bytes);
                std::uint8_t subtype = 0;
                std::uint32_t number = 0;
                if (in.u8(25, &subtype) && in.u32(4, &number) &&
                    subtype == request_subtype::command) {
                    ReplyOut reply;
                    reply.subtype = reply_subtype::command;
                    reply.number = number;
                    reply.value_a = command_malformed;
                    reply.text = "malformed command packet: " + parsed.problem;
                    send_packet(from, build_reply(reply), false, true);
                }
                return;
            }
            handle_request(*parsed.packet, from);
            return;
        }
        case packet_type::message: {
            const auto parsed = parse_message(bytes);
            if (!parsed.packet) {
                log("ignored: " + parsed.problem);
                return;
            }
            handle_message(*parsed.packet);
            return;
        }
        case packet_type::image:
            handle_bitmap(bytes, from);
            return;
        case packet_type::keybutton: {
            const auto parsed = parse_key(bytes);
            if (!parsed.packet) {
                log("ignored: " + parsed.problem);
                return;
            }
            handle_key(*parsed.packet, from);
            return;
        }
        default:
            log("ignored: not a packet the tracker takes");
            return;
    }
}

bool Engine::is_peer(const sockaddr_in& from) const {
    return peer_ && same_endpoint(*peer_, from);
}

bool Engine::is_listener(const sockaddr_in& from) const {
    return std::any_of(listeners_.begin(), listeners_.end(),
                       [&](const sockaddr_in& l) { return same_endpoint(l, from); });
}

bool Engine::busy_for(const sockaddr_in& from) const {
    return options_.busy || (peer_ && !same_endpoint(*peer_, from));
}

void Engine::handle_control(const ControlIn& control, const sockaddr_in& from) {
    switch (control.subtype) {
        case control_subtype::connect_unless_busy:
            if (busy_for(from)) {
                ControlOut refusal;
                refusal.subtype = control_subtype::refused;
                refusal.protocol_version = options_.protocol_version;
                refusal.tracker_name = options_.name;
                send_control(from, refusal, &main_);
                return;
            }
            accept_connection(control.subtype, from);
            return;
        case control_subtype::connect:
        case control_subtype::connect_listener:
            accept_connection(control.subtype, from);
            return;
        case control_subtype::disconnect:
            disconnect_peer(from);
            return;
        case control_subtype::poll_trackers: {
            ControlOut answer;
            answer.subtype = control_subtype::tracker_answer;
            answer.protocol_version = options_.protocol_version;
            answer.tracker_name = options_.name;
            send_control(from, answer, &main_);
            return;
        }
        default:
            log("ignored: not a control packet the tracker takes");
            return;
    }
}

void Engine::accept_connection(std::uint8_t subtype, const sockaddr_in& from) {
    if (subtype == control_subtype::connect_listener) {
        if (is_peer(from)) {
            drop_peer();  // the controlling display computer becomes a listener
        }
        if (!is_listener(from)) {
            if (listeners_.size() >= max_listeners) {
                listeners_.erase(listeners_.begin());  // the oldest listener gives way
            }
            listeners_.push_back(from);
        }
    } else if (!is_peer(from)) {
        if (peer_) {
            // Another display computer takes over: the previous one is told it is no longer
            // connected instead of waiting for answers that go elsewhere.
            ControlOut ended;
            ended.subtype = control_subtype::ended;
            ended.protocol_version = options_.protocol_version;
            ended.tracker_name = options_.name;
            send_control(*peer_, ended, &main_);
            drop_peer();
        }
        listeners_.erase(
            std::remove_if(listeners_.begin(), listeners_.end(),
                           [&](const sockaddr_in& l) { return same_endpoint(l, from); }),
            listeners_.end());
        peer_ = from;
    }
    ControlOut acceptance;
    acceptance.subtype = control_subtype::accepted;
    acceptance.protocol_version = options_.protocol_version;
    acceptance.tracker_name = options_.name;
    acceptance.version_text = options_.version_text;
    acceptance.first_generation = options_.first_generation;
    send_control(from, acceptance, &main_);
    // The header of a first status notice tells the new display computer the tracker's mode.
    ReplyOut notice;
    notice.subtype = reply_subtype::status;
    send_packet(from, build_reply(notice), true, false);
}

void Engine::disconnect_peer(const sockaddr_in& from) {
    if (is_listener(from)) {
        listeners_.erase(
            std::remove_if(listeners_.begin(), listeners_.end(),
                           [&](const sockaddr_in& l) { return same_endpoint(l, from); }),
            listeners_.end());
    } else if (!is_peer(from)) {
        log("ignored: disconnect from a display computer that is not connected");
        return;
    }
    ControlOut ended;
    ended.subtype = control_subtype::ended;
    ended.protocol_version = options_.protocol_version;
    ended.tracker_name = options_.name;
    send_control(from, ended, &main_);
    if (is_peer(from)) {
        drop_peer();
    }
}

void Engine::drop_peer() {
    peer_.reset();
    backdrop_.stop();
    if (mode_ != Mode::idle || targets_ || recording_) {
        leave_activity(false);
        enter_mode(Mode::idle);
    }
}

void Engine::handle_request(const RequestIn& request, const sockaddr_in& from) {
    switch (request.subtype) {
        case request_subtype::time: {
            // Answered for anyone: the display computer asks for the time without a connection.
            ReplyOut reply;
            reply.subtype = reply_subtype::time;
            reply.number = request.number;
            send_packet(from, build_reply(reply), false, true);
            return;
        }
        case request_subtype::command: {
            Result result;
            if (!is_peer(from)) {
                result = {command_not_connected, "not connected: connect to the tracker first"};
            } else {
                const ParsedCommand parsed = parse_command(request.text);
                if (!parsed.command) {
                    result = {parsed.code, parsed.error};
                } else {
                    result = execute(*parsed.command);
                }
            }
            commands_.push_back(
                {static_cast<std::uint32_t>(now_ms()), request.text, result.code, result.text});
            if (result.code != command_ok) {
                log("command refused (" + std::to_string(result.code) + "): " + result.text);
            }
            ReplyOut reply;
            reply.subtype = reply_subtype::command;
            reply.number = request.number;
            reply.value_a = result.code;
            reply.text = result.text;
            send_packet(from, build_reply(reply), false, true);
            for (auto& packet : after_reply_) {
                send_packet(from, std::move(packet), true, true);
            }
            after_reply_.clear();
            return;
        }
        case request_subtype::read: {
            ReplyOut reply;
            reply.subtype = reply_subtype::read;
            reply.number = request.number;
            if (!is_peer(from)) {
                reply.value_a = command_not_connected;
                reply.text = "not connected: connect to the tracker first";
            } else {
                bool known = false;
                const std::string name = trimmed(request.text);
                reply.text = read_variable(name, &known);
                if (!known) {
                    reply.value_a = command_unknown;
                    reply.text = "unknown variable: " + name.substr(0, 60);
                }
            }
            send_packet(from, build_reply(reply), false, true);
            return;
        }
        case request_subtype::file_block:
            handle_block_request(request, from);
            return;
        case request_subtype::playback:
            // Each request releases the next burst of the playback; none arrives unasked.
            if (!is_peer(from) || !playback_) {
                log("ignored: playback data request while not playing back");
                return;
            }
            playback_->bursts_due = std::min(playback_->bursts_due + 1, 16u);
            return;
        default:
            log("ignored: request subtype " + std::to_string(request.subtype) +
                " is not simulated yet");
            return;
    }
}

void Engine::handle_message(const MessageIn& message) {
    Message kept{static_cast<std::uint32_t>(now_ms()), message.text};
    if (recording_) {
        // The samples due so far go first, so that the stream stays in time order.
        make_due_samples();
        std::vector<std::uint8_t> content;
        SentEvent sent;
        encode_message(kept.time_ms, kept.text, content, &sent);
        record_item(event_class::message, content, sent);
    }
    if (data_file_.open) {
        data_file_.messages.push_back(kept);
        files_.message(kept.time_ms, kept.text);
    }
    messages_.push_back(std::move(kept));
}

void Engine::handle_key(const KeyIn& key, const sockaddr_in& from) {
    if (!is_peer(from)) {
        log("ignored: key from a display computer that is not connected");
        return;
    }
    if (key.code == keys::flush) {
        // The answering flush report carries the button state in its modifier's low byte.
        send_packet(from,
                    build_key(keys::flush, static_cast<std::uint16_t>(buttons_ & 0xFF), 0, 0,
                              static_cast<std::uint32_t>(now_ms())),
                    true, false);
        return;
    }
    if (key.button != 0 || key.code == 0) {
        log("ignored: button events go from the tracker to the display computer");
        return;
    }
    if (key.state == key_pressed || key.state == key_repeated) {
        menu_key(key.code);
    }
}

// ---- Sending ------------------------------------------------------------------------------------

HeaderState Engine::header() const {
    HeaderState h;
    h.mode = static_cast<std::uint8_t>(mode_);
    h.mode_changing = changing_ ? 1 : 0;
    h.time_ms = static_cast<std::uint32_t>(now_ms());
    std::uint16_t state = 0;
    if (data_file_.open) {
        state |= state_data_file_open;
    }
    if (recording_) {
        state |= state_recording;
        if (recording_->flags.size() == 4) {
            if (recording_->flags[2] != 0) {
                state |= state_link_samples;
            }
            if (recording_->flags[3] != 0) {
                state |= state_link_events;
            }
        }
    }
    if (calibrated_) {
        state |= state_calibrated;
    }
    if (heuristic_filter_) {
        state |= state_heuristic_filter;
    }
    if (lock_record_exit_) {
        state |= state_lock_record_exit;
    }
    h.word14 = state;
    h.flags18 = playback_ ? flag_playback : 0;
    if (status_override_) {
        h.word14 = status_override_->word14;
        h.word16 = status_override_->word16;
        h.byte19 = status_override_->byte19;
    }
    return h;
}

void Engine::send_control(const sockaddr_in& to, const ControlOut& control, UdpSocket* via) {
    Outgoing p;
    p.bytes = build_control(control);
    p.to = to;
    p.via = via;
    transmit(p);
}

void Engine::send_packet(const sockaddr_in& to, std::vector<std::uint8_t> bytes, bool own_sequence,
                         bool delayed) {
    Outgoing p;
    p.bytes = std::move(bytes);
    p.to = to;
    p.via = &main_;
    p.header = true;
    p.own_sequence = own_sequence;
    if (delayed && reply_delay_ms_ != 0) {
        p.due_ms = now_ms() + reply_delay_ms_;
        pending_.push_back(std::move(p));
        return;
    }
    transmit(p);
}

void Engine::send_to_followers(const std::vector<std::uint8_t>& bytes) {
    if (peer_) {
        send_packet(*peer_, bytes, true, false);
    }
    for (const sockaddr_in& l : listeners_) {
        send_packet(l, bytes, true, false);
    }
}

void Engine::send_status() {
    ReplyOut notice;
    notice.subtype = reply_subtype::status;
    send_to_followers(build_reply(notice));
}

void Engine::transmit(Outgoing& p) {
    if (p.header) {
        std::optional<std::uint32_t> sequence;
        if (p.own_sequence) {
            sequence = ++own_sequence_;
        }
        stamp_header(p.bytes, header(), sequence);
    }
    const std::string line = "send " + endpoint_text(p.to) + ": " + describe_packet(p.bytes);
    if (options_.silent) {
        return;
    }
    if (drop_count_ > 0) {
        --drop_count_;
        log(line + " -- lost (fault)");
        return;
    }
    if (options_.loss_percent > 0 && loss_random_() % 100 < options_.loss_percent) {
        log(line + " -- lost (loss fault)");
        return;
    }
    std::string error;
    if (p.via == nullptr || !p.via->is_open() || !p.via->send_to(p.to, p.bytes, &error)) {
        log(line + " -- not sent: " + error);
        return;
    }
    log(line);
}

}  // namespace ocutrax_sim
