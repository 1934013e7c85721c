/*
 * Serves the operator's screen over HTTP: assets, state, event stream, pictures and actions. The
 * constructor registers the routes; start binds the port, starts the frames, has the simulator
 * publish into their mailbox and only then starts the listening thread. A request passes
 * check_request first, then reads from PageFrames or runs a console command on the simulator. The
 * address, port and token in access are written by start before that thread exists, and the
 * handlers read them from there.
 */
#include "operator_page/operator_page.h"

#include <httplib.h>

#include <cstdio>
#include <random>
#include <thread>

#include "console.h"
#include "operator_page/assets.h"
#include "operator_page/requests.h"
#include "udp_socket.h"

namespace ocutrax_sim {

namespace {

// Event streams hold a thread each for as long as they are open; the rest serve the page's
// files, states, pictures and actions.
constexpr std::size_t server_threads = PageFrames::max_readers + 6;
// How long an event stream waits for a frame before it sends a comment instead, which finds a
// reader that has gone away.
constexpr std::chrono::milliseconds stream_wait{500};
// The longest an action's answer waits for a frame that shows it.
constexpr std::chrono::milliseconds action_frame_wait{200};

// Four 32-bit values at eight hex digits each make 32 characters. The %08x keeps leading zeros
// (255 becomes 000000ff), so the length is fixed, and part has room for the eight digits and the
// terminator.
std::string new_token() {
    std::random_device random;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        token += part;
    }
    return token;
}

// Bytes that are not UTF-8 are replaced; with the default handling dump would throw on them, for
// instance on a console answer that quotes a file name.
void answer_json(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
}

// A picture's pixels as the page draws them, RGBA; false for one whose bytes do not fit its size.
bool rgba_of(const Picture& p, std::string* out) {
    // Widened before multiplying, so that the product is computed as size_t. The size test below
    // then guarantees that the copy and the loop stay inside the pixels.
    const std::size_t count = std::size_t{p.width} * p.height;
    if (!p.pixels || (p.channels != 3 && p.channels != 4) ||
        p.pixels->size() != count * p.channels) {
        return false;
    }
    const std::vector<std::uint8_t>& in = *p.pixels;
    if (p.channels == 4) {
        out->assign(in.begin(), in.end());
        return true;
    }
    // Three bytes in become four out: for two pixels, 6 bytes become 8, with bytes 3 to 5 going to
    // 4 to 6 and byte 7 set to 255, fully opaque.
    out->resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        (*out)[4 * i] = static_cast<char>(in[3 * i]);
        (*out)[4 * i + 1] = static_cast<char>(in[3 * i + 1]);
        (*out)[4 * i + 2] = static_cast<char>(in[3 * i + 2]);
        (*out)[4 * i + 3] = static_cast<char>(255);
    }
    return true;
}

void refuse(httplib::Response& res, const Refusal& refusal) {
    // The header is sent only when the refusal names the methods that are allowed.
    if (!refusal.allow.empty()) {
        res.set_header("Allow", refusal.allow);
    }
    answer_json(res, refusal.status, {{"error", refusal.reason}});
}

}  // namespace

// What the page holds while it is served. The simulator is held by reference and must outlive the
// page.
struct OperatorPage::Server {
    Server(Simulator& sim, PageSettings page_settings, ViewExtra extra)
        : simulator(sim), settings(std::move(page_settings)), frames(std::move(extra)) {}

    void routes();
    void events(httplib::Response& res);

    Simulator& simulator;
    PageSettings settings;
    PageAccess access;
    PageFrames frames;
    httplib::Server http;
    std::thread thread;
    // True only between a start that succeeded and the next stop; it makes stop harmless when
    // nothing is served.
    bool running = false;
};

OperatorPage::OperatorPage(Simulator& simulator, PageSettings settings, ViewExtra extra)
    : server_(std::make_unique<Server>(simulator, std::move(settings), std::move(extra))) {
    // Registered before the address, port and token are known, which works because the handlers
    // read access when a request comes, not now.
    server_->routes();
}

OperatorPage::~OperatorPage() {
    stop();
}

std::uint16_t OperatorPage::port() const {
    // Filled in by start with the port really bound, so a setting of 0 shows here as the port that
    // was picked.
    return server_->access.port;
}

const std::string& OperatorPage::token() const {
    return server_->access.token;
}

std::string OperatorPage::url() const {
    std::string url =
        "http://" + server_->access.address + ":" + std::to_string(server_->access.port) + "/";
    // The query is added only when a token is in use; the route for / then exchanges it for a
    // cookie.
    if (!server_->access.token.empty()) {
        url += "?token=" + server_->access.token;
    }
    return url;
}

