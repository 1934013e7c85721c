/*
 * Serves one camera picture at a time, held in sending_ from request until finish_image. request
 * books a start time; run_due has make_image render and pack the picture when that time comes, and
 * send_next then moves on one step for each acknowledgement, until the end is acknowledged or the
 * deadline passes. Because rendering waits for the start, keys pressed before it still count,
 * while a picture under way keeps its thresholds and colours. state_ holds those settings and the
 * counters, and picture_ a colour copy for the operator's page.
 */
#include "features/camera.h"

#include <algorithm>
#include <cctype>

#include "features/camera_packets.h"
#include "features/camera_picture.h"
#include "tracker.h"

namespace ocutrax_sim {

namespace {

// A thirtieth of a second between the starts of two pictures, as the tracker's camera shows
// them; a picture whose next acknowledgement does not come within half a second is given up.
constexpr std::uint64_t image_interval_us = 33'333;
constexpr std::uint64_t acknowledgement_timeout_us = 500'000;
// The eye is followed at 250 samples a second, plenty for thirty pictures.
constexpr unsigned eye_rate = 250;
// 1000 / 250 gives 4 ms exactly; a rate that does not divide 1000 would be rounded here and drift
// from the rate given to the eye model.
constexpr std::uint64_t eye_period_ms = 1000 / eye_rate;
// The lids take about 70 ms to close or open.
constexpr double lid_speed_per_ms = 1.0 / 70;

// The colour sets and the pixel values of their colours.
constexpr std::uint8_t grey_palette_id = 1;
constexpr std::uint8_t false_colour_palette_id = 2;
constexpr std::uint8_t four_bit_palette_id = 3;
constexpr int byte_grey_steps = 125;  // 0 to 124, then pupil 125, reflection 126, cross 127
// Greys take 0 to 12, then pupil 13, reflection 14 and cross 15, which uses up the 16 values of a
// 4-bit pixel. One more grey step would push the cross out of range.
constexpr int four_bit_grey_steps = 13;
constexpr std::array<std::uint8_t, 3> pupil_rgb{40, 90, 255};
constexpr std::array<std::uint8_t, 3> cr_rgb{0, 255, 255};
constexpr std::array<std::uint8_t, 3> cross_rgb{0, 255, 0};

constexpr int image_type_four_bit = 1;
constexpr int image_type_long_lines = 2;
constexpr int image_type_raw = 0;
constexpr int widest_four_bit = 384;  // the widest picture the display computer shows
// A multiple of four, so a type 2 line of full width is sent as 63 and needs no padding.
constexpr int widest_byte_line = 252;
constexpr int most_lines = 400;

// The pixel value comes first, then red, green and blue, the order in which palette_colours reads
// an extra colour.
std::array<std::uint8_t, 4> extra(int index, const std::array<std::uint8_t, 3>& rgb) {
    return {static_cast<std::uint8_t>(index), rgb[0], rgb[1], rgb[2]};
}

// The colour set for a picture of these pixel classes, with the thresholds it was made with.
CameraPalette palette_for(int type, bool false_colour, const CameraState& s) {
    // The pixel values set here must agree with the PixelClasses that make_image gives to
    // render_eye: the same number of grey steps, and a cross exactly when the palette has a colour
    // for it. Four-bit pictures ignore the false-colour setting.
    CameraPalette p;
    p.camera_index = s.camera_index;
    p.pupil_threshold = s.pupil_threshold;
    p.cr_threshold = s.cr_threshold;
    const int steps = type == image_type_four_bit ? four_bit_grey_steps : byte_grey_steps;
    p.extra_colours = {extra(steps, pupil_rgb), extra(steps + 1, cr_rgb)};
    if (type == image_type_four_bit) {
        p.id = four_bit_palette_id;
        p.grey_ramp = {0, 0, static_cast<std::uint8_t>(steps - 1), 255};
        p.extra_colours.push_back(extra(steps + 2, cross_rgb));
    } else if (false_colour) {
        // Deep blue through teal to a warm white in two gradients; the two extra colours leave
        // the gradients' bytes free, so there is no cross.
        p.id = false_colour_palette_id;
        p.grey_ramp = {0, 0, 0, 0};
        // The bytes are the first pixel value, its colour, the last pixel value, and how far each
        // channel rises by then. This one runs from (0, 0, 64) at 0 to (0, 180, 224) at 62, and
        // the next takes up that same colour at 63 and ends at (255, 255, 255) at 124, just below
        // the pupil's 125.
        p.gradients[0] = std::array<std::uint8_t, 8>{0, 0, 0, 64, 62, 0, 180, 160};
        p.gradients[1] = std::array<std::uint8_t, 8>{63, 0, 180, 224, 124, 255, 75, 31};
    } else {
        p.id = grey_palette_id;
        p.grey_ramp = {0, 0, static_cast<std::uint8_t>(steps - 1), 255};
        p.extra_colours.push_back(extra(steps + 2, cross_rgb));
    }
    return p;
}

// At 0 percent no random number is drawn, and at 100 the answer is always true, since the
// remainder is at most 99.
bool chance(std::minstd_rand& random, unsigned percent) {
    return percent != 0 && random() % 100 < percent;
}

}  // namespace

std::unique_ptr<Feature> make_camera(Tracker& tracker) {
    return std::make_unique<Camera>(tracker);
}

Camera::Camera(Tracker& tracker) : tracker_(tracker) {
    fault_random_.seed(tracker.options.camera_fault_seed);
}

Camera::~Camera() = default;

void Camera::routes(Routes& routes) {
    routes.command({"send_camera_image", "0x1T W H",
                    "one camera picture of type T (0 to 9), W x H pixels, in the camera image "
                    "mode (2); see CAMERA",
                    [](Scanner& in, Command& c) -> std::string {
                        // The size is checked loosely here and held to the real limits in
                        // make_image, so a request for 1000 x 1000 is accepted and sent as 252 x
                        // 400, or 384 x 400 for type 1.
                        if (!read_numbers(in, 3, false, &c.numbers) || !in.at_end() ||
                            !in_range(c.numbers[0], 0x10, 0x1F) ||
                            !in_range(c.numbers[1], 1, 32767) ||
                            !in_range(c.numbers[2], 1, 32767)) {
                            return "0x1T width height";
                        }
                        return {};
                    }},
                   [this](const Command& c) { return request(c); });
    routes.request(request_subtype::image_ack,
                   [this](const RequestIn&, const sockaddr_in& from) { acknowledgement(from); });
}

std::string_view Camera::manual() const {
    return R"(CAMERA
  In the camera image mode (2) the display computer asks for one picture at a time with
  send_camera_image 0x1T W H; the tracker sends it in camera image packets (type 6) of at most
  500 data bytes, the next each time the display computer acknowledges one (request 50), and
  starts a picture no sooner than 1/30 s after the one before (about 30 pictures a second).
  The picture is the simulated eye under infrared light: skin, lids and lashes, the white of
  the eye, the iris, the dark pupil where the eye looks and as large as its pupil, two corneal
  reflections, sensor noise; the lids close in blinks. Pixels darker than the pupil threshold
  show in the pupil colour, pixels brighter than the CR threshold in the reflection colour, and
  a green cross marks the pupil's centre. The palette block says the camera (LEFT or RIGHT),
  both thresholds and the colours: a grey ramp and three extra colours (palette 1), or two
  gradients and two extra colours (palette 2, false colour).
  Types: 0 raw lines only; 1 4-bit pixels (two to a byte, 16 colours, palette 3, up to 384
  wide); 2 the line length sent as a quarter of the decoded length; 3 to 9 one byte per pixel.
  Lines of types 1 to 9 are run-length coded unless that would make them longer.
  Widths are held to 252 (384 for type 1) and heights to 400.

CAMERA KEYS (camera image mode, forwarded by the display computer or typed at the console)
  Up, Down           pupil threshold one step up or down (55 at start)
  +, -               corneal reflection (CR) threshold one step up or down (235 at start)
  A                  automatic thresholds from the picture's greys
  Left, Right        the left or the right eye's camera
  P                  switch between the grey and the false-colour palette
)";
}

