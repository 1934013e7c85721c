// What the operator page's server takes: every request is checked here before it is routed,
// and an action's body before it reaches the console's table. A refused request gets its 4xx
// status and a reason; nothing it asked for happens.
//
// - Host: bound to 127.0.0.1 (no token) the Host must be 127.0.0.1:PORT or localhost:PORT, so a
//   web page elsewhere cannot reach the server under a name of its own (DNS rebinding).
// - Origin: a request a browser marks with an Origin must come from the page's own origin,
//   http:// and its Host; a page on another origin can neither act nor read.
// - Token: bound to any other address, every request carries the token printed at start: in
//   the cookie the page's address sets (?token=TOKEN, once), or an X-Ocutrax-Token header.
// - Path and method: GET (or HEAD) for the page, its files, the state, the event stream and the
//   pictures, POST for actions; another method 405, another path 404.
// - Actions: POST /api/action with Content-Type application/json and a body of at most
//   max_action_body bytes: {"command": NAME, "arguments": [WORD, ...]}, NAME one of the console
//   commands the page offers and the words what that command takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
struct Request;
}

namespace ocutrax_sim {

struct ConsoleCommand;

inline constexpr std::size_t max_action_body = 1024;
inline constexpr std::string_view token_cookie = "ocutrax_page_token";
inline constexpr std::string_view token_header = "X-Ocutrax-Token";

// Where the server is bound and the token it wants (empty: none).
struct PageAccess {
    std::string address;
    std::uint16_t port = 0;
    std::string token;
};

struct Refusal {
    int status = 400;
    std::string reason;
    std::string allow;  // for 405: the methods the path takes
};

// Host, Origin, token, path and method; nullopt when the request may go on.
std::optional<Refusal> check_request(const httplib::Request& request, const PageAccess& access);

// True when the request's query carries the right token (the page then sets the cookie).
bool token_in_query(const httplib::Request& request, const PageAccess& access);

struct PageAction {
    const ConsoleCommand* command = nullptr;
    std::vector<std::string> arguments;
};

// Reads and checks an action request; the refusal says what is wrong with it.
struct ReadAction {
    std::optional<PageAction> action;
    Refusal refusal;
};
ReadAction read_action(const httplib::Request& request);

}  // namespace ocutrax_sim
