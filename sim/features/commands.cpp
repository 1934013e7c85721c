/*
 * Turns command and read requests into replies by looking their text up in the shared Routes,
 * whose address routes() keeps; routes() must therefore run before a request arrives. A command is
 * checked for its sender, parsed, run, recorded and only then answered, so the record, the log and
 * the reply agree. A read takes the same path but calls a variable's reader and leaves no record
 * in the ring.
 */
#include "features/commands.h"

#include "tracker.h"
#include "tracker_rules.h"
#include "wire.h"

namespace ocutrax_sim {

namespace {

const char* const not_connected = "not connected: connect to the tracker first";

// A reply as the operator's log shows it: the result code, then its text.
std::string reply_line(std::uint16_t code, const std::string& text) {
    // Code 0 with no text gives "0"; code 4 with a text gives "4 not connected: ...".
    return text.empty() ? std::to_string(code) : std::to_string(code) + " " + text;
}

}  // namespace

std::unique_ptr<Feature> make_commands(Tracker& tracker) {
    return std::make_unique<Commands>(tracker);
}

void Commands::routes(Routes& routes) {
    // Kept as a pointer, not a copy, so words and variables registered after this call are found
    // too. The Routes object must stay at its address while requests are handled.
    routes_ = &routes;
    routes.request(
        request_subtype::command,
        [this](const RequestIn& request, const sockaddr_in& from) { command(request, from); },
        [this](std::span<const std::uint8_t> bytes, const std::string& problem,
               const sockaddr_in& from) { malformed(bytes, problem, from); });
    routes.request(request_subtype::read, [this](const RequestIn& request,
                                                 const sockaddr_in& from) { read(request, from); });
}

std::string_view Commands::manual() const {
    return R"(COMMAND LANGUAGE
  Each command is answered with reply subtype 22 carrying the request's number and a result code
  in value A: 0 accepted, 1 unknown command, 2 malformed arguments, 3 not possible in this mode,
  4 not connected, 5 not simulated; a text says what was wrong. The commands are listed under
  COMMANDS below.
)";
}

void Commands::command(const RequestIn& request, const sockaddr_in& from) {
    CommandResult result;
    // The sender is checked before the text is parsed, so a stranger gets code 4 even for an
    // unknown word, and no action runs for it.
    if (!tracker_.outbox.followers.is_peer(from)) {
        result = {command_not_connected, not_connected};
    } else {
        const ParsedCommand parsed = parse_command(request.text, routes_->command_words());
        if (!parsed.command) {
            result = {parsed.code, parsed.error};
        } else {
            result = routes_->command_action(parsed.word)(*parsed.command);
        }
    }
    // Refused commands are recorded as well, including those from senders that are not connected.
    executed_.push({tracker_.clock.time_ms(), request.text, result.code, result.text});
    tracker_.note(LogKind::command, request.text);
    tracker_.note(LogKind::reply, reply_line(result.code, result.text));
    if (result.code != command_ok) {
        tracker_.log("command refused (" + std::to_string(result.code) + "): " + result.text);
    }
    ReplyOut reply;
    reply.subtype = reply_subtype::command;
    reply.number = request.number;
    reply.value_a = result.code;
    reply.text = result.text;
    tracker_.outbox.send(from, build_reply(reply), Numbering::kept, Timing::as_reply);
    // These follow the reply, so the result code goes out ahead of any packets the command
    // produced. They are moved out, so then_send must not be read afterwards.
    for (auto& packet : result.then_send) {
        tracker_.outbox.send(from, std::move(packet), Numbering::own, Timing::as_reply);
    }
}

void Commands::malformed(std::span<const std::uint8_t> bytes, const std::string& problem,
                         const sockaddr_in& from) {
    // A command whose framing is broken still deserves an answer, so the display computer does
    // not wait for one in vain.
    std::uint32_t number = 0;
    // Without the request's number no reply could be matched to it, so a packet too short to hold
    // one is dropped.
    if (!ByteReader(bytes).u32(4, &number)) {
        return;
    }
    ReplyOut reply;
    reply.subtype = reply_subtype::command;
    reply.number = number;
    reply.value_a = command_malformed;
    reply.text = "malformed command packet: " + problem;
    tracker_.note(LogKind::reply, reply_line(command_malformed, reply.text));
    tracker_.outbox.send(from, build_reply(reply), Numbering::kept, Timing::as_reply);
}

void Commands::read(const RequestIn& request, const sockaddr_in& from) {
    ReplyOut reply;
    reply.subtype = reply_subtype::read;
    reply.number = request.number;
    if (!tracker_.outbox.followers.is_peer(from)) {
        reply.value_a = command_not_connected;
        reply.text = not_connected;
    } else {
        const std::string name = trimmed(request.text);
        // A null pointer means the name is not registered. The reader is called now, so the reply
        // holds the value at the time of asking.
        if (const VariableReader* reader = routes_->variable_reader(name)) {
            reply.text = (*reader)();
        } else {
            reply.value_a = command_unknown;
            // Cutting the name bounds the reply: a name of 100 characters gives 18 + 60 = 78
            // characters of text.
            reply.text = "unknown variable: " + name.substr(0, 60);
        }
    }
    tracker_.note(LogKind::read, trimmed(request.text));
    tracker_.note(LogKind::reply, reply_line(reply.value_a, reply.text));
    tracker_.outbox.send(from, build_reply(reply), Numbering::kept, Timing::as_reply);
}

}  // namespace ocutrax_sim