CommandResult Camera::request(const Command& c) {
    if (tracker_.mode.current() != Mode::camera_image) {
        return {command_wrong_mode, "camera pictures only in the camera image mode (2)"};
    }
    if (!tracker_.outbox.followers.peer) {
        return {command_not_connected, "no display computer is connected"};
    }
    // A new request replaces the picture in hand. It counts as given up if its sending had begun;
    // one still waiting for its start vanishes uncounted.
    if (sending_) {
        finish_image(false);
    }
    // The low four bits are the type: 0x13 asks for type 3.
    const int type = static_cast<int>(c.numbers[0] & 0x0F);
    const int width = static_cast<int>(c.numbers[1]);
    const int height = static_cast<int>(c.numbers[2]);
    // The picture is taken when it starts, so that it shows the eye of that moment.
    Sending s;
    // With the last start at 1,000,000 us and a request at 1,010,000, the picture starts at
    // 1,033,333; a request at 1,050,000 may start at once.
    s.start_us = std::max(tracker_.clock.now_us(), last_start_us_ + image_interval_us);
    s.type = type;
    s.width = width;
    s.height = height;
    sending_ = std::move(s);
    return {};
}

std::optional<std::uint64_t> Camera::next_due_us() const {
    if (!sending_) {
        return std::nullopt;
    }
    // One timer serves two waits: first for the start, then for the next acknowledgement.
    return sending_->started ? sending_->deadline_us : sending_->start_us;
}

