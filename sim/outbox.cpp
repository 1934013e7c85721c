/*
 * Sends the tracker's packets and applies the simulated faults on the way out. Control packets and
 * undelayed sends go straight to transmit, while delayed replies wait in pending_ until run_due
 * finds them due. transmit stamps the header, then applies silence, counted drops and random loss
 * before using the socket. next_due_us gives the time of the earliest waiting reply.
 */
#include "outbox.h"

#include <algorithm>

#include "tracker.h"
#include "tracker_rules.h"

namespace ocutrax_sim {

bool Followers::is_peer(const sockaddr_in& from) const {
    return peer && same_endpoint(*peer, from);
}

bool Followers::is_listener(const sockaddr_in& from) const {
    return std::any_of(listeners.begin(), listeners.end(),
                       [&](const sockaddr_in& l) { return same_endpoint(l, from); });
}

void Followers::forget_listener(const sockaddr_in& from) {
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [&](const sockaddr_in& l) { return same_endpoint(l, from); }),
                    listeners.end());
}

void Outbox::attach(UdpSocket* tracker_port, UdpSocket* remote_port) {
    tracker_port_ = tracker_port;
    remote_port_ = remote_port;
}

void Outbox::control(const sockaddr_in& to, const ControlOut& control, bool remote_port) {
    Outgoing p;
    p.bytes = build_control(control);
    p.to = to;
    p.via = remote_port ? remote_port_ : tracker_port_;
    // Skips the reply delay, whatever it is set to.
    transmit(p);
}

void Outbox::send(const sockaddr_in& to, std::vector<std::uint8_t> bytes, Numbering numbering,
                  Timing timing) {
    Outgoing p;
    p.bytes = std::move(bytes);
    p.to = to;
    p.via = tracker_port_;
    p.header = true;
    p.own_sequence = numbering == Numbering::own;
    // A reply made at 1000 ms with a delay of 50 is due at 1050. Its header is stamped in
    // transmit, so it carries the values of the moment it leaves, not of when it was queued.
    if (timing == Timing::as_reply && reply_delay_ms_ != 0) {
        p.due_ms = tracker_.clock.now_ms() + reply_delay_ms_;
        pending_.push_back(std::move(p));
        return;
    }
    transmit(p);
}

void Outbox::to_followers(const std::vector<std::uint8_t>& bytes, Numbering numbering) {
    if (followers.peer) {
        // send takes its bytes by value, so each receiver has a copy to be stamped separately.
        // With own numbering, each copy uses up a number.
        send(*followers.peer, bytes, numbering, Timing::now);
    }
    for (const sockaddr_in& l : followers.listeners) {
        send(l, bytes, numbering, Timing::now);
    }
}

void Outbox::status() {
    ReplyOut notice;
    notice.subtype = reply_subtype::status;
    to_followers(build_reply(notice));
}

std::optional<std::uint64_t> Outbox::next_due_us() const {
    std::optional<std::uint64_t> next;
    for (const Outgoing& p : pending_) {
        // Due times are kept in milliseconds and returned in microseconds; with nothing pending
        // the result stays empty.
        next = std::min(next.value_or(p.due_ms * 1000), p.due_ms * 1000);
    }
    return next;
}

void Outbox::run_due() {
    const std::uint64_t now = tracker_.clock.now_ms();
    // Delayed answers leave in the order they were made.
    std::vector<Outgoing> due;
    // Due packets are moved out before any is sent, so transmit never runs during the walk over
    // pending_.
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
}

void Outbox::transmit(Outgoing& p) {
    if (p.header) {
        std::optional<std::uint32_t> sequence;
        if (p.own_sequence) {
            // The number is used up before the faults below, so a lost packet leaves a gap in the
            // sequence.
            sequence = ++own_sequence_;
        }
        stamp_header(p.bytes, tracker_.header(), sequence);
    }
    const std::string line = "send " + endpoint_text(p.to) + ": " + describe_packet(p.bytes);
    const Options& o = tracker_.options;
    // Silence comes first: it logs nothing and does not use up the drop count.
    if (o.silent) {
        return;
    }
    if (drop_count_ > 0) {
        --drop_count_;
        tracker_.log(line + " -- lost (fault)");
        return;
    }
    // The remainder is 0 to 99, so 30 loses the remainders 0 to 29 and 100 loses everything.
    // Counted drops return earlier and draw no random number.
    if (o.loss_percent > 0 && loss_random_() % 100 < o.loss_percent) {
        tracker_.log(line + " -- lost (loss fault)");
        return;
    }
    std::string error;
    // The order matters: the null and open tests guard the call to send_to.
    if (p.via == nullptr || !p.via->is_open() || !p.via->send_to(p.to, p.bytes, &error)) {
        tracker_.log(line + " -- not sent: " + error);
        return;
    }
    tracker_.log(line);
}

}  // namespace ocutrax_sim
