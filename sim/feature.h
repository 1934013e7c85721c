// The features of the simulated tracker and how the engine reaches them.
//
// Each feature (the connection, the modes and setup, the command language, recording, playback,
// keys and buttons, data files, ...) is a Feature. When the engine is built it asks each one,
// in the order of the registration list (features.cpp), what it takes: packet types, request
// subtypes, commands and read variables (Routes). The engine then calls it for those, asks it
// when it next has work and has it do the work when due, and tells every feature of what any of
// them may care about: a key at the tracker, a message or button or input change, another
// activity beginning, the display computer connecting or leaving. Features never call one
// another: what more than one of them needs lives in the Tracker they share (tracker.h). Every
// call is made with the engine's lock held.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_language.h"
#include "packets.h"
#include "tracker_sim.h"

namespace ocutrax_sim {

class Tracker;
struct OperatorView;

// What a command answers: its result code and text, and packets that must follow the reply
// (the name block that opens a file transfer).
struct CommandResult {
    CommandResult() = default;
    CommandResult(std::uint16_t result_code, std::string result_text)
        : code(result_code), text(std::move(result_text)) {}

    std::uint16_t code = command_ok;
    std::string text;
    std::vector<std::vector<std::uint8_t>> then_send;
};

// Something that happened at the tracker which a recording and the data file take in.
struct TrackerEvent {
    enum class Kind { message, button, input };
    Kind kind = Kind::message;
    std::uint32_t time_ms = 0;
    std::string text;         // message: its text
    std::uint8_t button = 0;  // button: the one that changed
    bool pressed = false;     // button: pressed or released
    std::uint16_t value = 0;  // button: the state word after the change; input: the port
};

using PacketHandler =
    std::function<void(std::span<const std::uint8_t> bytes, const sockaddr_in& from)>;
using RequestHandler = std::function<void(const RequestIn& request, const sockaddr_in& from)>;
// A request whose framing is broken, with the subtype it seems to have.
using MalformedHandler = std::function<void(std::span<const std::uint8_t> bytes,
                                            const std::string& problem, const sockaddr_in& from)>;
using CommandAction = std::function<CommandResult(const Command& command)>;
using VariableReader = std::function<std::string()>;

// What the features take. Each packet type, request subtype, command and variable belongs to
// one feature: taking one twice is a programming error (std::logic_error when the engine is
// built).
class Routes {
  public:
    // Packets of a type, arriving on the tracker port (or on the remote port).
    void packet(std::uint8_t type, PacketHandler handler);
    void remote_packet(std::uint8_t type, PacketHandler handler);
    // Requests (packet type 1) of a subtype; malformed ones of that subtype too when given.
    void request(std::uint8_t subtype, RequestHandler handler, MalformedHandler malformed = {});
    void command(const CommandWord& word, CommandAction action);
    // A variable for read requests; names are matched whatever their case.
    void variable(std::string_view name, VariableReader reader);

    const PacketHandler* packet_handler(std::uint8_t type, bool remote) const;
    const RequestHandler* request_handler(std::uint8_t subtype) const;
    const MalformedHandler* malformed_handler(std::uint8_t subtype) const;
    std::span<const CommandWord> command_words() const { return words_; }
    const CommandAction& command_action(std::size_t word) const { return actions_[word]; }
    const VariableReader* variable_reader(std::string_view name) const;
    std::vector<std::string> variable_names() const;  // in the order they were registered

  private:
    std::map<std::uint8_t, PacketHandler> packets_;
    std::map<std::uint8_t, PacketHandler> remote_packets_;
    std::map<std::uint8_t, RequestHandler> requests_;
    std::map<std::uint8_t, MalformedHandler> malformed_;
    std::vector<CommandWord> words_;
    std::vector<CommandAction> actions_;
    std::vector<std::pair<std::string, VariableReader>> variables_;
};

class Feature {
  public:
    virtual ~Feature() = default;

    // What it takes; called once, when the engine is built.
    virtual void routes(Routes& routes) = 0;
    // Its bits in the common header of every packet the tracker sends (the mode, its flag and
    // the clock are filled in before).
    virtual void header(HeaderState&) const {}
    // When it next has work (tracker microseconds), if it has any. The engine's thread wakes by
    // then and calls run_due, which it also calls on every other pass (after each datagram or
    // public call), so run_due does whatever has come due by now.
    virtual std::optional<std::uint64_t> next_due_us() const { return std::nullopt; }
    virtual void run_due() {}
    // Makes what has come due by now without sending it, before a change that it must precede
    // (a button, the input port, a message).
    virtual void catch_up() {}
    // Another activity begins, or the display computer left: ends what it runs (without changing
    // the mode). True when it was running something.
    virtual bool stop_activity() { return false; }
    // A key at the tracker, forwarded by the display computer or typed by the operator. True
    // when it acted on it: the key then goes to no other feature (it may have changed the mode
    // that the others would read it by).
    virtual bool key(std::uint16_t) { return false; }
    virtual void tracker_event(const TrackerEvent&) {}
    // A display computer became the connected one; the connected one left.
    virtual void connected(const sockaddr_in&) {}
    virtual void disconnected() {}
    // Its section of the manual page: a title line in capitals, then lines indented by two.
    virtual std::string_view manual() const { return {}; }
    // Its packet layouts, in the same form: the manual page puts these after everything a user
    // needs first.
    virtual std::string_view wire_manual() const { return {}; }
    // What the operator's screen shows of it: its own section of the state (view.state["NAME"])
    // and any picture it has (view.pictures). While the operator page is served the engine's
    // thread asks every 20 ms, between its other work, so this only copies what it holds.
    virtual void show(OperatorView&) const {}
};

// One entry of the registration list: a feature's name and the function that makes it
// (make_NAME, defined in features/NAME.cpp).
struct FeatureEntry {
    std::string_view name;
    std::unique_ptr<Feature> (*make)(Tracker& tracker);
};

// The registered features, in the order the engine consults them (features.cpp).
std::span<const FeatureEntry> registered_features();

}  // namespace ocutrax_sim