void Camera::run_due() {
    if (!sending_) {
        return;
    }
    const std::uint64_t now = tracker_.clock.now_us();
    // Checked before anything is sent, because send_next reads the peer's address without testing
    // that there is one. Leaving the camera image mode also ends the picture here, at the next
    // time due.
    if (tracker_.mode.current() != Mode::camera_image || !tracker_.outbox.followers.peer) {
        finish_image(false);
        return;
    }
    if (!sending_->started) {
        if (now < sending_->start_us) {
            return;
        }
        // make_image fills sending_->packets, so it has to run before send_next.
        make_image(sending_->type, sending_->width, sending_->height);
        sending_->started = true;
        // The moment of the real start, not the planned one, so a late picture pushes the next one
        // back and the gap is kept.
        last_start_us_ = now;
        ++state_.images_started;
        send_next();
        return;
    }
    if (now >= sending_->deadline_us) {
        tracker_.log("camera picture given up: no acknowledgement");
        finish_image(false);
    }
}

void Camera::acknowledgement(const sockaddr_in& from) {
    if (!tracker_.outbox.followers.is_peer(from)) {
        tracker_.log(
            "ignored: image acknowledgement from a display computer that is not connected");
        return;
    }
    if (!sending_ || !sending_->started) {
        tracker_.log("ignored: image acknowledgement with no picture being sent");
        return;
    }
    // An acknowledgement that finds nothing left to send answers the end of the picture. With
    // three packets, run_due sends the first, two acknowledgements release the others, and the
    // third completes it.
    if (sending_->next >= sending_->packets.size()) {
        finish_image(true);
        return;
    }
    send_next();
}

