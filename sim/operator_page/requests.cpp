/*
 * Decides whether a request may go on, and turns an action's body into a console command with
 * checked words. check_request tests Host, Origin, token, path and method in that order and
 * returns the first failure. read_action goes from content type and size through the JSON's shape
 * to the command's name and words, also stopping at the first failure. Neither runs a command or
 * keeps state between calls: the request, PageAccess and the two command tables decide the result.
 */
#include "operator_page/requests.h"

#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "console.h"
#include "operator_page/assets.h"
#include "settings.h"

namespace ocutrax_sim {

namespace {

// Compares a secret in time that does not depend on where the texts differ.
bool same_secret(std::string_view a, std::string_view b) {
    // An empty secret matches nothing, so a missing cookie or header cannot equal an empty token.
    // Equal sizes also keep the loop's index inside b.
    if (a.size() != b.size() || a.empty()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // OR never clears a bit: one differing byte, such as 'a' ^ 'c' = 2, keeps the result
        // nonzero to the end. Leaving the loop early would make the time depend on where the texts
        // differ.
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// The value of one cookie of a Cookie header ("a=1; b=2").
std::string cookie_value(const std::string& header, std::string_view name) {
    std::size_t at = 0;
    while (at < header.size()) {
        // For "a=1; b=2" the first part ends at 3 and the next starts at 4 as " b=2", which loses
        // its space below. The last part has no ';', so min turns npos into the header's size, 8,
        // and the loop then ends.
        const std::size_t end = std::min(header.find(';', at), header.size());
        std::string_view pair(header.data() + at, end - at);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        const std::size_t equals = pair.find('=');
        // A part without '=' is skipped. The value runs from the first '=' on, so it may itself
        // contain '=', and the first cookie of that name wins.
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            return std::string(pair.substr(equals + 1));
        }
        at = end + 1;
    }
    return {};
}

bool has_token(const httplib::Request& request, const PageAccess& access) {
    // One right token in any of the three places is enough; a stale cookie does not spoil a right
    // header or query.
    return same_secret(cookie_value(request.get_header_value("Cookie"), token_cookie),
                       access.token) ||
           same_secret(request.get_header_value(std::string(token_header)), access.token) ||
           token_in_query(request, access);
}

bool own_host(const std::string& host, const PageAccess& access) {
    const std::string port = ":" + std::to_string(access.port);
    for (const char* name : {"127.0.0.1", "localhost"}) {
        // Clients leave the default port 80 out of Host, so the bare name counts only there. On
        // port 8080, "localhost:8080" passes and "localhost" does not.
        if (host == name + port || (access.port == 80 && host == name)) {
            return true;
        }
    }
    return false;
}

// The methods a path takes, or nothing for a path the server does not have.
std::string_view methods_of(const std::string& path) {
    // The returned text has two uses in check_request: it is compared with "POST" as a whole, and
    // it becomes the list of allowed methods in a 405 answer.
    if (path == "/api/action") {
        return "POST";
    }
    // Whatever follows the pictures prefix is accepted here, whether or not such a picture exists.
    if (path == "/api/state" || path == "/api/events" || path.rfind("/api/pictures/", 0) == 0) {
        return "GET, HEAD";
    }
    for (const PageAsset& asset : page_assets()) {
        if (path == asset.path) {
            return "GET, HEAD";
        }
    }
    return {};
}

// ---- Actions --------------------------------------------------------------------------------

using Words = std::vector<std::string>;

bool number(const std::string& word, unsigned long low, unsigned long high) {
    unsigned long n = 0;
    // unsigned_number gets the upper limit; the lower one is tested here, and only after the word
    // was read successfully.
    return unsigned_number(word, high, &n) && n >= low;
}

bool on_off(const Words& w) {
    return w.size() == 1 && (w[0] == "on" || w[0] == "off");
}

// A key as the page sends it: a code of two or more digits (decimal or 0x hex), or one
// printable character.
bool key_word(const Words& w) {
    // A single digit is a character, not a code: "5" passes as the key '5' and never reaches
    // number(). The bounds leave 33 to 126, so a space or a control character must be sent as a
    // code.
    return w.size() == 1 && ((w[0].size() == 1 && w[0][0] > 32 && w[0][0] < 127) ||
                             (w[0].size() > 1 && number(w[0], 0, 0xFFFF)));
}

bool data_fault(const Words& w) {
    DataFault fault = DataFault::none;
    // The kind none stands alone; with a percentage after it the words are refused. Another kind
    // needs a percentage from 0 to 100 and may add a third number of up to 32 bits.
    if (w.size() == 1) {
        return data_fault_kind(w[0], &fault) && fault == DataFault::none;
    }
    return (w.size() == 2 || w.size() == 3) && data_fault_kind(w[0], &fault) &&
           fault != DataFault::none && number(w[1], 0, 100) &&
           (w.size() == 2 || number(w[2], 0, 0xFFFFFFFFul));
}

struct PageCommand {
    // Must equal the console's own name for the command, since read_action looks the name up in
    // both tables.
    std::string_view name;
    bool (*arguments_fit)(const Words& words);
};

// The operator's actions the page offers: each is the console's command of that name, run by
// the console's own action. The console's help, quit or status are not among them.
constexpr PageCommand page_commands[] = {
    {"key", key_word},
    {"press", [](const Words& w) { return w.size() == 1 && number(w[0], 1, 15); }},
    {"release", [](const Words& w) { return w.size() == 1 && number(w[0], 1, 15); }},
    {"accept", [](const Words& w) { return w.empty(); }},
    {"abort", [](const Words& w) { return w.empty(); }},
    {"end", [](const Words& w) { return w.empty(); }},
    {"input", [](const Words& w) { return w.size() == 1 && number(w[0], 0, 0xFFFF); }},
    {"busy", on_off},
    {"silent", on_off},
    {"data-fault", data_fault},
};

Refusal bad(std::string reason) {
    return {400, std::move(reason), {}};
}

}  // namespace

bool token_in_query(const httplib::Request& request, const PageAccess& access) {
    // With no token set this is false even for "?token=", because same_secret rejects empty texts.
    return request.has_param("token") &&
           same_secret(request.get_param_value("token"), access.token);
}

std::optional<Refusal> check_request(const httplib::Request& request, const PageAccess& access) {
    const std::string host = request.get_header_value("Host");
    // Comes first because the next two tests build on Host: one compares it, the other makes the
    // expected origin from it.
    if (host.empty()) {
        return bad("the request names no Host");
    }
    if (access.token.empty() && !own_host(host, access)) {
        return Refusal{403, "the Host " + host.substr(0, 80) + " is not this server's", {}};
    }
    if (request.has_header("Origin") && request.get_header_value("Origin") != "http://" + host) {
        return Refusal{403, "requests from another origin are refused", {}};
    }
    // Tested before the path, so a caller without the token gets 401 for existing and missing
    // paths alike.
    if (!access.token.empty() && !has_token(request, access)) {
        return Refusal{401,
                       "this page needs the token ocutrax-tracker-sim printed when it started: "
                       "open the address it printed",
                       {}};
    }
    const std::string_view methods = methods_of(request.path);
    if (methods.empty()) {
        return Refusal{404, "no such page", {}};
    }
    const bool get = request.method == "GET" || request.method == "HEAD";
    // The first half catches a POST to a GET path and anything but POST to the action path. The
    // second catches the rest: DELETE on a picture is not POST on either side, but it is not GET
    // or HEAD either.
    if ((methods == "POST") != (request.method == "POST") || (methods != "POST" && !get)) {
        return Refusal{405, request.method.substr(0, 16) + " is not taken here",
                       std::string(methods)};
    }
    return std::nullopt;
}

// On success action is set and refusal keeps its default status of 400, so a caller must test
// action, not the status.
ReadAction read_action(const httplib::Request& request) {
    ReadAction out;
    const std::string type = request.get_header_value("Content-Type");
    // The semicolon form lets "application/json; charset=utf-8" through while "application/jsonp"
    // is still refused.
    if (type != "application/json" && type.rfind("application/json;", 0) != 0) {
        out.refusal = {415, "an action is sent as application/json", {}};
        return out;
    }
    // Checked before parsing, so an oversized body costs no parse; exactly max_action_body bytes
    // still pass.
    if (request.body.size() > max_action_body) {
        out.refusal = {
            413, "an action is at most " + std::to_string(max_action_body) + " bytes", {}};
        return out;
    }
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // test turns into a 400.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        out.refusal = bad("an action is a JSON object: {\"command\": NAME, \"arguments\": [...]}");
        return out;
    }
    for (const auto& item : body.items()) {
        if (item.key() != "command" && item.key() != "arguments") {
            out.refusal = bad("an action has only \"command\" and \"arguments\"");
            return out;
        }
    }
    const auto command = body.find("command");
    if (command == body.end() || !command->is_string()) {
        out.refusal = bad("\"command\" is the name of an action, a text");
        return out;
    }
    Words words;
    // Leaving "arguments" out is the same as an empty list, which suits accept, abort and end.
    // Three is the most a page command takes (data-fault).
    if (const auto arguments = body.find("arguments"); arguments != body.end()) {
        if (!arguments->is_array() || arguments->size() > 3) {
            out.refusal = bad("\"arguments\" is a list of at most three texts");
            return out;
        }
        for (const auto& a : *arguments) {
            // The type test must stay first: get_ref throws on a value that is not a string.
            if (!a.is_string() || a.get_ref<const std::string&>().empty() ||
                a.get_ref<const std::string&>().size() > 32) {
                out.refusal = bad("each argument is a text of 1 to 32 characters");
                return out;
            }
            words.push_back(a.get<std::string>());
        }
    }
    const std::string& name = command->get_ref<const std::string&>();
    const auto page_command = std::find_if(std::begin(page_commands), std::end(page_commands),
                                           [&](const PageCommand& c) { return c.name == name; });
    const auto console = console_commands();
    const auto console_command = std::find_if(
        console.begin(), console.end(), [&](const ConsoleCommand& c) { return c.name == name; });
    // A command that only the console has gets the same answer as an unknown name.
    if (page_command == std::end(page_commands) || console_command == console.end()) {
        out.refusal = bad("no such action: " + name.substr(0, 32));
        return out;
    }
    if (!page_command->arguments_fit(words)) {
        // The usage text is taken from the console's table, so page and console describe a command
        // alike.
        std::string usage(console_command->name);
        if (!console_command->arguments.empty()) {
            usage += " " + std::string(console_command->arguments);
        }
        out.refusal = bad("usage: " + usage);
        return out;
    }
    out.action = PageAction{&*console_command, std::move(words)};
    return out;
}

}  // namespace ocutrax_sim
