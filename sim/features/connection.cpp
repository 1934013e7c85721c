/*
 * Decides who controls the tracker and who only listens, and answers connection, poll and time
 * requests. The state is the peer and the listener list in the outbox's followers, which other
 * features also consult. Control packets go through control() to accept() or disconnect(), and a
 * peer's departure always runs through drop_peer(), so the tracker hears of it each time. A peer
 * that has to be told of the end is sent the notice before drop_peer() clears its address.
 */
#include "features/connection.h"

#include <algorithm>

#include "operator_view.h"
#include "tracker.h"
#include "tracker_rules.h"

namespace ocutrax_sim {

namespace {

// Counts listeners only, as the peer is held apart from them. Reaching it does not turn a newcomer
// away; accept() makes room instead.
constexpr std::size_t max_listeners = 8;

}  // namespace

std::unique_ptr<Feature> make_connection(Tracker& tracker) {
    return std::make_unique<Connection>(tracker);
}

void Connection::routes(Routes& routes) {
    routes.packet(packet_type::control, [this](std::span<const std::uint8_t> bytes,
                                               const sockaddr_in& from) { control(bytes, from); });
    routes.remote_packet(packet_type::control,
                         [this](std::span<const std::uint8_t> bytes, const sockaddr_in& from) {
                             remote_control(bytes, from);
                         });
    // Answered for anyone: the display computer asks for the time without a connection.
    routes.request(
        request_subtype::time, [this](const RequestIn& request, const sockaddr_in& from) {
            // Only the subtype and the request's number are filled in here; no time value is set
            // in this handler.
            ReplyOut reply;
            reply.subtype = reply_subtype::time;
            reply.number = request.number;
            tracker_.outbox.send(from, build_reply(reply), Numbering::kept, Timing::as_reply);
        });
    routes.variable("tracker_name", [this] { return tracker_.options.name; });
    routes.variable("version", [this] {
        return tracker_.options.first_generation ? "OCUTRAX I" : tracker_.options.version_text;
    });
    routes.variable("clock", [this] { return std::to_string(tracker_.clock.time_ms()); });
}

void Connection::show(OperatorView& view) const {
    const Followers& f = tracker_.outbox.followers;
    // The display entry is JSON null while no peer is connected, so a reader of the view must
    // allow for both null and text.
    view.state["connection"] = {
        {"display", f.peer ? nlohmann::json(endpoint_text(*f.peer)) : nlohmann::json(nullptr)},
        {"listeners", f.listeners.size()}};
}

std::string_view Connection::manual() const {
    return R"(CONNECTIONS
  Connect (control 2) is always accepted; another display computer that was connected is told
  with control 144 that its connection has ended. Connect-unless-busy (control 1) is refused with
  control 130 while --busy is set or another display computer is connected. Connect as broadcast
  listener (control 3) is accepted alongside; listeners receive the tracker's notices. Disconnect
  (control 16) is answered with 144 and returns the tracker to idle. Tracker polls (17) are
  answered with 145. Time requests are answered for anyone; commands, read requests and keys only
  for the connected display computer (others get result code 4).
)";
}

// Fills in what the answers on the tracker's port share; accept() adds the version fields to its
// own. The remote port's answer is built separately because it carries the name in remote_name.
ControlOut Connection::control_out(std::uint8_t subtype) const {
    ControlOut c;
    c.subtype = subtype;
    c.protocol_version = tracker_.options.protocol_version;
    c.tracker_name = tracker_.options.name;
    return c;
}

void Connection::control(std::span<const std::uint8_t> bytes, const sockaddr_in& from) {
    const auto parsed = parse_control(bytes);
    if (!parsed.packet) {
        tracker_.log("ignored: " + parsed.problem);
        return;
    }
    const Followers& f = tracker_.outbox.followers;
    switch (parsed.packet->subtype) {
        case control_subtype::connect_unless_busy:
            // The current peer may ask again and is accepted, while a second computer is refused.
            // With the busy option set even the current peer is refused, though its connection
            // stays as it was.
            if (tracker_.options.busy || (f.peer && !same_endpoint(*f.peer, from))) {
                tracker_.outbox.control(from, control_out(control_subtype::refused));
                return;
            }
            accept(parsed.packet->subtype, from);
            return;
        case control_subtype::connect:
        case control_subtype::connect_listener:
            accept(parsed.packet->subtype, from);
            return;
        case control_subtype::disconnect:
            disconnect(from);
            return;
        case control_subtype::poll_trackers:
            tracker_.outbox.control(from, control_out(control_subtype::tracker_answer));
            return;
        default:
            tracker_.log("ignored: not a control packet the tracker takes");
            return;
    }
}

