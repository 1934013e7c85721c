/*
 * Runs the simulated tracker on one thread that sleeps in ppoll() until a datagram, a wake-up or
 * the nearest due time. With mutex_ held it then drains the sockets, runs due work, publishes a
 * view and notifies waiters. A datagram is recorded first and then routed by its first byte to a
 * handler the features registered in the constructor. Public calls share the tracker through the
 * same mutex_, and an eventfd cuts the sleep short when they leave work for the thread. start()
 * opens the sockets before the thread exists and stop() joins it before closing them, so the loop
 * does not poll a descriptor closed under it.
 */
#include "engine.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "operator_view.h"
#include "settings.h"
#include "tracker_rules.h"
#include "wire.h"

namespace ocutrax_sim {

namespace {

// The longest the thread sleeps with nothing due.
constexpr std::uint64_t idle_wait_ms = 100;

}  // namespace

// The tracker gets plain pointers while features_ owns the objects. The features are built from
// tracker_, which is declared before features_ and so outlives them. The order of the registration
// list becomes the order in which features run, show their fields and give their manual sections.
Engine::Engine(Options options) : tracker_(std::move(options)) {
    std::vector<Feature*> list;
    for (const FeatureEntry& entry : registered_features()) {
        features_.push_back(entry.make(tracker_));
        features_.back()->routes(routes_);
        list.push_back(features_.back().get());
    }
    tracker_.set_features(std::move(list));
}

// A std::thread destroyed while still joinable ends the process, so the thread is joined here if
// the owner did not call stop(). On an engine that is not running this does nothing.
Engine::~Engine() {
    stop();
}

bool Engine::start(std::string* error) {
    auto fail = [&](std::string why) {
        // A start can fail with some sockets already open; closing them all here leaves nothing
        // bound, and a later start() begins afresh.
        close_sockets();
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    };
    if (running_.load()) {
        // The running tracker keeps its sockets.
        if (error != nullptr) {
            *error = "already running";
        }
        return false;
    }
    std::lock_guard lock(mutex_);
    const Options& o = tracker_.options;
    if (std::string problem = check_options(o); !problem.empty()) {
        return fail(problem);
    }
    if (std::string problem = tracker_.files.check(); !problem.empty()) {
        return fail(problem);
    }
    std::string reason;
    if (!main_.open(o.address, o.port, &reason)) {
        return fail(reason);
    }
    // On Linux a socket bound to one address does not get datagrams sent to the broadcast address,
    // hence the second socket on the same port for all addresses.
    if (o.listen_broadcast && !wildcard_.open("0.0.0.0", o.port, &reason)) {
        return fail(reason);
    }
    if (o.remote_port != 0) {
        if (!remote_.open(o.address, o.remote_port, &reason)) {
            return fail(reason);
        }
        if (o.listen_broadcast && !remote_wildcard_.open("0.0.0.0", o.remote_port, &reason)) {
            return fail(reason);
        }
    }
    // Non-blocking, so that neither wake() nor the read in run(), which holds mutex_, can hang on
    // it.
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) {
        return fail("cannot create the wake-up event");
    }
    // Kept in network byte order, like the sender addresses receive() compares with it.
    own_address_ = {};
    own_address_.sin_family = AF_INET;
    own_address_.sin_port = htons(o.port);
    parse_ipv4(o.address, &own_address_.sin_addr);
    tracker_.outbox.attach(&main_, &remote_);
    tracker_.clock.restart();
    // A previous stop() left this true, and a thread started before the reset could return from
    // run() at once.
    stop_requested_ = false;
    running_ = true;
    // mutex_ is still held here, so the new thread waits at its first lock until start() returns;
    // the "listening" line therefore comes before anything the thread logs.
    thread_ = std::thread([this] { run(); });
    tracker_.log(
        "listening on " + o.address + ":" + std::to_string(o.port) +
        (o.listen_broadcast ? " and the wildcard address" : "") +
        (o.remote_port != 0 ? ", remote polls on port " + std::to_string(o.remote_port) : ""));
    return true;
}