// Needs a started picture with a packet left and a connected peer. The first holds at the start
// because build_image_packets makes at least one packet, and acknowledgement tests for the end
// before calling.
void Camera::send_next() {
    Sending& s = *sending_;
    const sockaddr_in to = *tracker_.outbox.followers.peer;
    const std::size_t k = s.next;
    const unsigned percent = tracker_.options.camera_fault_percent;
    const CameraFault fault = tracker_.options.camera_fault;
    if (fault == CameraFault::drop && chance(fault_random_, percent)) {
        ++state_.packets_dropped;
        // The dropped packet is passed over and not sent later. If no acknowledgement follows, the
        // deadline set below ends the picture.
        s.next = k + 1;
    } else if (fault == CameraFault::reorder && k + 1 < s.packets.size() &&
               chance(fault_random_, percent)) {
        // The one after goes first: the display computer sees a number out of order.
        tracker_.outbox.send(to, s.packets[k + 1], Numbering::own, Timing::now);
        tracker_.outbox.send(to, s.packets[k], Numbering::own, Timing::now);
        state_.packets_sent += 2;
        ++state_.packets_reordered;
        // Two packets have gone for one acknowledgement, so next moves by two. The last packet has
        // none after it to change places with and goes out normally.
        s.next = k + 2;
    } else {
        tracker_.outbox.send(to, s.packets[k], Numbering::own, Timing::now);
        ++state_.packets_sent;
        s.next = k + 1;
    }
    // Set after a drop as well, since otherwise run_due would measure against the deadline of the
    // packet before.
    s.deadline_us = tracker_.clock.now_us() + acknowledgement_timeout_us;
}

// Safe to call with nothing in hand. The counters change before the reset, because started is lost
// with sending_.
void Camera::finish_image(bool complete) {
    if (sending_ && sending_->started) {
        ++(complete ? state_.images_completed : state_.images_given_up);
    }
    sending_.reset();
}

// The answer must be read before finish_image clears it. A picture still waiting for its start
// counts as activity too.
bool Camera::stop_activity() {
    const bool was = sending_.has_value();
    finish_image(false);
    return was;
}

void Camera::disconnected() {
    finish_image(false);
}

// Reseeding starts the random sequence again, so the same seed and the same course of packets give
// the same faults. Percentages above 100 are held to 100.
void Camera::set_fault(CameraFault fault, unsigned percent, std::uint32_t seed) {
    tracker_.options.camera_fault = fault;
    tracker_.options.camera_fault_percent = std::min(percent, 100u);
    tracker_.options.camera_fault_seed = seed;
    fault_random_.seed(seed);
}

CameraState Camera::state() const {
    return state_;
}

// Builds a new buffer for each picture instead of writing into the old one, so a view that still
// holds the earlier pixels is not changed under its reader.
void Camera::show_on_screen(const CameraPicture& picture,
                            const std::array<std::array<std::uint8_t, 3>, 256>& colours) {
    auto rgb = std::make_shared<std::vector<std::uint8_t>>();
    rgb->reserve(picture.pixels.size() * 3);
    for (const std::uint8_t v : picture.pixels) {
        rgb->insert(rgb->end(), colours[v].begin(), colours[v].end());
    }
    picture_.width = static_cast<std::uint32_t>(picture.width);
    picture_.height = static_cast<std::uint32_t>(picture.height);
    picture_.channels = 3;
    picture_.pixels = std::move(rgb);
    ++picture_.version;
}

void Camera::show(OperatorView& view) const {
    // pictures_sent counts pictures whose end was acknowledged, not those started; one still under
    // way is in neither count.
    view.state["camera"] = {
        {"eye", state_.camera_index == 3 ? "right" : "left"},
        {"pupil_threshold", state_.pupil_threshold},
        {"cr_threshold", state_.cr_threshold},
        {"palette", state_.false_colour ? "false colour" : "grey"},
        {"pictures_sent", state_.images_completed},
        {"pictures_given_up", state_.images_given_up},
    };
    if (picture_.pixels != nullptr) {
        view.pictures["camera"] = picture_;
    }
}