void Connection::remote_control(std::span<const std::uint8_t> bytes, const sockaddr_in& from) {
    // The remote port only answers remote polls, as every display computer does.
    const auto parsed = parse_control(bytes);
    // Unreadable packets and other subtypes are treated alike: a log line and no answer.
    if (!parsed.packet || parsed.packet->subtype != control_subtype::poll_remotes) {
        tracker_.log("ignored: the remote port answers remote polls only");
        return;
    }
    ControlOut answer;
    answer.subtype = control_subtype::remote_answer;
    answer.protocol_version = tracker_.options.protocol_version;
    answer.remote_name = tracker_.options.name;
    tracker_.outbox.control(from, answer, true);
}

// A repeated request from the current peer, or from a known listener, changes no state but is
// still answered with the acceptance and the status notice, so a display computer that missed them
// can simply ask again.
void Connection::accept(std::uint8_t subtype, const sockaddr_in& from) {
    Followers& f = tracker_.outbox.followers;
    if (subtype == control_subtype::connect_listener) {
        // Dropping the peer role first keeps one address from holding both roles. The change
        // counts as a disconnection for the tracker.
        if (f.is_peer(from)) {
            drop_peer();  // the controlling display computer becomes a listener
        }
        if (!f.is_listener(from)) {
            // With 8 listeners held, a ninth removes the one at the front, which is the oldest
            // because new ones are added at the back. The list so stays at 8, and the removed
            // listener is sent nothing here.
            if (f.listeners.size() >= max_listeners) {
                f.listeners.erase(f.listeners.begin());  // the oldest listener gives way
            }
            f.listeners.push_back(from);
        }
    } else if (!f.is_peer(from)) {
        if (f.peer) {
            // Another display computer takes over: the previous one is told it is no longer
            // connected instead of waiting for answers that go elsewhere.
            tracker_.outbox.control(*f.peer, control_out(control_subtype::ended));
            drop_peer();
        }
        // A listener that takes control leaves the list, the counterpart of the drop_peer() call
        // above.
        f.forget_listener(from);
        f.peer = from;
        tracker_.note(LogKind::event, "display computer " + endpoint_text(from) + " connected");
        // Called after the peer is set, so whatever it triggers already sees the new peer. A
        // repeated connect from the same address does not reach it.
        tracker_.connected(from);
    }
    ControlOut acceptance = control_out(control_subtype::accepted);
    acceptance.version_text = tracker_.options.version_text;
    acceptance.first_generation = tracker_.options.first_generation;
    tracker_.outbox.control(from, acceptance);
    // The header of a first status notice tells the new display computer the tracker's mode.
    ReplyOut notice;
    notice.subtype = reply_subtype::status;
    tracker_.outbox.send(from, build_reply(notice), Numbering::own, Timing::now);
}

void Connection::disconnect(const sockaddr_in& from) {
    Followers& f = tracker_.outbox.followers;
    // A listener leaves without touching the peer or the tracker's state: once it is forgotten,
    // the peer test at the end fails and only the notice is sent.
    if (f.is_listener(from)) {
        f.forget_listener(from);
    } else if (!f.is_peer(from)) {
        tracker_.log("ignored: disconnect from a display computer that is not connected");
        return;
    }
    tracker_.outbox.control(from, control_out(control_subtype::ended));
    if (f.is_peer(from)) {
        drop_peer();
    }
}

// Clears the peer without sending it anything; callers that owe it a notice send that first. The
// address is logged before the reset, and disconnected() runs after it, when no peer is left. On a
// takeover this all happens before the new peer is stored.
void Connection::drop_peer() {
    std::optional<sockaddr_in>& peer = tracker_.outbox.followers.peer;
    if (peer) {
        tracker_.note(LogKind::event, "display computer " + endpoint_text(*peer) + " left");
    }
    peer.reset();
    tracker_.disconnected();
}

// Ends the connection from the tracker's side. Listeners stay, and the result is false when there
// was no peer to end.
bool Connection::end_connection() {
    const Followers& f = tracker_.outbox.followers;
    if (!f.peer) {
        tracker_.log("end of connection asked for, but no display computer is connected");
        return false;
    }
    tracker_.outbox.control(*f.peer, control_out(control_subtype::ended));
    drop_peer();
    return true;
}

}  // namespace ocutrax_sim