// Must be called neither with mutex_ held nor from the engine's own thread: the join waits for a
// pass that needs the lock.
void Engine::stop() {
    if (!running_.load()) {
        return;
    }
    // The flag goes first: woken before it was set, the thread could find it false and go back to
    // sleep.
    stop_requested_ = true;
    wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    // Taken only after the join, since the thread locks mutex_ in each pass and could not finish
    // otherwise.
    std::lock_guard lock(mutex_);
    tracker_.outbox.attach(nullptr, nullptr);
    // A tracker that stops ends what it was doing, quietly, and closes its data file, so that
    // the file on disk is whole (a recording's END, the file's CLOSED line).
    if (tracker_.stop_activity()) {
        tracker_.mode.enter(Mode::idle);
    }
    tracker_.files.close(tracker_.clock.time_ms());
    close_sockets();
    running_ = false;
    tracker_.log("stopped");
    // No further pass will notify, so waiters get this last chance to check their condition before
    // their timeout.
    changed_.notify_all();
}

void Engine::close_sockets() {
    main_.close();
    wildcard_.close();
    remote_.close();
    remote_wildcard_.close();
    if (wake_fd_ >= 0) {
        ::close(wake_fd_);
        // With -1 here wake() does nothing, and a second close_sockets() does not close a
        // descriptor number that may since belong to something else.
        wake_fd_ = -1;
    }
}

void Engine::wake() {
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        // The write adds 1 to the event's counter, so several wakes before a pass merge into one.
        // It can be refused when the counter is full, but then the event is readable anyway and
        // the thread wakes.
        [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    }
}

std::vector<std::string_view> Engine::manual_sections(bool wire) const {
    std::vector<std::string_view> sections;
    for (const auto& f : features_) {
        const std::string_view section = wire ? f->wire_manual() : f->manual();
        // Features without a section are left out, so the result can be shorter than the feature
        // list.
        if (!section.empty()) {
            sections.push_back(section);
        }
    }
    return sections;
}

// ---- The thread ---------------------------------------------------------------------------------

void Engine::run() {
    while (!stop_requested_.load()) {
        // The timeout is worked out under the lock, but the sleep is without it, so public calls
        // can act meanwhile. A wake() that falls between the two is not lost: the event stays
        // readable and ppoll() returns at once.
        std::uint64_t timeout_us = 0;
        {
            std::lock_guard lock(mutex_);
            timeout_us = poll_timeout_us();
        }
        std::array<pollfd, 5> fds{};
        // The order matters: the loop below takes index 2 and up as the remote port's sockets.
        std::array<UdpSocket*, 4> sockets{&main_, &wildcard_, &remote_, &remote_wildcard_};
        fds[0] = {wake_fd_, POLLIN, 0};
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            fds[i + 1] = {sockets[i]->fd(), POLLIN, 0};  // a closed socket has fd -1: ignored
        }
        // Samples fall due every 0.5 to 4 ms, so the wait is timed in microseconds.
        const timespec timeout{static_cast<time_t>(timeout_us / 1'000'000),
                               static_cast<long>((timeout_us % 1'000'000) * 1000)};
        ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
        // If ppoll() fails, as when a signal interrupts it, revents keep the zeros set above and
        // the pass only does what is due.
        std::lock_guard lock(mutex_);
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // Reading sets the counter back to 0; left unread, the event would make each later
            // ppoll() return at once and the thread would spin.
            [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
        }
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            if ((fds[i + 1].revents & POLLIN) != 0) {
                drain(*sockets[i], i >= 2);
            }
        }
        // After the sockets, so that work a datagram has just made due is done in this same pass,
        // and before the view, which then shows its outcome.
        run_due();
        publish_due();
        changed_.notify_all();
    }
}

