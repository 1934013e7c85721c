// The operator page: the tracker's operator screen as a web page, served by the simulator itself
// (ocutrax-tracker-sim --http ADDRESS:PORT). It shows the tracker's mode and state, both eyes'
// gaze over the display area, the targets and results, the pictures the tracker has and a
// scrolling log, live (an event stream of frames, PageFrames), and it acts as the operator
// through the console's own commands (POST /api/action), so page and console cannot disagree.
//
// The server runs on threads of its own. It reads the tracker only from the views the tracker's
// own thread publishes (Simulator::publish_operator_views), so it never takes the tracker's
// lock to show it, and acts only through the console's actions. Every request is checked first
// (requests.h): a refused one gets a 4xx answer and changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "operator_page/frames.h"
#include "tracker_sim.h"

namespace ocutrax_sim {

struct PageSettings {
    std::string address = "127.0.0.1";  // an IPv4 address; another one needs the token
    std::uint16_t port = 0;             // 0: a free port, chosen when it starts
};

class OperatorPage {
  public:
    // extra, when given, adds to each view before it is shown (for tests: a picture or a state
    // the simulator has no feature for yet).
    OperatorPage(Simulator& simulator, PageSettings settings, ViewExtra extra = {});
    ~OperatorPage();  // stops
    OperatorPage(const OperatorPage&) = delete;
    OperatorPage& operator=(const OperatorPage&) = delete;

    // Binds and starts serving; false, with the reason in *error when given, if it cannot.
    bool start(std::string* error = nullptr);
    void stop();

    std::uint16_t port() const;        // the bound port, once started
    const std::string& token() const;  // empty when none is needed (bound to 127.0.0.1)
    std::string url() const;           // the address to open, with ?token=... when needed

  private:
    struct Server;
    std::unique_ptr<Server> server_;
};

// Its section of the manual page.
std::string_view operator_page_manual();

}  // namespace ocutrax_sim
