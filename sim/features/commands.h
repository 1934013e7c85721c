// The command language at work: command requests (22) are read against the words every feature
// registered and run by the feature that took the word; read requests (21) are answered from the
// registered variables. Both are taken only from the connected display computer. It keeps the
// newest commands with what they answered.
#pragma once

#include <vector>

#include "feature.h"
#include "ring.h"

namespace ocutrax_sim {

class Commands : public Feature {
  public:
    explicit Commands(Tracker& tracker) : tracker_(tracker) {}

    void routes(Routes& routes) override;
    std::string_view manual() const override;

    std::vector<CommandRecord> executed() const { return executed_.all(); }

  private:
    void command(const RequestIn& request, const sockaddr_in& from);
    void malformed(std::span<const std::uint8_t> bytes, const std::string& problem,
                   const sockaddr_in& from);
    void read(const RequestIn& request, const sockaddr_in& from);

    Tracker& tracker_;
    const Routes* routes_ = nullptr;  // the engine's, fixed once it is built
    Ring<CommandRecord> executed_{kept_commands};
};

}  // namespace ocutrax_sim