// Returns true when the key was used. Outside the camera image mode it returns false without
// touching the settings.
bool Camera::key(std::uint16_t code) {
    if (tracker_.mode.current() != Mode::camera_image) {
        return false;
    }
    // Codes from 128 up become -1, so they match none of the characters below and are compared as
    // whole key codes. Lower codes are folded to lower case, so A and a act alike.
    const int c = code < 128 ? std::tolower(code) : -1;
    CameraState& s = state_;
    if (code == keys::up) {
        // The sum is an int, so it is limited before it is cut to a byte. Both thresholds stay
        // within 1 to 254 under the step keys: at 254 another step up changes nothing.
        s.pupil_threshold = static_cast<std::uint8_t>(std::min(s.pupil_threshold + 1, 254));
    } else if (code == keys::down) {
        s.pupil_threshold = static_cast<std::uint8_t>(std::max(s.pupil_threshold - 1, 1));
    } else if (c == '+' || c == '=') {
        s.cr_threshold = static_cast<std::uint8_t>(std::min(s.cr_threshold + 1, 254));
    } else if (c == '-' || c == '_') {
        s.cr_threshold = static_cast<std::uint8_t>(std::max(s.cr_threshold - 1, 1));
    } else if (c == 'a') {
        s.pupil_threshold = static_cast<std::uint8_t>(automatic_pupil_threshold());
        s.cr_threshold = static_cast<std::uint8_t>(automatic_cr_threshold());
    } else if (code == keys::left) {
        s.camera_index = 1;
    } else if (code == keys::right) {
        s.camera_index = 3;
    } else if (c == 'p') {
        s.false_colour = !s.false_colour;
    } else {
        return false;
    }
    tracker_.log("camera: pupil threshold " + std::to_string(s.pupil_threshold) + ", CR " +
                 std::to_string(s.cr_threshold) + (s.camera_index == 1 ? ", left" : ", right") +
                 " eye" + (s.false_colour ? ", false colour" : ""));
    return true;
}

EyeView Camera::current_view() {
    const std::uint64_t now = tracker_.clock.now_ms();
    // The eye model is made for the first picture. closure_ms_ starts at now, so no time has
    // passed for the lids and they begin open.
    if (!eyes_) {
        const RecordingSettings& r = tracker_.options.recording;
        eyes_ = std::make_unique<EyeModel>(r.eye_seed, eye_rate, tracker_.setup.display, true, true,
                                           r.eye_profile);
        next_sample_ms_ = now;
        closure_ms_ = now;
    }
    // After a long pause the eye starts afresh a second back rather than living it all.
    next_sample_ms_ = std::max(next_sample_ms_, now > 1000 ? now - 1000 : 0);
    EyeFrame frame;
    std::vector<EyeEvent> events;
    const int eye = state_.camera_index == 3 ? 1 : 0;
    // Catches up in 4 ms steps to the present, at most 251 samples after the limit above.
    // next_sample_ms_ ends later than now, so a second call in the same moment adds no sample.
    while (next_sample_ms_ <= now) {
        events.clear();
        eyes_->next(static_cast<std::uint32_t>(next_sample_ms_), &frame, &events);
        next_sample_ms_ += eye_period_ms;
        const EyePoint& p = frame.eye[eye];
        // During a blink the last good point is kept, so the eye holds its direction and pupil
        // size while the lids move.
        if (p.valid) {
            last_point_ = p;
        }
        eye_open_ = p.valid;
    }
    const double target = eye_open_ ? 0.0 : 1.0;
    // The lids move by the time since the last picture: 35 ms gives 35 / 70 = 0.5, half way. The
    // limits against target stop them from going past open or closed.
    const double step = static_cast<double>(now - closure_ms_) * lid_speed_per_ms;
    closure_ =
        closure_ < target ? std::min(target, closure_ + step) : std::max(target, closure_ - step);
    closure_ms_ = now;

    const DisplayRect& d = tracker_.setup.display;
    // Half the display, and at least 1 so that the divisions below cannot be by zero. The look
    // then runs from -1 at the left or top edge through 0 in the middle to 1 at the opposite edge.
    const double half_w = std::max(1.0, (d.right - d.left) / 2.0);
    const double half_h = std::max(1.0, (d.bottom - d.top) / 2.0);
    EyeView v;
    v.look_x = (last_point_.x - (d.left + half_w)) / half_w;
    v.look_y = (last_point_.y - (d.top + half_h)) / half_h;
    // Until a sample with a pupil size has been seen, 1100 stands in for it.
    v.pupil = last_point_.pupil > 0 ? last_point_.pupil : 1100;
    v.closure = closure_;
    v.right_eye = eye == 1;
    return v;
}