std::uint64_t Engine::poll_timeout_us() const {
    const std::uint64_t now = tracker_.clock.now_us();
    // Millisecond timers wake at the start of their millisecond (their dues are whole
    // milliseconds), data at its microsecond.
    std::uint64_t next = (now / 1000 + idle_wait_ms) * 1000;
    // An overdue time counts as now, which keeps next - now from wrapping below zero. With now =
    // 1,234,567 the idle limit is 1,334,000, a wait of 99,433 us; something due at 1,200,000 makes
    // the wait 0.
    auto consider = [&](std::optional<std::uint64_t> due) {
        if (due) {
            next = std::min(next, std::max(*due, now));
        }
    };
    consider(tracker_.outbox.next_due_us());
    // Without a mailbox next_view_us_ is not moved on, and considering it once past would give a
    // timeout of 0 in each pass.
    if (view_mailbox_ != nullptr) {
        consider(next_view_us_);
    }
    for (const auto& f : features_) {
        consider(f->next_due_us());
    }
    return next - now;
}

void Engine::run_due() {
    // Delayed answers first, in the order they were made; then each feature in turn.
    tracker_.outbox.run_due();
    for (const auto& f : features_) {
        f->run_due();
    }
}

// Datagrams beyond the limit of one call stay in the socket, which remains readable, so the next
// ppoll() returns at once and the rest is taken then.
void Engine::drain(UdpSocket& socket, bool remote) {
    std::array<std::uint8_t, 2048> buffer{};
    // A bounded number per pass, so that a flood on one socket cannot starve the timers.
    for (int i = 0; i < 64; ++i) {
        sockaddr_in from{};
        std::size_t length = 0;
        bool failed = false;
        if (!socket.receive(buffer, &from, &length, &failed)) {
            if (failed) {
                tracker_.log("receive error on port " + std::to_string(socket.port()));
            }
            return;
        }
        // A 3000-byte datagram is passed on as its first 2048 bytes with length 3000, so the
        // length check and the log see its true size.
        const std::size_t kept = std::min(length, buffer.size());
        receive(socket, remote, std::span<const std::uint8_t>(buffer.data(), kept), length, from);
    }
}

// ---- Routing ------------------------------------------------------------------------------------

void Engine::receive(UdpSocket& socket, bool remote, std::span<const std::uint8_t> bytes,
                     std::size_t length, const sockaddr_in& from) {
    // Recorded before any check, so received() and wait_for_packet() also see datagrams that are
    // ignored below: too long, empty, the tracker's own, or taken in while silent.
    Received r;
    r.bytes.assign(bytes.begin(), bytes.end());
    r.sender_ip = ip_text(from);
    r.sender_port = ntohs(from.sin_port);
    r.local_port = socket.port();
    r.time_ms = tracker_.clock.time_ms();
    received_.push(std::move(r));

    const std::string origin =
        "recv " + endpoint_text(from) + " on port " + std::to_string(socket.port()) + ": ";
    if (length > max_datagram) {
        tracker_.log(origin + "ignored: " + std::to_string(length) + " bytes, longer than 580");
        return;
    }
    // Has to come before bytes[0] is read below.
    if (bytes.empty()) {
        tracker_.log(origin + "ignored: empty datagram");
        return;
    }
    tracker_.log(origin + describe_packet(bytes));
    // What the tracker sends can reach its own sockets, as a broadcast does; without this check it
    // would handle its own packets.
    if (same_endpoint(from, own_address_)) {
        tracker_.log("ignored: sent by the tracker itself");
        return;
    }
    if (tracker_.options.silent) {
        return;  // a silent tracker takes everything in and answers nothing
    }
    const std::uint8_t type = bytes[0];
    // The remote port has its own handlers, and requests arriving there are not split by subtype.
    if (remote) {
        if (const PacketHandler* handle = routes_.packet_handler(type, true)) {
            (*handle)(bytes, from);
        } else {
            tracker_.log("ignored: the remote port takes no packets of type " +
                         std::to_string(type));
        }
        return;
    }
    if (type == packet_type::request) {
        route_request(bytes, from);
    } else if (const PacketHandler* handle = routes_.packet_handler(type, false)) {
        (*handle)(bytes, from);
    } else {
        tracker_.log("ignored: no feature of the tracker takes packets of type " +
                     std::to_string(type));
    }
}

