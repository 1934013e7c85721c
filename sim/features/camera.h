// The eye camera: in the camera image mode (2) the display computer asks for one picture at a
// time ("send_camera_image 0x1T W H"), and the tracker sends it in camera image packets, the
// next packet each time the display computer acknowledges one (request subtype 50), starting a
// picture no sooner than a thirtieth of a second after the one before. The picture is the
// simulated eye (camera_picture.h), its pupil where the eye looks and as large as its pupil,
// its lids closing in blinks; the operator's keys, forwarded by the display computer or typed
// at the console, set the pupil and corneal reflection thresholds, choose the eye and the
// colours. A fault drops or reorders its packets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "eye_model.h"
#include "feature.h"
#include "features/camera_picture.h"
#include "operator_view.h"

namespace ocutrax_sim {

class Camera : public Feature {
  public:
    explicit Camera(Tracker& tracker);
    ~Camera() override;

    void routes(Routes& routes) override;
    std::optional<std::uint64_t> next_due_us() const override;
    void run_due() override;
    bool stop_activity() override;
    bool key(std::uint16_t code) override;
    void disconnected() override;
    std::string_view manual() const override;
    void show(OperatorView& view) const override;

    void set_fault(CameraFault fault, unsigned percent, std::uint32_t seed);
    CameraState state() const;

  private:
    struct Sending {
        std::vector<std::vector<std::uint8_t>> packets;
        std::size_t next = 0;           // the packet that the next acknowledgement lets go
        std::uint64_t start_us = 0;     // when the first packet goes
        std::uint64_t deadline_us = 0;  // the image is given up without an acknowledgement
        bool started = false;
        int type = 3;  // what was asked for
        int width = 0;
        int height = 0;
    };

    CommandResult request(const Command& command);
    void make_image(int type, int width, int height);
    void acknowledgement(const sockaddr_in& from);
    void send_next();
    void finish_image(bool complete);
    EyeView current_view();
    // The picture for the operator's screen, in the colours its pixel values stand for.
    void show_on_screen(const CameraPicture& picture,
                        const std::array<std::array<std::uint8_t, 3>, 256>& colours);

    Tracker& tracker_;
    std::unique_ptr<EyeModel> eyes_;
    std::uint64_t next_sample_ms_ = 0;
    EyePoint last_point_;  // where the eye was when last seen open
    bool eye_open_ = true;
    double closure_ = 0;
    std::uint64_t closure_ms_ = 0;
    std::optional<Sending> sending_;
    std::uint64_t last_start_us_ = 0;
    std::minstd_rand noise_{7};
    std::minstd_rand fault_random_{1};
    CameraState state_;
    Picture picture_;  // the last picture as the operator's screen shows it
};

}  // namespace ocutrax_sim
