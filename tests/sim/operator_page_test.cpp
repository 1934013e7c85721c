// The operator page's server: what it refuses (and that a refusal changes nothing), the token
// on an address other than 127.0.0.1, actions as the console's commands, the event stream and
// the pictures a feature shows.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "console.h"
#include "operator_page/operator_page.h"
#include "operator_page/requests.h"
#include "operator_view.h"
#include "sim_fixture.h"

namespace {

using nlohmann::json;
using ocutrax_sim::OperatorPage;
using ocutrax_sim::PageSettings;

// Runs the operator page's HTTP server beside a simulator in this process and checks each request
// twice: by the HTTP answer and by what the simulator then holds. serve() starts the simulator,
// then the page on top of it, then a client for the port the page got. post() and state() go
// through that client, so a test calls serve() first or, like the pictures test, builds page and
// client itself. Buttons, faults and log entries are shared through the one simulator, so checks
// inside a test depend on the steps before them.
class OperatorPageTest : public sim_test::SimTest {
  protected:
    void serve(const std::string& address = "127.0.0.1") {
        start();
        // Port 0 asks the system for any free port, so tests cannot collide with each other or
        // with a running page. The port actually taken is known only after start(), which is why
        // the client is made last.
        page = std::make_unique<OperatorPage>(*sim, PageSettings{address, 0});
        std::string error;
        ASSERT_TRUE(page->start(&error)) << error;
        client = std::make_unique<httplib::Client>(address, page->port());
    }
    // The address is fixed to the default of serve(), so this origin matches the page only when it
    // is served there.
    std::string own_origin() const { return "http://127.0.0.1:" + std::to_string(page->port()); }
    // A POST of an action with the page's own headers unless others are given.
    httplib::Result post(const std::string& body, httplib::Headers headers = {},
                         const std::string& type = "application/json") {
        // With the default empty headers no Origin is sent at all. The action tests post both
        // ways, with own_origin() and without it, and both are taken.
        return client->Post("/api/action", headers, body, type);
    }
    json state() {
        auto res = client->Get("/api/state");
        // A fatal assertion needs a function that returns void, so a failure is only recorded
        // here. Without a response the caller gets a null JSON value instead of a dereferenced
        // empty result.
        EXPECT_TRUE(res && res->status == 200);
        return res ? json::parse(res->body)["state"] : json();
    }

