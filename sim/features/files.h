// The data files and their transfer: open_data_file and close_data_file (messages received while
// a file is open go into it), start_file_transfer with its name block and the file blocks the
// display computer asks for (60), abort_file_transfer; and the file packet fault, which loses or
// sends twice a share of those blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "disk_file.h"
#include "feature.h"

namespace ocutrax_sim {

class Files : public Feature {
  public:
    explicit Files(Tracker& tracker);

    void routes(Routes& routes) override;
    void header(HeaderState& header) const override;
    std::optional<std::uint64_t> next_due_us() const override;
    void run_due() override;
    bool stop_activity() override;
    void tracker_event(const TrackerEvent& event) override;
    std::string_view manual() const override;
    std::string_view wire_manual() const override;
    void show(OperatorView& view) const override;

    void set_fault(FileFault fault, unsigned percent, std::uint32_t seed);

  private:
    struct Transfer {
        std::string name;
        InputFile file;  // the file as it was when the transfer started
    };
    CommandResult start_transfer(const std::string& name);
    void block_request(const RequestIn& request, const sockaddr_in& from);
    // How many times a file packet goes out under the fault: 0 (lost), 1, or 2 (duplicated).
    int copies_to_send(const std::vector<std::uint8_t>& packet);

    Tracker& tracker_;
    std::optional<Transfer> transfer_;
    FileFault fault_ = FileFault::none;
    unsigned fault_percent_ = 0;
    std::minstd_rand fault_random_;
};

}  // namespace ocutrax_sim
