// The connection: display computers connecting (the controlling one, or broadcast listeners
// alongside) and disconnecting, tracker polls and remote polls, time requests, and the operator
// ending the connection. Its read variables are the tracker's identity and clock.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <span>

#include "feature.h"

namespace ocutrax_sim {

class Connection : public Feature {
  public:
    explicit Connection(Tracker& tracker) : tracker_(tracker) {}

    void routes(Routes& routes) override;
    std::string_view manual() const override;
    void show(OperatorView& view) const override;

    // Sends control 144 to the connected display computer; false when none is connected.
    bool end_connection();

  private:
    void control(std::span<const std::uint8_t> bytes, const sockaddr_in& from);
    void remote_control(std::span<const std::uint8_t> bytes, const sockaddr_in& from);
    void accept(std::uint8_t subtype, const sockaddr_in& from);
    void disconnect(const sockaddr_in& from);
    void drop_peer();
    // A control packet of the subtype with the tracker's protocol version and name.
    ControlOut control_out(std::uint8_t subtype) const;

    Tracker& tracker_;
};

}  // namespace ocutrax_sim