    // Destroyed before the members of the base class, so the server is gone before the simulator
    // it was built on.
    std::unique_ptr<OperatorPage> page;
    std::unique_ptr<httplib::Client> client;
};

// Sends one request per case, each wrong in a single way, and expects the matching status with a
// JSON object that has an "error" field. After the last case the simulator is compared with the
// state read before the first.
TEST_F(OperatorPageTest, RefusesBadRequestsAndChangesNothing) {
    serve();
    const json before = state();
    // This body is valid and gets 200 in the next test, so the cases that reuse it are refused for
    // their method, type, length, origin or host alone. Had one slipped through, button 3 would be
    // down.
    const std::string press = R"({"command": "press", "arguments": ["3"]})";
    struct Case {
        const char* what;
        std::string method;
        std::string path;
        std::string body;
        std::string type;
        httplib::Headers headers;
        int status;
    };
    // The cases with a foreign Host still carry the real port, so that only the host name is
    // wrong.
    const std::string port = std::to_string(page->port());
    // The statuses tell the reasons apart: 405 method, 404 path, 400 content, 415 type, 413
    // length, 403 origin or host. The 2000 spaces before the long body are legal JSON white space,
    // so only its length can be at fault. In the rebinding case Origin and Host agree with each
    // other, so comparing the two would not be enough: the Host has to be checked by itself.
    const std::vector<Case> cases = {
        {"a method the path does not take", "DELETE", "/api/action", "", "", {}, 405},
        {"an action asked with GET", "GET", "/api/action", "", "", {}, 405},
        {"a state sent with POST", "POST", "/api/state", press, "application/json", {}, 405},
        {"no such path", "GET", "/api/nothing", "", "", {}, 404},
        {"broken JSON",
         "POST",
         "/api/action",
         R"({"command": "press")",
         "application/json",
         {},
         400},
        {"not an object", "POST", "/api/action", R"(["press", "3"])", "application/json", {}, 400},
        {"a field of its own",
         "POST",
         "/api/action",
         R"({"command": "press", "arguments": ["3"], "and": 1})",
         "application/json",
         {},
         400},
        {"a number for an argument",
         "POST",
         "/api/action",
         R"({"command": "press", "arguments": [3]})",
         "application/json",
         {},
         400},
        {"too many arguments",
         "POST",
         "/api/action",
         R"({"command": "data-fault", "arguments": ["drop", "5", "1", "2"]})",
         "application/json",
         {},
         400},
        {"a button outside 1 to 15",
         "POST",
         "/api/action",
         R"({"command": "press", "arguments": ["16"]})",
         "application/json",
         {},
         400},
        {"a percentage above 100",
         "POST",
         "/api/action",
         R"({"command": "data-fault", "arguments": ["drop", "101"]})",
         "application/json",
         {},
         400},
        {"a switch that is neither on nor off",
         "POST",
         "/api/action",
         R"({"command": "busy", "arguments": ["maybe"]})",
         "application/json",
         {},
         400},
        {"a console command the page does not offer",
         "POST",
         "/api/action",
         R"({"command": "status"})",
         "application/json",
         {},
         400},
        {"not JSON", "POST", "/api/action", press, "text/plain", {}, 415},
        {"too long",
         "POST",
         "/api/action",
         std::string(2000, ' ') + press,
         "application/json",
         {},
         413},
        {"another origin",
         "POST",
         "/api/action",
         press,
         "application/json",
         {{"Origin", "http://evil.example"}},
         403},
        {"an opaque origin",
         "POST",
         "/api/action",
         press,
         "application/json",
         {{"Origin", "null"}},
         403},
        {"another host (DNS rebinding)",
         "POST",
         "/api/action",
         press,
         "application/json",
         {{"Host", "evil.example:" + port}, {"Origin", "http://evil.example:" + port}},
         403},
        {"another host reading",
         "GET",
         "/api/state",
         "",
         "",
         {{"Host", "evil.example:" + port}},
         403},
    };
    for (const Case& c : cases) {
        // The request is filled in by hand because the table mixes methods and overrides headers
        // such as Host.
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        req.headers = c.headers;
        req.body = c.body;
        // An empty type means that the header is left out, not sent empty.
        if (!c.type.empty()) {
            req.set_header("Content-Type", c.type);
        }
        auto res = client->send(req);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        // The last argument turns exceptions off: a body that is not JSON parses to a discarded
        // value, is_object() is then false, and the case fails with its name and body printed
        // instead of ending the test.
        const json answer = json::parse(res->body, nullptr, false);
        EXPECT_TRUE(answer.is_object() && answer.contains("error")) << c.what << ": " << res->body;
        // HTTP requires a 405 answer to list in Allow the methods the path does take.
        if (c.status == 405) {
            EXPECT_FALSE(res->get_header_value("Allow").empty()) << c.what;
        }
    }
    EXPECT_EQ(sim->button_states(), 0);
    const json after = state();
    // These are the parts of the state where an accepted action would show: a press in buttons,
    // busy and data-fault in faults.
    for (const char* field : {"mode", "buttons", "faults", "input", "connection", "recording"}) {
        EXPECT_EQ(after[field], before[field]) << field;
    }
    // The log is searched as well, because a press that was taken and released again would leave
    // the button state at 0 but still have its entry, such as "button 3 pressed".
    for (const auto& entry : sim->operator_view().log) {
        EXPECT_EQ(entry.text.find("button"), std::string::npos) << entry.text;
    }
}

TEST_F(OperatorPageTest, ActionsAreTheConsolesCommands) {
    serve();
    auto res = post(R"({"command": "press", "arguments": ["3"]})", {{"Origin", own_origin()}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(json::parse(res->body)["answer"], "button 3 pressed");
    // Button N is bit N - 1, so button 3 alone reads 1 << 2 = 0x0004.
    EXPECT_EQ(sim->button_states(), 0x0004);
    // The console's line and the page's action answer alike.
    res = post(R"({"command": "release", "arguments": ["3"]})");
    ASSERT_TRUE(res);
    // The page has released the button already, so the console releases it a second time. The
    // comparison also relies on a repeated release giving the same answer as the first.
    EXPECT_EQ(json::parse(res->body)["answer"], ocutrax_sim::console_line(*sim, "release 3"));
    EXPECT_EQ(sim->button_states(), 0);

    res = post(R"({"command": "busy", "arguments": ["on"]})");
    ASSERT_TRUE(res && res->status == 200);
    EXPECT_TRUE(state()["faults"]["busy"]);
    res = post(R"({"command": "data-fault", "arguments": ["drop", "12"]})");
    ASSERT_TRUE(res && res->status == 200);
    // The seed is left out here: data-fault takes a kind and a percentage, and the state shows the
    // percentage as a number although it was sent as a string.
    EXPECT_EQ(state()["faults"]["data_fault_percent"], 12);
    // Refused by the tracker, not by the page: the console's answer says why.
    res = post(R"({"command": "accept"})");
    ASSERT_TRUE(res && res->status == 200);
    EXPECT_EQ(json::parse(res->body)["answer"], "no target is shown");
}

TEST_F(OperatorPageTest, AnotherAddressNeedsTheToken) {
    serve("127.0.0.5");
    const std::string token = page->token();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(page->url(), "http://127.0.0.5:" + std::to_string(page->port()) + "/?token=" + token);
    const std::string press = R"({"command": "press", "arguments": ["1"]})";

    for (const char* path : {"/", "/page.js", "/api/state", "/api/events"}) {
        auto res = client->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 401) << path;
    }
    // The right token with one character added: a comparison that stopped at the token's length
    // would accept it.
    auto refused = post(press, {{std::string(ocutrax_sim::token_header), token + "0"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    refused = post(press, {{"Cookie", std::string(ocutrax_sim::token_cookie) + "=nottheone"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(sim->button_states(), 0);

    // The printed address sets the cookie and leaves the token out of the address bar.
    auto opened = client->Get("/?token=" + token);
    ASSERT_TRUE(opened);
    // The httplib client does not follow redirects unless told to, so the 303 and its headers can
    // be looked at here.
    EXPECT_EQ(opened->status, 303);
    EXPECT_EQ(opened->get_header_value("Location"), "/");
    const std::string cookie = opened->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find(std::string(ocutrax_sim::token_cookie) + "=" + token), std::string::npos);
    // HttpOnly hides the cookie from scripts, and SameSite=Strict keeps the browser from sending
    // it with requests that come from other sites.
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

    // The token stands second in the header, so the server has to look past another cookie and the
    // space after the semicolon.
    auto with_cookie = client->Get(
        "/", {{"Cookie", "other=1; " + std::string(ocutrax_sim::token_cookie) + "=" + token}});
    ASSERT_TRUE(with_cookie);
    EXPECT_EQ(with_cookie->status, 200);
    auto with_header = post(press, {{std::string(ocutrax_sim::token_header), token}});
    ASSERT_TRUE(with_header);
    EXPECT_EQ(with_header->status, 200) << with_header->body;
    EXPECT_EQ(sim->button_states(), 0x0001);
}

// Button 2 goes down before the stream is opened and up while it runs, so the test covers an entry
// that was already in the log and one that arrives later.
TEST_F(OperatorPageTest, TheEventStreamSendsFramesAndEachLogEntryOnce) {
    serve();
    sim->press_button(2);
    std::vector<json> frames;
    std::string pending;
    // The callback runs on this thread, inside Get, for every piece received. Pieces need not end
    // where events do, so the bytes gather in pending until an event is complete.
    auto res = client->Get("/api/events", [&](const char* data, std::size_t length) {
        pending.append(data, length);
        std::size_t end = 0;
        // A blank line ends an event. One piece may complete several, hence the loop, and end + 2
        // removes the two line breaks along with the event.
        while ((end = pending.find("\n\n")) != std::string::npos) {
            const std::string event = pending.substr(0, end);
            pending.erase(0, end + 2);
            const std::size_t at = event.find("data: ");
            // rfind with position 0 asks whether the event starts with this line, so other kinds
            // of event are passed over. The JSON begins 6 characters after "data: " is found.
            if (event.rfind("event: state\n", 0) == 0 && at != std::string::npos) {
                frames.push_back(json::parse(event.substr(at + 6)));
                // The release waits for the third frame, so its entry can only arrive in a later
                // one.
                if (frames.size() == 3) {
                    sim->release_button(2);
                }
            }
        }
        return frames.size() < 8;  // then the client hangs up
    });
    ASSERT_EQ(frames.size(), 8u);
    int pressed = 0;
    int released = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            // Frame numbers must rise, but a gap between them is allowed.
            EXPECT_GT(frames[i]["frame"], frames[i - 1]["frame"]);
        }
        EXPECT_EQ(frames[i]["state"]["mode"]["name"], "idle");
        for (const json& entry : frames[i]["log"]) {
            // The comparison adds 0 or 1, so the totals run over all eight frames. An entry
            // repeated in a later frame would give 2, a lost one 0.
            pressed += entry["text"] == "button 2 pressed";
            released += entry["text"] == "button 2 released";
        }
    }
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(frames.back()["state"]["buttons"], 0);
}

// Builds the page itself instead of calling serve(), because the pictures come from a function
// handed to the constructor, which adds them to the view.
TEST_F(OperatorPageTest, PicturesAFeatureShowsAreListedAndServedAsRgba) {
    start();
    auto rgb = std::make_shared<const std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255});
    auto rgba =
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4});
    // One byte, while the entry below claims 2 x 2 pixels of 4 bytes, which would be 16.
    auto broken = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1});
    // [=] copies the shared pointers into the function, so the pixels live as long as the function
    // does.
    page =
        std::make_unique<OperatorPage>(*sim, PageSettings{}, [=](ocutrax_sim::OperatorView& view) {
            // The fields are width, height, bytes per pixel, x, y, version and the bytes
            // themselves; the state lists them without the pixel format and the data.
            view.pictures["backdrop"] = {2, 1, 3, 100, 50, 7, rgb};
            view.pictures["camera"] = {1, 1, 4, 0, 0, 2, rgba};
            view.pictures["broken"] = {2, 2, 4, 0, 0, 1, broken};
        });
    ASSERT_TRUE(page->start());
    client = std::make_unique<httplib::Client>("127.0.0.1", page->port());
    EXPECT_EQ(state()["pictures"]["backdrop"],
              json::parse(R"({"width": 2, "height": 1, "x": 100, "y": 50, "version": 7})"));
    auto res = client->Get("/api/pictures/backdrop");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    // Red and blue each gain an alpha byte of 255, which turns 6 bytes into 8. The length is given
    // because the string holds zero bytes and would otherwise end at the first.
    EXPECT_EQ(res->body, std::string("\xff\x00\x00\xff\x00\x00\xff\xff", 8));
    EXPECT_EQ(res->get_header_value("X-Picture-Version"), "7");
    res = client->Get("/api/pictures/camera");
    ASSERT_TRUE(res);
    // A picture that already has 4 bytes per pixel passes through unchanged, its alpha of 4
    // included.
    EXPECT_EQ(res->body, std::string("\x01\x02\x03\x04", 4));
    // Bytes that do not fit the size, and a picture nobody has, are not served.
    for (const char* path : {"/api/pictures/broken", "/api/pictures/none"}) {
        res = client->Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << path;
    }
}

}  // namespace
