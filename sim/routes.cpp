/*
 * Keeps the tables that lead from a packet type, request subtype, command word or variable name to
 * the code handling it. Features register their handlers, and the lookups return a pointer to the
 * handler or null when nobody took the key. A second claim to a key throws std::logic_error, so a
 * clash cannot quietly replace the first handler.
 */
#include <algorithm>
#include <stdexcept>

#include "feature.h"

namespace ocutrax_sim {

namespace {

template <typename Map, typename Value>
void take(Map& map, std::uint8_t key, Value value, const char* what) {
    // emplace does not overwrite, so the first handler is still in place when this throws.
    // to_string prints the key as a number, as in "request subtype 21 is taken by two features".
    if (!map.emplace(key, std::move(value)).second) {
        throw std::logic_error(std::string(what) + " " + std::to_string(key) +
                               " is taken by two features");
    }
}

template <typename Map>
auto* find(const Map& map, std::uint8_t key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

void Routes::packet(std::uint8_t type, PacketHandler handler) {
    take(packets_, type, std::move(handler), "packet type");
}

void Routes::remote_packet(std::uint8_t type, PacketHandler handler) {
    take(remote_packets_, type, std::move(handler), "remote packet type");
}

void Routes::request(std::uint8_t subtype, RequestHandler handler, MalformedHandler malformed) {
    // Comes first so that a duplicate subtype throws before malformed_ is touched.
    take(requests_, subtype, std::move(handler), "request subtype");
    // An empty handler is not stored, so malformed_handler answers null for it rather than
    // pointing at something that cannot be called.
    if (malformed) {
        malformed_.emplace(subtype, std::move(malformed));
    }
}

void Routes::command(const CommandWord& word, CommandAction action) {
    for (const CommandWord& w : words_) {
        if (same_word(w.name, word.name)) {
            throw std::logic_error("the command " + std::string(word.name) +
                                   " is taken by two features");
        }
    }
    // words_ and actions_ run in parallel: the action at an index belongs to the word at that
    // index, so both must always grow together.
    words_.push_back(word);
    actions_.push_back(std::move(action));
}

void Routes::variable(std::string_view name, VariableReader reader) {
    if (variable_reader(name) != nullptr) {
        throw std::logic_error("the variable " + std::string(name) + " is taken by two features");
    }
    variables_.emplace_back(std::string(name), std::move(reader));
}

const PacketHandler* Routes::packet_handler(std::uint8_t type, bool remote) const {
    return find(remote ? remote_packets_ : packets_, type);
}

const RequestHandler* Routes::request_handler(std::uint8_t subtype) const {
    return find(requests_, subtype);
}

const MalformedHandler* Routes::malformed_handler(std::uint8_t subtype) const {
    return find(malformed_, subtype);
}

const VariableReader* Routes::variable_reader(std::string_view name) const {
    const auto it = std::find_if(variables_.begin(), variables_.end(),
                                 [&](const auto& v) { return same_word(v.first, name); });
    return it == variables_.end() ? nullptr : &it->second;
}

std::vector<std::string> Routes::variable_names() const {
    std::vector<std::string> names;
    for (const auto& v : variables_) {
        names.push_back(v.first);
    }
    return names;
}

}  // namespace ocutrax_sim
