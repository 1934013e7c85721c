// The data files and their transfer: open_data_file and close_data_file (messages received while
// a file is open go into it), start_file_transfer with its name block and the file blocks the
// display computer asks for (60), abort_file_transfer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk_file.h"
#include "feature.h"

namespace ocutrax_sim {

class Files : public Feature {
  public:
    explicit Files(Tracker& tracker) : tracker_(tracker) {}

    void routes(Routes& routes) override;
    void header(HeaderState& header) const override;
    std::optional<std::uint64_t> next_due_us() const override;
    void run_due() override;
    bool stop_activity() override;
    void tracker_event(const TrackerEvent& event) override;
    std::string_view manual() const override;
    std::string_view wire_manual() const override;
    void show(OperatorView& view) const override;

  private:
    struct Transfer {
        std::string name;
        InputFile file;  // the file as it was when the transfer started
    };
    CommandResult start_transfer(const std::string& name);
    void block_request(const RequestIn& request, const sockaddr_in& from);

    Tracker& tracker_;
    std::optional<Transfer> transfer_;
};

}  // namespace ocutrax_sim