bool OperatorPage::start(std::string* error) {
    Server& s = *server_;
    // Lets every failure below be one return statement; a null error is allowed and the reason is
    // then dropped.
    auto fail = [&](std::string why) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    };
    if (s.running) {
        return fail("the operator page is already served");
    }
    // Parsed only to check the form; binding uses the text itself.
    in_addr parsed{};
    if (!parse_ipv4(s.settings.address, &parsed)) {
        return fail("the operator page's address must be an IPv4 address, not \"" +
                    s.settings.address + "\"");
    }
    s.access.address = s.settings.address;
    // Only 127.0.0.1 goes without a token: anywhere else another user or host could reach it.
    s.access.token = s.settings.address == "127.0.0.1" ? "" : new_token();
    // The two binding calls report failure differently, one by a negative port and the other by
    // false. Turning the second into -1 lets one test cover both.
    int port = s.settings.port;
    if (port == 0) {
        port = s.http.bind_to_any_port(s.settings.address);
    } else if (!s.http.bind_to_port(s.settings.address, port)) {
        port = -1;
    }
    if (port <= 0) {
        return fail("cannot serve the operator page on " + s.settings.address + ":" +
                    std::to_string(s.settings.port));
    }
    s.access.port = static_cast<std::uint16_t>(port);
    // The frames' thread runs before the first view is published, and requests are served last.
    // The port is bound by now, so a port in use has already been reported to the caller rather
    // than lost in the thread.
    s.frames.start();
    s.simulator.publish_operator_views(&s.frames.mailbox());
    s.thread = std::thread([&s] { s.http.listen_after_bind(); });
    s.running = true;
    return true;
}

void OperatorPage::stop() {
    Server& s = *server_;
    // The destructor calls stop again after an explicit stop, and also after a start that failed;
    // both end here.
    if (!s.running) {
        return;
    }
    // The tracker stops publishing first, then the event streams end (they wait on the frames),
    // then the server and its threads.
    s.simulator.publish_operator_views(nullptr);
    s.frames.stop();
    s.http.stop();
    // The listening thread ends only when the pool's threads have finished, so an event stream
    // still waiting on the frames would hold up this join.
    if (s.thread.joinable()) {
        s.thread.join();
    }
    s.running = false;
}

void OperatorPage::Server::routes() {
    // The library takes ownership of the pool. With 6 streams allowed and 12 threads, 6 threads
    // remain for short requests even when every stream is open.
    http.new_task_queue = [] { return new httplib::ThreadPool(server_threads); };
    http.set_payload_max_length(max_action_body);
    // A kept-alive connection occupies a pool thread while idle, so it is dropped after a second.
    http.set_keep_alive_timeout(1);
    http.set_read_timeout(5);
    http.set_write_timeout(5);
    // These go out with the responses as defaults. no-store keeps changing state and pictures from
    // being answered out of a cache, and frame-ancestors 'none' keeps the page out of other sites'
    // frames.
    http.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' data: blob:; frame-ancestors 'none'; "
         "base-uri 'none'; form-action 'none'"},
    });
    // Runs before the routes are looked up, so the same check covers files, state, streams and
    // actions. Handled ends the request with the refusal already written.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (const auto refusal = check_request(req, access)) {
            refuse(res, *refusal);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The library's own refusals (a body too long, a broken request line) get a reason too.
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // The library calls this for error statuses, including those set by refuse; a body
            // already there holds the more exact reason and is kept.
            if (res.body.empty()) {
                answer_json(res, res.status,
                            {{"error", res.status == 404   ? "no such page"
                                       : res.status == 413 ? "the request is too long"
                                                           : "the request is malformed"}});
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            // The exception's own text stays out of the answer.
            answer_json(res, 500, {{"error", "the request could not be served"}});
        });

    for (const PageAsset& asset : page_assets()) {
        // The handler keeps a reference to the asset, not a copy, so the array behind
        // page_assets() must last as long as the server.
        http.Get(std::string(asset.path), [this, &asset](const httplib::Request& req,
                                                         httplib::Response& res) {
            if (asset.path == "/" && token_in_query(req, access)) {
                // The token goes into a cookie and out of the address bar (and its history).
                res.set_header("Set-Cookie", std::string(token_cookie) + "=" + access.token +
                                                 "; Path=/; HttpOnly; SameSite=Strict");
                // The browser asks for / again, now with the cookie and without the query, and
                // gets the page from the line below.
                res.set_redirect("/", 303);
                return;
            }
            res.set_content(asset.body.data(), asset.body.size(), std::string(asset.content_type));
        });
    }
    http.Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) {
        // Without the parameter it stays 0, and since log numbers start at 1 the answer carries
        // every log entry kept.
        unsigned long long after = 0;
        if (req.has_param("log_after")) {
            const std::string text = req.get_param_value("log_after");
            char* end = nullptr;
            after = std::strtoull(text.c_str(), &end, 10);
            // Parsing must use up the whole text: 12x stops at the x and is refused. Empty text
            // needs its own test, because there the end is already the terminator.
            if (text.empty() || *end != '\0') {
                refuse(res, {400, "log_after is a whole number", {}});
                return;
            }
        }
        res.set_content(frames.current(after), "application/json");
    });
    http.Get("/api/events",
             [this](const httplib::Request&, httplib::Response& res) { events(res); });
    // Only names of 1 to 32 lower-case letters and underscores match; others find no route and get
    // the 404 of the error handler.
    http.Get(R"(/api/pictures/([a-z_]{1,32}))",
             [this](const httplib::Request& req, httplib::Response& res) {
                 const auto picture = frames.picture(req.matches[1].str());
                 std::string rgba;
                 // A picture whose bytes do not fit its size is answered like one that does not
                 // exist. The pixels go out raw, so the page needs the headers below to know the
                 // width and height.
                 if (!picture || !rgba_of(*picture, &rgba)) {
                     refuse(res, {404, "the tracker has no such picture", {}});
                     return;
                 }
                 res.set_header("X-Picture-Width", std::to_string(picture->width));
                 res.set_header("X-Picture-Height", std::to_string(picture->height));
                 res.set_header("X-Picture-Version", std::to_string(picture->version));
                 res.set_content(rgba, "application/octet-stream");
             });
    http.Post("/api/action", [this](const httplib::Request& req, httplib::Response& res) {
        const ReadAction read = read_action(req);
        // read_action gives either an action or a refusal, so nothing has run yet when this
        // returns.
        if (!read.action) {
            refuse(res, read.refusal);
            return;
        }
        // The console's own action, so the page does exactly what the console line would.
        const std::string answer = read.action->command->run(simulator, read.action->arguments);
        // The answer waits until the page's state shows what the action did: the tracker
        // publishes after the action, and at most two frames made before it (one being
        // written, one in the mailbox) can still come first.
        frames.wait_past(frames.frame() + 2, action_frame_wait);
        // With frame 40 newest after the action, the wait above is for frame 43. Its result is
        // ignored: when the time runs out the answer is sent all the same, as the action has
        // already been done.
        answer_json(res, 200, {{"answer", answer}});
    });
}