void Engine::route_request(std::span<const std::uint8_t> bytes, const sockaddr_in& from) {
    const auto parsed = parse_request(bytes);
    if (!parsed.packet) {
        tracker_.log("ignored: " + parsed.problem);
        std::uint8_t subtype = 0;
        // Parsing failed, so the subtype is taken straight from offset 25. A datagram of 25 bytes
        // or fewer has none and ends with the log line; otherwise the feature that owns the
        // subtype can still respond to the malformed request.
        if (ByteReader(bytes).u8(25, &subtype)) {
            if (const MalformedHandler* handle = routes_.malformed_handler(subtype)) {
                (*handle)(bytes, parsed.problem, from);
            }
        }
        return;
    }
    if (const RequestHandler* handle = routes_.request_handler(parsed.packet->subtype)) {
        (*handle)(*parsed.packet, from);
    } else {
        tracker_.log("ignored: no feature of the tracker takes requests of subtype " +
                     std::to_string(parsed.packet->subtype));
    }
}

// ---- Observation --------------------------------------------------------------------------------

OperatorView Engine::operator_view(std::uint64_t log_after) const {
    std::lock_guard lock(mutex_);
    return make_view(log_after);
}

// Changes nothing in the engine: the caller brings its own log position, so operator_view() does
// not disturb the position publish_due() keeps in views_logged_.
OperatorView Engine::make_view(std::uint64_t log_after) const {
    OperatorView view;
    show_tracker(tracker_, view);
    for (const auto& f : features_) {
        f->show(view);
    }
    view.log = tracker_.operator_log.after(log_after, OperatorLog::per_view);
    return view;
}

void Engine::publish_views(ViewMailbox* mailbox) {
    {
        std::lock_guard lock(mutex_);
        view_mailbox_ = mailbox;
        // A new mailbox starts with the log from its beginning and, with the due time at 0, gets
        // its first view on the next pass.
        views_logged_ = 0;
        next_view_us_ = 0;
    }
    wake();
}

void Engine::publish_due() {
    // With mutex_ held, on the thread: the view is made here, so the page never takes the lock.
    if (view_mailbox_ == nullptr) {
        return;
    }
    const std::uint64_t now = tracker_.clock.now_us();
    // The exchange stands first so that the request is cleared even when the period alone makes a
    // view due; tested second, it could stay set and cause a needless view on the next pass.
    if (!view_wanted_.exchange(false) && now < next_view_us_) {
        return;
    }
    OperatorView view = make_view(views_logged_);
    if (!view.log.empty()) {
        // Moves past entries that per_view cut off too: in a burst they are skipped, not sent
        // later.
        views_logged_ = view.log.back().number;
    }
    view_mailbox_->put(std::move(view));
    // Counted from now and not from the previous due time, so a late pass is not followed by
    // several views to catch up.
    next_view_us_ =
        now + std::chrono::duration_cast<std::chrono::microseconds>(view_period).count();
}

// done runs on the caller's thread with mutex_ held, so it must not call back into functions that
// take the lock. If it holds already the call returns at once; at the timeout its last result is
// returned.
bool Engine::wait(std::chrono::milliseconds timeout,
                  const std::function<bool(const Tracker&)>& done) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(tracker_); });
}

std::vector<Received> Engine::received() const {
    std::lock_guard lock(mutex_);
    return received_.all();
}

void Engine::clear_received() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

// Datagrams already kept count as well, so clear_received() first to wait for a new one. A
// negative subtype accepts any.
bool Engine::wait_for_packet(std::uint8_t type, int subtype,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        for (std::size_t i = 0; i < received_.size(); ++i) {
            const Received& r = received_[i];
            if (r.bytes.empty() || r.bytes[0] != type) {
                continue;
            }
            // Requests carry their subtype at offset 25, other packets at 20. A packet of just 20
            // bytes has no subtype and matches only a negative one.
            const std::size_t at = type == packet_type::request ? 25 : 20;
            if (subtype < 0 || (r.bytes.size() > at && r.bytes[at] == subtype)) {
                return true;
            }
        }
        return false;
    });
}

}  // namespace ocutrax_sim
