// The simulated tracker's engine: its sockets, its thread, its lock, the Tracker its features
// share and the features themselves, built from the registration list. The engine routes every
// datagram to the feature that takes its type (a request by its subtype), wakes when the outbox
// or a feature has work due, and runs the public calls (Simulator) under its lock. It names no
// feature.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "feature.h"
#include "ring.h"
#include "tracker.h"
#include "tracker_sim.h"
#include "udp_socket.h"

namespace ocutrax_sim {

struct OperatorView;
class ViewMailbox;

class Engine {
  public:
    explicit Engine(Options options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool start(std::string* error);
    void stop();
    bool running() const { return running_.load(); }

    // fn(tracker) under the lock; the thread then wakes, so that what fn started (a mode change,
    // a delayed answer, samples that fell due) is done at once.
    template <typename Fn>
    decltype(auto) act(Fn&& fn) {
        const Waker waker{this};  // wakes once the lock is released
        std::lock_guard lock(mutex_);
        return fn(tracker_);
    }
    // fn(feature) for the registered feature of type F, likewise.
    template <typename F, typename Fn>
    decltype(auto) act_on(Fn&& fn) {
        return act([&](Tracker&) -> decltype(auto) { return fn(feature<F>()); });
    }
    // fn(tracker) or fn(feature) under the lock, for observation.
    template <typename Fn>
    decltype(auto) observe(Fn&& fn) const {
        std::lock_guard lock(mutex_);
        return fn(static_cast<const Tracker&>(tracker_));
    }
    template <typename F, typename Fn>
    decltype(auto) observe_feature(Fn&& fn) const {
        std::lock_guard lock(mutex_);
        return fn(static_cast<const F&>(feature<F>()));
    }
    // Waits until done(tracker) holds; it is checked after each pass of the thread.
    bool wait(std::chrono::milliseconds timeout,
              const std::function<bool(const Tracker&)>& done) const;

    // The datagrams received (the newest kept_received), as they arrived.
    std::vector<Received> received() const;
    void clear_received();
    bool wait_for_packet(std::uint8_t type, int subtype, std::chrono::milliseconds timeout) const;

    // What the operator's screen shows now, with the log entries numbered above log_after (the
    // newest OperatorLog::per_view of them): the shared tracker's fields, then each feature's
    // (in list order). Made under the lock; the caller writes it out after the lock is released.
    OperatorView operator_view(std::uint64_t log_after) const;
    // While a mailbox is given, the thread puts a view in it every view_period and on the pass
    // after each public call that acts (with the log entries new since the last); nullptr
    // stops, and once this returns the thread no longer touches the old mailbox.
    void publish_views(ViewMailbox* mailbox);

    // What the features took and what they say of themselves, for the manual page.
    const Routes& routes() const { return routes_; }
    // Their sections, in the order of the list; wire: their packet layouts instead.
    std::vector<std::string_view> manual_sections(bool wire = false) const;

  private:
    struct Waker {
        Engine* engine;
        ~Waker() {
            engine->view_wanted_ = true;
            engine->wake();
        }
    };
    template <typename F>
    F& feature() const {
        for (const auto& f : features_) {
            if (auto* found = dynamic_cast<F*>(f.get())) {
                return *found;
            }
        }
        throw std::logic_error("a feature the simulator's interface needs is not registered");
    }

    // The thread.
    void run();
    std::uint64_t poll_timeout_us() const;
    void drain(UdpSocket& socket, bool remote);
    void run_due();
    void publish_due();
    void wake();

    // With mutex_ held.
    OperatorView make_view(std::uint64_t log_after) const;
    void receive(UdpSocket& socket, bool remote, std::span<const std::uint8_t> bytes,
                 std::size_t length, const sockaddr_in& from);
    void route_request(std::span<const std::uint8_t> bytes, const sockaddr_in& from);
    void close_sockets();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Tracker tracker_;
    std::vector<std::unique_ptr<Feature>> features_;
    Routes routes_;
    Ring<Received> received_{kept_received};
    ViewMailbox* view_mailbox_ = nullptr;  // the operator page's, while it is served
    std::uint64_t views_logged_ = 0;       // the last log entry put in a view
    std::uint64_t next_view_us_ = 0;
    std::atomic<bool> view_wanted_{false};

    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_requested_{false};
    int wake_fd_ = -1;
    UdpSocket main_;
    UdpSocket wildcard_;
    UdpSocket remote_;
    UdpSocket remote_wildcard_;
    sockaddr_in own_address_{};
};

}  // namespace ocutrax_sim