// Needs sending_ to be set, as the packets are stored there. The thresholds for the pixels and the
// palette come from the same state_, so the palette block describes the picture it travels with.
void Camera::make_image(int type, int width, int height) {
    const bool four_bit = type == image_type_four_bit;
    width = std::clamp(width, 1, four_bit ? widest_four_bit : widest_byte_line);
    height = std::clamp(height, 1, most_lines);
    const EyeView view = current_view();
    PixelClasses classes;
    classes.grey_steps = four_bit ? four_bit_grey_steps : byte_grey_steps;
    classes.mark_centre = four_bit || !state_.false_colour;
    const CameraPicture picture = render_eye(width, height, view, state_.pupil_threshold,
                                             state_.cr_threshold, classes, noise_);
    CameraImage image;
    image.type = static_cast<std::uint8_t>(type);
    image.width = static_cast<std::uint16_t>(width);
    image.lines = static_cast<std::uint16_t>(height);
    std::uint16_t length_field = 0;
    if (four_bit) {
        // Two pixels to a byte, rounded up: a width of 5 takes 3 bytes, and the low half of the
        // last one stays 0.
        image.line_length = static_cast<std::uint16_t>((width + 1) / 2);
        length_field = image.line_length;
    } else if (type == image_type_long_lines) {
        // The field holds a quarter of the line, rounded up: a width of 250 gives 63 and a decoded
        // line of 252 bytes.
        length_field = static_cast<std::uint16_t>((width + 3) / 4);
        image.line_length = static_cast<std::uint16_t>(4 * length_field);
    } else {
        image.line_length = static_cast<std::uint16_t>(width);
        length_field = image.line_length;
    }
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> stream;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * w;
        std::vector<std::uint8_t> line(image.line_length, 0);
        if (four_bit) {
            for (std::size_t x = 0; x < w; ++x) {
                // The left pixel of a pair goes into the high half: 13 then 2 becomes 0xD2. The
                // line must start as zeros for the OR to work.
                line[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? row[x] << 4 : row[x]);
            }
        } else {
            // A type 2 line is padded out to its four-fold length with its last pixel.
            for (std::size_t x = 0; x < line.size(); ++x) {
                line[x] = row[std::min(x, w - 1)];
            }
        }
        const std::size_t before = stream.size();
        append_line(stream, line, type == image_type_raw);
        // append_line puts a marker ahead of the line's bytes, 1 for coded and 0 for raw, and
        // before is its place in the stream.
        if (stream[before] != 0) {
            ++image.coded_lines;
        }
        // Moved away only after append_line has copied the bytes into the stream.
        image.line_bytes.push_back(std::move(line));
    }
    ImageHeader header;
    header.type = image.type;
    header.line_length = length_field;
    header.width = image.width;
    header.lines = image.lines;
    const CameraPalette palette = palette_for(type, state_.false_colour, state_);
    header.palette = build_palette_block(palette);
    image.palette = header.palette;
    show_on_screen(picture, palette_colours(palette));
    sending_->packets = build_image_packets(header, stream);
    image.packets = static_cast<std::uint16_t>(sending_->packets.size());
    tracker_.log("camera picture type " + std::to_string(type) + ", " + std::to_string(width) +
                 " x " + std::to_string(height) + ", " + std::to_string(image.packets) +
                 " packets");
    state_.last_image = std::move(image);
}

}  // namespace ocutrax_sim
