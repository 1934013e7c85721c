#include "engine.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "wire.h"

namespace ocutrax_sim {

namespace {

constexpr std::uint16_t state_data_file_open = 0x0001;
constexpr std::uint16_t state_recording = 0x0002;
constexpr std::uint16_t state_link_samples = 0x0004;
constexpr std::uint16_t state_link_events = 0x0008;
constexpr std::uint16_t state_calibrated = 0x0010;
constexpr std::uint16_t state_heuristic_filter = 0x0020;
constexpr std::uint16_t state_lock_record_exit = 0x0040;
constexpr std::uint8_t flag_playback = 0x02;

constexpr std::int8_t key_pressed = 10;
constexpr std::int8_t key_repeated = 1;
constexpr std::int8_t key_released = -1;
constexpr std::size_t max_listeners = 8;
constexpr std::size_t max_kept_received = 200000;

bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

bool is_target_mode(Mode m) {
    return m == Mode::calibration || m == Mode::validation || m == Mode::drift_correction;
}

bool is_recording_mode(Mode m) {
    return m == Mode::recording || m == Mode::recording_file_only;
}

bool is_setup_mode(Mode m) {
    return m == Mode::setup_menu || m == Mode::camera_image;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

const char* yes_no(bool value) {
    return value ? "YES" : "NO";
}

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
    if (o.settle_ms > 60000 || o.auto_accept_ms > 60000) {
        return "settling and fixation times are at most 60000 ms";
    }
    return {};
}

Engine::Engine(Options options)
    : options_(std::move(options)), epoch_(std::chrono::steady_clock::now()) {}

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
        int timeout = 0;
        {
            std::lock_guard lock(mutex_);
            timeout = poll_timeout_ms();
        }
        std::array<pollfd, 5> fds{};
        std::array<UdpSocket*, 4> sockets{&main_, &wildcard_, &remote_, &remote_wildcard_};
        fds[0] = {wake_fd_, POLLIN, 0};
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            fds[i + 1] = {sockets[i]->fd(), POLLIN, 0};  // a closed socket has fd -1: ignored
        }
        ::poll(fds.data(), fds.size(), timeout);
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

int Engine::poll_timeout_ms() {
    const std::uint64_t now = now_ms();
    std::uint64_t next = now + 100;
    auto consider = [&](std::uint64_t due) { next = std::min(next, std::max(due, now)); };
    if (changing_) {
        consider(settle_deadline_);
    }
    if (targets_ && targets_->accept_at) {
        consider(*targets_->accept_at);
    }
    if (playback_end_) {
        consider(*playback_end_);
    }
    for (const Outgoing& p : pending_) {
        consider(p.due_ms);
    }
    return static_cast<int>(next - now);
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
    if (playback_end_ && now >= *playback_end_) {
        log("playback finished");
        stop_playback();
        enter_mode(Mode::idle);
    }
}

// ---- Receiving ----------------------------------------------------------------------------------

std::uint64_t Engine::now_ms() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - epoch_)
                                          .count());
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
        default:
            log("ignored: request subtype " + std::to_string(request.subtype) +
                " is not simulated yet");
            return;
    }
}