void OperatorPage::Server::events(httplib::Response& res) {
    // A place taken here must be given back exactly once, which the last function passed to the
    // provider does when the response is finished.
    if (!frames.join()) {
        refuse(res, {503, "too many pages are open on this tracker", {}});
        return;
    }
    // Shared pointers, because the provider is copied and goes on being called after this function
    // has returned.
    auto reader = std::make_shared<PageFrames::Position>();
    auto first = std::make_shared<bool>(true);
    // The library calls the provider again and again, one chunk a call, until it returns false.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, reader, first](std::size_t, httplib::DataSink& sink) {
            std::string chunk;
            if (*first) {
                chunk = "retry: 1000\n\n";  // a page reconnects within a second
                *first = false;
            }
            // Nothing comes back both when the wait runs out and when the page stops; the test of
            // stopping() tells the two apart.
            const auto frame = frames.next(reader.get(), stream_wait);
            if (frames.stopping()) {
                return false;
            }
            // A line that starts with a colon is a comment in an event stream, which the browser
            // ignores; the blank line ends each event.
            chunk += frame ? "event: state\ndata: " + *frame + "\n\n" : ": waiting\n\n";
            // False ends the stream once the reader is gone, which frees the thread and the place
            // among the readers.
            return sink.is_writable() && sink.write(chunk.data(), chunk.size());
        },
        [this](bool) { frames.leave(); });
}

// A view of a literal, valid for the whole run. The frame rate and the body limit in it are plain
// text and have to follow the code by hand.
std::string_view operator_page_manual() {
    return R"(OPERATOR PAGE (--http)
  With --http ADDRESS:PORT (or only a port, on 127.0.0.1) the simulator serves its operator's
  screen as a web page: open the address it prints. The page shows, live (50 frames a second),
  the tracker's mode and state (connected display computer, data file, recording, sample rate,
  eyes, buttons, faults), both eyes' gaze as cursors over the display area, the target shown
  and the last result, and a scrolling log of commands, replies, read requests, messages and
  the tracker's events with the tracker's times; a backdrop or camera picture appears in its
  pane once the tracker has one. Its controls are the console's commands (press, release, key,
  accept, abort, end, input, busy, silent, data-fault) and do what the console lines do.
  On 127.0.0.1 it needs nothing more and takes requests addressed to 127.0.0.1 or localhost
  only. Bound to any other address it needs the token it prints at start: the printed address
  carries it (?token=...), the page keeps it in a cookie; scripts send it in an X-Ocutrax-Token
  header. Requests from another origin, with a wrong method, malformed or longer than 1024
  bytes are refused (4xx) and change nothing. Port 0 picks a free port.
  GET /api/state gives one frame as JSON ({"frame", "state", "log"}); GET /api/events streams
  them (text/event-stream); POST /api/action takes {"command": "press", "arguments": ["3"]}.
)";
}

}  // namespace ocutrax_sim
