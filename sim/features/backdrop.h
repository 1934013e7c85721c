// Backdrops: start_bitmap_transfer answered for the tracker's display, the bitmap packets
// (type 6) of the connected display computer paced by acknowledgements (reply subtype 50), and
// the picture they carry read back and kept, and saved as a PNG when asked; stop_bitmap_transfer.
#pragma once

#include <optional>
#include <string>

#include "backdrop_receiver.h"
#include "feature.h"
#include "operator_view.h"

namespace ocutrax_sim {

class Backdrop : public Feature {
  public:
    explicit Backdrop(Tracker& tracker);

    void routes(Routes& routes) override;
    std::optional<std::uint64_t> next_due_us() const override;
    void run_due() override;
    void disconnected() override;
    std::string_view manual() const override;
    void show(OperatorView& view) const override;

    const std::optional<BackdropImage>& last() const { return receiver_.last(); }
    BackdropStatus status() const;
    bool save(const std::string& path, std::string* error) const;
    void set_loss_percent(unsigned percent) { receiver_.set_loss_percent(percent); }

  private:
    CommandResult start(const Command& command);
    void bitmap_packet(std::span<const std::uint8_t> bytes, const sockaddr_in& from);
    void send_acks(const std::vector<std::int16_t>& acks);
    void log_outcome(bool was_active);

    Tracker& tracker_;
    BackdropReceiver receiver_;
    Picture picture_;  // the last backdrop that arrived, as the operator page shows it
};

}  // namespace ocutrax_sim