void Engine::handle_message(const MessageIn& message) {
    Message kept{static_cast<std::uint32_t>(now_ms()), message.text};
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

// ---- The data file transfer ---------------------------------------------------------------------

// The tracker's own codes in a block's negative length.
namespace {
constexpr std::int16_t transfer_not_active = -1;
constexpr std::int16_t offset_past_the_end = -2;
}  // namespace

Engine::Result Engine::start_transfer(const std::string& asked) {
    if (recording_) {
        return {command_wrong_mode, "stop recording first"};
    }
    const std::string name = asked.empty() ? files_.last_name() : asked;
    if (name.empty()) {
        return {command_wrong_mode, "no data file to transfer"};
    }
    if (files_.is_open() && name == data_file_.name) {
        return {command_wrong_mode, "close the data file first"};
    }
    auto bytes = files_.contents(name);
    if (!bytes) {
        return {command_wrong_mode, "no data file named " + name};
    }
    leave_activity(false);
    transfer_ = Transfer{name, std::move(*bytes)};
    enter_mode(Mode::file_transfer);
    // The name block opens the transfer with the file's size and its path on the tracker.
    after_reply_.push_back(
        build_name_block(static_cast<std::uint32_t>(transfer_->bytes.size()), "C:\\DATA\\" + name));
    return {};
}

void Engine::handle_block_request(const RequestIn& request, const sockaddr_in& from) {
    if (!is_peer(from)) {
        log("ignored: block request from a display computer that is not connected");
        return;
    }
    const std::uint32_t offset = request.argument;
    std::vector<std::uint8_t> block;
    if (!transfer_) {
        block = build_file_block(offset, transfer_not_active, {});
    } else if (offset > transfer_->bytes.size()) {
        block = build_file_block(offset, offset_past_the_end, {});
    } else {
        const std::size_t count =
            std::min<std::size_t>(max_file_block, transfer_->bytes.size() - offset);
        block = build_file_block(
            offset, static_cast<std::int16_t>(count),
            std::span<const std::uint8_t>(transfer_->bytes.data() + offset, count));
    }
    send_packet(from, std::move(block), true, true);
}

// ---- Modes --------------------------------------------------------------------------------------

void Engine::enter_mode(Mode mode) {
    mode_ = mode;
    changing_ = true;
    settle_deadline_ = now_ms() + options_.settle_ms;
    log("mode " + std::to_string(static_cast<int>(mode)) + ", settling for " +
        std::to_string(options_.settle_ms) + " ms");
    send_status();
}

void Engine::mode_ready() {
    // The fall of the mode-change flag has to reach the display computer in some packet: the
    // first target when the new mode shows one, else a status notice.
    if (targets_ && is_target_mode(mode_) && !targets_->visible) {
        show_target();
    } else {
        send_status();
    }
}

void Engine::leave_activity(bool by_key) {
    if (targets_) {
        abort_targets(by_key);
    }
    if (recording_) {
        stop_recording();
    }
    if (playback_end_) {
        stop_playback();
    }
    transfer_.reset();
}

void Engine::menu_key(std::uint16_t code) {
    const int c = code < 128 ? std::tolower(code) : -1;
    switch (mode_) {
        case Mode::setup_menu:
        case Mode::camera_image:
            if (c == 'c') {
                begin_targets(TargetKind::calibration,
                              calibration_targets(display_, calibration_points_), Mode::setup_menu);
            } else if (c == 'v') {
                begin_targets(TargetKind::validation,
                              calibration_targets(display_, calibration_points_), Mode::setup_menu);
            } else if (c == 'd') {
                begin_targets(TargetKind::drift_correction, {display_centre(display_)},
                              Mode::setup_menu);
            } else if (code == keys::enter) {
                enter_mode(mode_ == Mode::setup_menu ? Mode::camera_image : Mode::setup_menu);
            } else if (code == keys::escape) {
                enter_mode(mode_ == Mode::setup_menu ? Mode::idle : Mode::setup_menu);
            }
            return;
        case Mode::calibration:
        case Mode::validation:
        case Mode::drift_correction:
            if (code == keys::space) {
                accept_target();
            } else if (code == keys::backspace) {
                previous_target();
            } else if (code == keys::escape && targets_) {
                const Mode back = targets_->return_mode;
                abort_targets(true);
                enter_mode(back);
            }
            return;
        case Mode::user_menu_1:
        case Mode::user_menu_2:
        case Mode::user_menu_3:
            if (c >= '1' && c <= '9') {
                ReplyOut selection;
                selection.subtype = reply_subtype::menu_selection;
                selection.value_b = static_cast<std::uint16_t>(c - '0');
                send_to_followers(build_reply(selection));
                // Selection 1 takes the operator to the setup menu; the others stay in the menu
                // until the display computer decides what follows.
                if (c == '1') {
                    enter_mode(Mode::setup_menu);
                }
            } else if (code == keys::escape) {
                enter_mode(Mode::idle);
            }
            return;
        case Mode::recording:
        case Mode::recording_file_only:
            if (code == keys::escape) {
                abort_recording();
            }
            return;
        default:
            return;
    }
}

void Engine::begin_targets(TargetKind kind, std::vector<Point> points, Mode return_mode) {
    if (targets_) {
        return_mode = targets_->return_mode;  // a restart goes back where the first one would
        abort_targets(false);
    }
    TargetRun run;
    run.kind = kind;
    run.points = std::move(points);
    run.return_mode = return_mode;
    targets_ = std::move(run);
    enter_mode(kind == TargetKind::calibration  ? Mode::calibration
               : kind == TargetKind::validation ? Mode::validation
                                                : Mode::drift_correction);
}

void Engine::show_target() {
    TargetRun& run = *targets_;
    const Point p = run.points[run.index];
    run.visible = true;
    if (options_.auto_accept_ms != 0) {
        run.accept_at = now_ms() + options_.auto_accept_ms;
    }
    ReplyOut shown;
    shown.subtype = reply_subtype::target_shown;
    shown.value_a = static_cast<std::uint16_t>(p.x);
    shown.value_b = static_cast<std::uint16_t>(p.y);
    send_to_followers(build_reply(shown));
}

void Engine::accept_target() {
    if (!targets_ || !targets_->visible) {
        return;
    }
    TargetRun& run = *targets_;
    run.visible = false;
    run.accept_at.reset();
    ReplyOut hidden;
    hidden.subtype = reply_subtype::target_hidden;
    send_to_followers(build_reply(hidden));
    ++run.index;
    if (run.index < run.points.size()) {
        show_target();
    } else {
        finish_targets();
    }
}

void Engine::previous_target() {
    if (!targets_ || targets_->index == 0 || !targets_->visible) {
        return;
    }
    targets_->visible = false;
    ReplyOut hidden;
    hidden.subtype = reply_subtype::target_hidden;
    send_to_followers(build_reply(hidden));
    --targets_->index;
    show_target();
}

void Engine::finish_targets() {
    const TargetRun run = *targets_;
    targets_.reset();
    const std::uint16_t code = next_calibration_result_.value_or(calibration_ok);
    next_calibration_result_.reset();
    const bool ok = code == calibration_ok;
    const std::string points = std::to_string(run.points.size()) + " points";
    std::string text;
    switch (run.kind) {
        case TargetKind::calibration:
            calibrated_ = ok;
            text = ok ? "calibration done: " + points : "calibration poor: " + points + ", repeat";
            break;
        case TargetKind::validation:
            validated_ = ok;
            text = ok ? "validation done: " + points + ", average error 0.42 deg, max 0.87 deg"
                      : "validation poor: " + points + ", average error 2.10 deg, max 3.95 deg";
            break;
        case TargetKind::drift_correction:
            drift_ok_ = ok;
            drift_applied_ = false;
            text = ok ? "drift correction done: offset 0.21 -0.13 deg"
                      : "drift correction poor: offset 2.40 1.75 deg";
            break;
    }
    ReplyOut result;
    result.subtype = reply_subtype::calibration_result;
    result.value_a = code;
    result.text = text;
    send_to_followers(build_reply(result));
    log(text);
    enter_mode(run.return_mode);
}

void Engine::abort_targets(bool by_key) {
    const TargetRun run = *targets_;
    targets_.reset();
    if (run.visible) {
        ReplyOut hidden;
        hidden.subtype = reply_subtype::target_hidden;
        send_to_followers(build_reply(hidden));
    }
    if (by_key) {
        // Aborted at the keyboard: the display computer learns of it only through a result. A
        // command that ends the targets was sent by the display computer, which knows.
        ReplyOut result;
        result.subtype = reply_subtype::calibration_result;
        result.value_a = calibration_aborted;
        result.text = run.kind == TargetKind::drift_correction ? "drift correction aborted"
                                                               : "calibration aborted";
        send_to_followers(build_reply(result));
    }
}

void Engine::start_recording(const std::vector<long>& flags) {
    Recording r;
    r.start_ms = now_ms();
    r.flags = flags;
    recording_ = r;
    files_.recording_started(static_cast<std::uint32_t>(r.start_ms), flags);
    const bool link = flags.size() == 4 && (flags[2] != 0 || flags[3] != 0);
    enter_mode(link ? Mode::recording : Mode::recording_file_only);
}

void Engine::stop_recording() {
    Recording r = *recording_;
    recording_.reset();
    r.end_ms = now_ms();
    files_.recording_ended(static_cast<std::uint32_t>(r.end_ms));
    recordings_.push_back(std::move(r));
}

void Engine::stop_playback() {
    playback_end_.reset();
}

void Engine::operator_abort() {
    std::lock_guard lock(mutex_);
    abort_recording();
    wake();
}

void Engine::abort_recording() {
    if (!recording_) {
        log("operator abort ignored: not recording");
        return;
    }
    log("operator aborts the recording");
    leave_activity(false);
    enter_mode(lock_record_exit_ ? Mode::user_menu_1 : Mode::idle);
}

// ---- Commands and reads -------------------------------------------------------------------------

Engine::Result Engine::execute(const Command& c) {
    const bool busy_recording = is_recording_mode(mode_) || mode_ == Mode::playback;
    switch (c.verb) {
        case Verb::set_idle_mode:
            leave_activity(false);
            enter_mode(Mode::idle);
            return {};
        case Verb::setup_menu_mode:
            leave_activity(false);
            enter_mode(Mode::setup_menu);
            return {};
        case Verb::start_calibration:
        case Verb::start_validation:
            if (busy_recording) {
                return {command_wrong_mode, "stop recording or playback first"};
            }
            begin_targets(c.verb == Verb::start_calibration ? TargetKind::calibration
                                                            : TargetKind::validation,
                          calibration_targets(display_, calibration_points_),
                          mode_ == Mode::idle ? Mode::idle : Mode::setup_menu);
            return {};
        case Verb::accept_target_fixation:
            if (!targets_ || !targets_->visible) {
                return {command_wrong_mode, "no target is shown"};
            }
            accept_target();
            return {};
        case Verb::drift_correction_targets:
            drift_target_ = Point{static_cast<std::int16_t>(c.numbers[0]),
                                  static_cast<std::int16_t>(c.numbers[1])};
            return {};
        case Verb::start_drift_correction: {
            if (busy_recording || mode_ == Mode::calibration || mode_ == Mode::validation) {
                return {command_wrong_mode, "not possible while calibrating or recording"};
            }
            const Point target = drift_target_.value_or(display_centre(display_));
            begin_targets(TargetKind::drift_correction, {target},
                          is_setup_mode(mode_) ? Mode::setup_menu : Mode::idle);
            return {};
        }
        case Verb::apply_last_drift_correction:
            if (!drift_ok_ || drift_applied_) {
                return {command_wrong_mode, "no drift correction to apply"};
            }
            drift_applied_ = true;
            return {command_ok, "drift correction applied"};
        case Verb::heuristic_filter:
            heuristic_filter_ = c.flag;
            return {};
        case Verb::lock_record_exit:
            lock_record_exit_ = c.flag;
            return {};
        case Verb::start_recording:
            if (is_target_mode(mode_)) {
                return {command_wrong_mode, "finish or abort the targets first"};
            }
            leave_activity(false);
            start_recording(c.numbers);
            return {};
        case Verb::start_playback: {
            if (is_recording_mode(mode_) || is_target_mode(mode_)) {
                return {command_wrong_mode, "stop recording or the targets first"};
            }
            if (recordings_.empty()) {
                return {command_wrong_mode, "nothing recorded to play back"};
            }
            leave_activity(false);
            const Recording& last = recordings_.back();
            playback_end_ = now_ms() + std::max<std::uint64_t>(1, last.end_ms - last.start_ms);
            enter_mode(Mode::playback);
            return {};
        }
        case Verb::abort_playback:
            if (playback_end_) {
                stop_playback();
                enter_mode(Mode::idle);
            }
            return {};
        case Verb::open_data_file:
            if (recording_) {
                return {command_wrong_mode, "stop recording first"};
            }
            data_file_ = DataFileState{true, c.text, {}};
            files_.open(c.text, options_.name + " " + options_.version_text,
                        static_cast<std::uint32_t>(now_ms()));
            return {command_ok, "data file " + c.text + " opened"};
        case Verb::close_data_file:
            if (recording_) {
                return {command_wrong_mode, "stop recording first"};
            }
            if (!data_file_.open) {
                return {command_ok, "no data file was open"};
            }
            data_file_.open = false;
            files_.close(static_cast<std::uint32_t>(now_ms()));
            return {command_ok, "data file " + data_file_.name + " closed"};
        case Verb::display_user_menu:
            leave_activity(false);
            enter_mode(static_cast<Mode>(4 + c.numbers[0]));
            return {};
        case Verb::start_file_transfer:
            return start_transfer(c.text);
        case Verb::send_camera_image:
            return {command_unavailable, "camera images are not simulated yet"};
        case Verb::start_bitmap_transfer:
            return {command_unavailable, "bitmap transfer is not simulated yet"};
        case Verb::abort_file_transfer:
            if (transfer_) {
                transfer_.reset();
                enter_mode(Mode::idle);
            }
            return {};
        case Verb::stop_bitmap_transfer:
            return {};  // no bitmap transfer runs, so there is nothing to end
        case Verb::display_coords:
            display_ = {
                static_cast<std::int16_t>(c.numbers[0]), static_cast<std::int16_t>(c.numbers[1]),
                static_cast<std::int16_t>(c.numbers[2]), static_cast<std::int16_t>(c.numbers[3])};
            return {};
        case Verb::calibration_points:
            calibration_points_ = static_cast<int>(c.numbers[0]);
            return {};
        case Verb::auto_accept:
            options_.auto_accept_ms = static_cast<std::uint32_t>(c.numbers[0]);
            return {};
        case Verb::settle_time:
            options_.settle_ms = static_cast<std::uint32_t>(c.numbers[0]);
            return {};
    }
    return {command_unknown, "unknown command"};
}

std::string Engine::read_variable(const std::string& name, bool* known) {
    *known = true;
    const std::string key = lower(name);
    if (key == "tracker_name") {
        return options_.name;
    }
    if (key == "version") {
        return options_.first_generation ? "OCUTRAX I" : options_.version_text;
    }
    if (key == "mode") {
        return std::to_string(static_cast<int>(mode_));
    }
    if (key == "display_coords") {
        return std::to_string(display_.left) + " " + std::to_string(display_.top) + " " +
               std::to_string(display_.right) + " " + std::to_string(display_.bottom);
    }
    if (key == "calibration_points") {
        return std::to_string(calibration_points_);
    }
    if (key == "auto_accept") {
        return std::to_string(options_.auto_accept_ms);
    }
    if (key == "settle_time") {
        return std::to_string(options_.settle_ms);
    }
    if (key == "heuristic_filter") {
        return heuristic_filter_ ? "ON" : "OFF";
    }
    if (key == "lock_record_exit") {
        return yes_no(lock_record_exit_);
    }
    if (key == "calibrated") {
        return yes_no(calibrated_);
    }
    if (key == "validated") {
        return yes_no(validated_);
    }
    if (key == "recording") {
        return yes_no(recording_.has_value());
    }
    if (key == "data_file") {
        return data_file_.open ? data_file_.name : "";
    }
    if (key == "clock") {
        return std::to_string(static_cast<std::uint32_t>(now_ms()));
    }
    if (key == "messages") {
        return std::to_string(messages_.size());
    }
    *known = false;
    return {};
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
    h.flags18 = playback_end_ ? flag_playback : 0;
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
    wake();
}

void Engine::set_auto_accept_ms(std::uint32_t ms) {
    std::lock_guard lock(mutex_);
    options_.auto_accept_ms = ms;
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
    options_.loss_percent = std::min(percent, 100u);
}

void Engine::set_next_calibration_result(std::uint16_t code) {
    std::lock_guard lock(mutex_);
    next_calibration_result_ = code;
}

void Engine::set_status_words(std::uint16_t word14, std::uint16_t word16, std::uint8_t byte19) {
    std::lock_guard lock(mutex_);
    HeaderState h;
    h.word14 = word14;
    h.word16 = word16;
    h.byte19 = byte19;
    status_override_ = h;
}

void Engine::end_connection() {
    std::lock_guard lock(mutex_);
    if (!peer_) {
        log("end of connection asked for, but no display computer is connected");
        return;
    }
    ControlOut ended;
    ended.subtype = control_subtype::ended;
    ended.protocol_version = options_.protocol_version;
    ended.tracker_name = options_.name;
    send_control(*peer_, ended, &main_);
    drop_peer();
    wake();
}

void Engine::operator_key(std::uint16_t code) {
    std::lock_guard lock(mutex_);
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
    if (number >= 1 && number <= 15) {
        const auto bit = static_cast<std::uint16_t>(1u << (number - 1));
        buttons_ = static_cast<std::uint16_t>(pressed ? (buttons_ | bit) : (buttons_ & ~bit));
    }
    const std::vector<std::uint8_t> packet = build_key(
        0, 0, pressed ? key_pressed : key_released, number, static_cast<std::uint32_t>(now_ms()));
    send_to_followers(packet);
}

bool Engine::connected() const {
    std::lock_guard lock(mutex_);
    return peer_.has_value();
}

std::optional<std::string> Engine::peer() const {
    std::lock_guard lock(mutex_);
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
            if (subtype < 0) {
                return true;
            }
            const std::size_t at = type == packet_type::request ? 25 : 20;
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
    return targets_ && targets_->visible;
}

std::uint32_t Engine::clock_ms() const {
    return static_cast<std::uint32_t>(now_ms());
}

std::uint16_t Engine::button_states() const {
    std::lock_guard lock(mutex_);
    return buttons_;
}

void Engine::store_file(const std::string& name, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    files_.store(name, std::move(bytes));
}

std::optional<std::vector<std::uint8_t>> Engine::file(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return files_.contents(name);
}

void Engine::clear_received() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

}  // namespace ocutrax_sim
