// The simulated Ocutrax tracker, usable in-process.
//
// A Simulator is the tracker computer: it listens for the display computer's packets on its own
// address (127.0.0.2, port 589 by default) and on the wildcard address for broadcasts, answers
// connection, poll, time, command and read requests, runs its modes (setup menu, camera image,
// calibration, validation, drift correction, recording, user menu) and keeps every message it
// receives with its own time. While it records, simulated eyes give samples and eye-movement
// events at 250 to 2000 Hz, which it streams in data packets, writes to its data file and can
// play back; what it sent stays observable for tests (sent_samples and the rest). It answers from
// the socket bound to its own address, so that the display computer, which drops datagrams from its
// own addresses, sees it as another host.
//
// Everything runs on one thread of the simulator's own; every public call is thread-safe and
// takes effect at once. The simulator opens real sockets: run it only inside a private network
// namespace (tests/net/isolated), never on the machine's own network.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "eye_model.h"

namespace ocutrax_sim {

// The tracker's mode numbers, carried in byte 2 of every packet header.
enum class Mode : std::uint8_t {
    idle = 1,
    camera_image = 2,
    setup_menu = 3,
    file_transfer = 4,
    user_menu_1 = 5,
    user_menu_2 = 6,
    user_menu_3 = 7,
    // 8 is a setup mode that this simulator never enters.
    playback = 9,
    recording_file_only = 10,  // recording to the data file, nothing over the link
    calibration = 11,
    validation = 12,
    drift_correction = 13,
    recording = 14,  // recording with samples or events over the link
};

// The mode in words, as the operator knows it: "idle", "setup menu", "recording", ...
std::string_view mode_name(Mode mode);

// Result codes of the command language, carried (positive) in value A of reply subtype 22.
enum CommandCode : std::uint16_t {
    command_ok = 0,
    command_unknown = 1,        // no such command
    command_malformed = 2,      // the command is known but its arguments are not
    command_wrong_mode = 3,     // not possible in the tracker's current mode
    command_not_connected = 4,  // the sender is not the connected display computer
    command_unavailable = 5,    // a feature this simulator does not provide
};

// Calibration and drift-correction result codes (value A of reply subtype 103).
enum CalibrationCode : std::uint16_t {
    calibration_ok = 0,
    calibration_aborted = 27,  // Escape at the keyboard (the code the display side uses too)
    calibration_poor = 2,      // graded POOR (or asked for by set_next_calibration_result)
};

// Sample groups a recording sends over the link: the bits of a sample item's flags word.
namespace sample_group {
inline constexpr std::uint16_t raw = 0x1000;         // pupil position in camera units, per eye
inline constexpr std::uint16_t ref = 0x0800;         // angle from the display centre, 0.1 deg
inline constexpr std::uint16_t gaze = 0x0400;        // display pixels x position prescaler
inline constexpr std::uint16_t resolution = 0x0200;  // pixels per degree x position prescaler
inline constexpr std::uint16_t pupil = 0x0100;       // pupil area, 0 while the eye is closed
inline constexpr std::uint16_t status = 0x0080;      // sample status bits (see --help)
inline constexpr std::uint16_t input = 0x0040;       // the input port
inline constexpr std::uint16_t buttons = 0x0020;     // the button state word
inline constexpr std::uint16_t extra = 0x0010;       // now and then: an extra-data group
inline constexpr std::uint16_t skip = 0x000C;        // now and then: skip lists (bits 3 and 2)
inline constexpr std::uint16_t all = 0x1FFC;
inline constexpr std::uint16_t standard = 0x1FE0;  // all but extra data and skip lists
}  // namespace sample_group

// Event classes a recording sends over the link.
namespace event_class {
inline constexpr std::uint16_t fixation = 0x0001;         // start and end of fixations (7, 8)
inline constexpr std::uint16_t fixation_update = 0x0002;  // fixation updates (9)
inline constexpr std::uint16_t saccade = 0x0004;          // start and end of saccades (5, 6)
inline constexpr std::uint16_t blink = 0x0008;            // start and end of blinks (3, 4)
inline constexpr std::uint16_t message = 0x0010;          // messages received (24)
inline constexpr std::uint16_t button = 0x0020;           // response buttons (25)
inline constexpr std::uint16_t input = 0x0040;            // input port changes (28)
inline constexpr std::uint16_t all = 0x007F;
}  // namespace event_class

// How the tracker records: what its simulated eyes do and what goes over the link. A change
// takes effect with the next recording.
struct RecordingSettings {
    unsigned sample_rate = 1000;  // 250, 500, 1000 or 2000 samples per second
    bool binocular = true;        // both eyes, else only active_eye
    int active_eye = 0;           // 0 or 1
    std::uint16_t sample_groups = sample_group::standard;
    std::uint16_t event_classes = event_class::all;
    std::uint32_t button_period_ms = 0;          // non-zero: a scheduled press every period
    std::uint8_t scheduled_button = 1;           // the button the schedule presses (1 to 15)
    std::uint32_t eye_seed = 1;                  // the simulated eyes repeat for one seed and rate
    EyeProfile eye_profile = EyeProfile::scene;  // the task the simulated subject is doing
};

// A shift of the measured gaze, in degrees of the subject's view: x to the right, y down.
struct GazeOffset {
    double x = 0;
    double y = 0;
};
// The largest offset on either axis that the simulated eyes take.
inline constexpr double max_gaze_offset_deg = 10.0;

// A fault on data packets only: a share of them is lost, sent twice, or held back and sent
// after the next one.
enum class DataFault : std::uint8_t { none, drop, duplicate, reorder };

// A fault on camera image packets only: a share of them is lost on the way (the tracker waits
// for an acknowledgement that never comes and gives the picture up), or sent after the packet
// that follows it.
enum class CameraFault : std::uint8_t { none, drop, reorder };
// A fault on file-transfer packets only (the name block and the file blocks): a share of them
// is lost, or sent twice.
enum class FileFault : std::uint8_t { none, drop, duplicate };
// How the tracker answers, receives and keeps backdrops.
struct BackdropSettings {
    // The operator's view of the subject display: a backdrop is scaled by the same factor.
    int screen_width = 640;
    int screen_height = 480;
    int colour_levels = 5;      // 2 or 5
    int grey_levels = 32;       // 4 or 32
    unsigned window = 16;       // packets granted ahead
    unsigned loss_percent = 0;  // share of bitmap packets lost on their way in (a fault)
    std::uint32_t loss_seed = 1;
    std::string png_path;  // non-empty: each backdrop received is saved there as a PNG
};

// A backdrop as the operator's screen shows it, read back from the code it came in.
struct BackdropImage {
    int width = 0;
    int height = 0;  // the rows sent: the backdrop's height less the rows left out
    int levels = 0;  // 2, 4, 5 or 32 per channel
    int x = 0;       // where it was placed on the display
    int y = 0;
    std::vector<std::uint8_t> rgb;  // red, green, blue per pixel, top row first
    const std::uint8_t* pixel(int column, int row) const {
        return rgb.data() + 3 * (static_cast<std::size_t>(row) * width + column);
    }
};

// Where the backdrop transfer stands.
struct BackdropStatus {
    bool active = false;  // a transfer is under way
    std::string outcome;  // how the last one ended ("" while none has)
    unsigned lost = 0;    // bitmap packets the loss fault took
    unsigned resend_requests = 0;
};

struct Options {
    std::string address = "127.0.0.2";  // where it listens and answers from
    std::uint16_t port = 589;
    bool listen_broadcast = true;     // also a wildcard socket on the port, for broadcasts
    std::uint16_t remote_port = 0;    // non-zero: also answer remote polls (18) there with 146
    std::string name = "OcutraxSim";  // tracker name in control packets, at most 39 characters
    // Version text of the connection acceptance: begins with "OCUTRAX", at most 39 characters.
    std::string version_text = "OCUTRAX 4.2.0 (simulated)";
    std::uint8_t protocol_version = 3;
    bool first_generation = false;  // byte 126 of the acceptance is a space
    bool silent = false;            // receive and log, answer nothing
    bool busy = false;              // refuse connections of subtype 1 (130)
    std::uint32_t settle_ms = 30;   // how long the mode-change flag stays raised
    // What the tracker's clock reads when the simulator starts: an hour, as if the tracker had
    // been on for a while. A real tracker's clock is never 0 when it records, and a time of 0
    // in an event item reads as "no time" on the display computer. The 32-bit clock wraps
    // after 49.7 days of tracker time.
    std::uint32_t clock_start_ms = 3'600'000;
    // How many parts per million the tracker's clock runs fast (positive) or slow against this
    // computer's steady clock, -1000 to 1000; 0, the default, runs it at the host's rate.
    double clock_drift_ppm = 0.0;
    // Non-zero: a target is accepted once the simulated gaze has held still on it this long.
    std::uint32_t auto_accept_ms = 0;
    // The simulated eyes' offset when the tracker starts (see Simulator::set_gaze_offset).
    GazeOffset gaze_offset;
    unsigned loss_percent = 0;  // chance that a packet it sends is lost
    RecordingSettings recording;
    DataFault data_fault = DataFault::none;
    unsigned data_fault_percent = 0;  // share of data packets the fault takes
    std::uint32_t data_fault_seed = 1;
    CameraFault camera_fault = CameraFault::none;
    unsigned camera_fault_percent = 0;  // share of camera image packets the fault takes
    std::uint32_t camera_fault_seed = 1;
    FileFault file_fault = FileFault::none;
    unsigned file_fault_percent = 0;  // share of file-transfer packets the fault takes
    std::uint32_t file_fault_seed = 1;
    BackdropSettings backdrop;
    std::ostream* log = nullptr;  // readable log of every packet received and sent
    bool log_data = false;        // the log also shows the samples and events of data packets
    // Where the data files go (made when the first one opens; a recording's playback copy goes
    // there too, as a file with no name). Empty: a directory of the simulator's own under the
    // system's temporary directory, removed when the Simulator is destroyed.
    std::string data_dir;
};

// The tracker's clock at one instant of this computer's steady clock (the clock a display
// computer's library reads on the same host), and its rate against that clock: the truth that a
// display computer's estimate of the tracker's clock is measured against.
struct ClockTruth {
    std::chrono::steady_clock::time_point at;
    double tracker_us = 0;  // what the tracker's clock read then, in microseconds
    double rate_ppm = 0;    // how much faster it runs, in parts per million

    // What it reads at another instant (while neither its rate nor its setting changes).
    double tracker_us_at(std::chrono::steady_clock::time_point t) const {
        return tracker_us +
               std::chrono::duration<double, std::micro>(t - at).count() * (1.0 + rate_ppm * 1e-6);
    }
};

// One datagram the simulator received, as it arrived.
struct Received {
    std::vector<std::uint8_t> bytes;
    std::string sender_ip;
    std::uint16_t sender_port = 0;
    std::uint16_t local_port = 0;  // the simulator's port it arrived on
    std::uint32_t time_ms = 0;     // the tracker's clock when it arrived
};

// One message (packet type 5) kept for the data file, with the tracker's time of arrival.
struct Message {
    std::uint32_t time_ms = 0;
    std::string text;
};

// One command the simulator executed, with what it answered.
struct CommandRecord {
    std::uint32_t time_ms = 0;
    std::string text;
    std::uint16_t code = 0;
    std::string reply;
};

// The state of the data file the tracker keeps (messages and recordings go into it): the open
// one, or the last one.
struct DataFileState {
    bool open = false;
    std::string name;               // last path component of the name the display computer gave
    std::vector<Message> messages;  // messages received while it was open (the newest)
};

// One sample as the tracker sent it (over the link or in a playback), in the item's own units.
// Values of a group that was not sent, or of an eye not recorded, are 0x8000 (-32768), as the
// display computer's sample record has them.
struct SentSample {
    std::uint32_t time = 0;
    std::uint16_t flags = 0;  // the flags word sent: bit 0 set, bit 13 when the time went whole
    std::int16_t raw_x[2] = {-32768, -32768};
    std::int16_t raw_y[2] = {-32768, -32768};
    std::int16_t ref_x[2] = {-32768, -32768};
    std::int16_t ref_y[2] = {-32768, -32768};
    std::int16_t gaze_x[2] = {-32768, -32768};
    std::int16_t gaze_y[2] = {-32768, -32768};
    std::int16_t resolution_x = -32768;
    std::int16_t resolution_y = -32768;
    std::uint16_t pupil[2] = {0, 0};
    std::uint16_t status = 0x8000;
    std::uint16_t input = 0x8000;
    std::uint16_t buttons = 0;
    std::uint16_t extra_type = 0;
    std::int16_t extra[8] = {};
    std::uint32_t packet = 0;  // number of the data packet that carried it
    bool playback = false;
};

// One event item as the tracker sent it. Fields of an eye event that its item did not carry are
// 0x8000, as the display computer's event record has them; gaze values are whole pixels when
// gaze_in_pixels (tags '(' 'H' 'h'), else pixels x position prescaler (tags '*' 'J' 'j').
struct SentEvent {
    std::uint8_t type = 0;  // 3 to 9 eye events, 24 message, 25 button, 28 input
    int eye = -1;           // 0 or 1 for eye events
    std::uint32_t time = 0;
    std::uint32_t start_time = 0;
    std::uint32_t end_time = 0;
    bool gaze_in_pixels = false;
    std::int16_t start_gaze_x = -32768, start_gaze_y = -32768;
    std::int16_t end_gaze_x = -32768, end_gaze_y = -32768;
    std::int16_t avg_gaze_x = -32768, avg_gaze_y = -32768;
    std::uint16_t start_pupil = 0x8000, end_pupil = 0x8000, avg_pupil = 0x8000;
    std::int16_t avg_velocity = -32768, peak_velocity = -32768;
    std::uint16_t value = 0;  // buttons: the button state word; input: the port
    std::uint8_t button = 0;  // buttons: the button that changed
    std::string text;         // messages
    std::uint32_t packet = 0;
    bool playback = false;
};

// One data packet the tracker built, and what the data fault did with it.
struct SentDataPacket {
    std::uint32_t number = 0;
    std::uint32_t time_ms = 0;
    std::uint16_t length = 0;   // bytes of the datagram
    std::uint16_t samples = 0;  // sample items in it
    std::uint16_t events = 0;   // event and block items in it
    bool playback = false;
    DataFault fault = DataFault::none;  // none: sent once, in order
};

// How much went over the link in data packets since the last clear_sent: data packets built
// (those the data fault took included), samples, and events as sent_events has them (block
// items not counted).
struct SentCounts {
    std::uint64_t packets = 0;
    std::uint64_t samples = 0;
    std::uint64_t events = 0;
};

// What the simulator keeps for observation is bounded, so that a tracker left recording for an
// hour runs in the memory it started with: each list keeps its newest entries, and the counts
// (sent_counts, the "messages" read request) count everything.
inline constexpr std::size_t kept_sent_samples = 20'000;  // 10 s at 2000 Hz
inline constexpr std::size_t kept_sent_events = 10'000;
inline constexpr std::size_t kept_sent_packets = 20'000;
inline constexpr std::size_t kept_received = 10'000;  // received()
inline constexpr std::size_t kept_messages = 10'000;  // messages(), data_file().messages
inline constexpr std::size_t kept_commands = 10'000;  // commands()
// One camera image as the tracker sent it: what its first packet describes, its palette block
// (as it travels) and each line as the display computer decodes it (line_length bytes: two
// pixels to a byte for type 1, the high half first).
struct CameraImage {
    std::uint8_t type = 0;
    std::uint16_t width = 0;
    std::uint16_t lines = 0;
    std::uint16_t line_length = 0;  // decoded bytes of a line (four times the field for type 2)
    std::array<std::uint8_t, 48> palette{};
    std::vector<std::vector<std::uint8_t>> line_bytes;
    std::uint16_t packets = 0;
    std::uint32_t coded_lines = 0;  // lines sent run-length coded; the others went raw
};

// The eye camera: the operator's settings and what it sent since the simulator started.
struct CameraState {
    std::uint8_t pupil_threshold = 55;
    std::uint8_t cr_threshold = 235;
    std::uint8_t camera_index = 1;  // 1 the left eye, 3 the right eye
    bool false_colour = false;      // the colour set of gradients in place of the grey ramp
    std::uint64_t images_started = 0;
    std::uint64_t images_completed = 0;  // every packet acknowledged
    std::uint64_t images_given_up = 0;   // replaced by a new request, ended, or never acknowledged
    std::uint64_t packets_sent = 0;
    std::uint64_t packets_dropped = 0;    // by the camera fault
    std::uint64_t packets_reordered = 0;  // sent after the packet that follows them
    std::optional<CameraImage> last_image;
};

class Engine;
struct OperatorView;
class ViewMailbox;

class Simulator {
  public:
    explicit Simulator(Options options = {});
    ~Simulator();  // stops
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds its sockets and starts its thread. False, with the reason in *error when given, if
    // a socket cannot be bound or the options are invalid.
    bool start(std::string* error = nullptr);
    // Stops its thread and closes its sockets: a recording, playback or transfer ends (the
    // tracker is idle when started again) and the data file is closed.
    void stop();
    bool running() const;
    // The operator asked the program to end (the console's quit); the program stops once it
    // sees this. The simulator itself runs on.
    void request_quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_.load(); }

    // ---- Faults and settings; each takes effect at once --------------------------------------
    void set_silent(bool silent);
    void set_busy(bool busy);
    void set_protocol_version(std::uint8_t version);
    void set_first_generation(bool first_generation);
    void set_settle_ms(std::uint32_t ms);
    // Non-zero: each target is accepted once the simulated gaze has held still on it this long;
    // 0: targets wait for an accept (which is taken once the gaze is still on the target).
    void set_auto_accept_ms(std::uint32_t ms);
    // Answers to requests (commands, reads, time, file blocks) leave this much later; packets
    // the tracker sends of its own accord leave at once.
    void set_reply_delay_ms(std::uint32_t ms);
    // The next n packets the simulator would send are lost.
    void drop_next_packets(unsigned n);
    // From now on each packet it sends is lost with this chance (0 to 100 %). The losses follow
    // a fixed seed, so a run repeats.
    void set_loss_percent(unsigned percent);
    // The result code of the next calibration, validation or drift correction that completes.
    void set_next_calibration_result(std::uint16_t code);
    // Header fields the display computer copies into its data status record: the status words
    // at 14 and 16 and byte 19 are sent as given from now on; by default they are the tracker
    // state bits (word 14, see --help), 0 and 0.
    void set_status_words(std::uint16_t word14, std::uint16_t word16, std::uint8_t byte19);

    // How the next recording samples and what it sends over the link (the commands
    // sample_rate, binocular_enabled, active_eye, link_sample_data, link_event_filter,
    // button_schedule, eye_seed and eye_profile do the same). False for a rate other than 250,
    // 500, 1000 or 2000, an eye other than 0 or 1, a scheduled button outside 1 to 15 or an eye
    // profile it lacks; nothing changes then.
    bool set_recording_settings(const RecordingSettings& settings);
    RecordingSettings recording_settings() const;
    // The data packet fault: percent (0 to 100) of data packets are dropped, duplicated or
    // reordered, chosen by a generator of the given seed, so a run repeats.
    void set_data_fault(DataFault fault, unsigned percent, std::uint32_t seed = 1);
    // The camera packet fault: percent (0 to 100) of camera image packets are dropped or
    // reordered, chosen by a generator of the given seed, so a run repeats.
    void set_camera_fault(CameraFault fault, unsigned percent, std::uint32_t seed = 1);
    // The file packet fault: percent (0 to 100) of the name blocks and file blocks are lost or
    // sent twice, chosen by a generator of the given seed, so a run repeats.
    void set_file_fault(FileFault fault, unsigned percent, std::uint32_t seed = 1);
    // The tracker's input port; a change during a recording is an input event.
    void set_input(std::uint16_t value);
    // The task profile of the simulated eyes from the next recording on (as eye_profile does,
    // but also while recording).
    void set_eye_profile(EyeProfile profile);
    // The simulated eyes' offset, as if the headset had slipped since the calibration: from now
    // on what the tracker measures (samples, events, target fixations) lies this far from where
    // the eyes look. A drift correction measures it, apply_last_drift_correction takes it off
    // the samples that follow, and a successful calibration takes it into its new mapping
    // (offset and corrections become 0). False, with nothing changed, for more than
    // max_gaze_offset_deg on an axis (as the command gaze_offset does).
    bool set_gaze_offset(GazeOffset offset);
    GazeOffset gaze_offset() const;
    // What the drift corrections applied since the last calibration take off the measured gaze
    // of the eye (0 or 1).
    GazeOffset drift_correction(int eye) const;
    // The tracker's clock runs fast (positive) or slow by this many parts per million from now
    // on (--clock-drift-ppm, the console's clock-drift); false beyond -1000 to 1000.
    bool set_clock_drift_ppm(double ppm);
    // Sets the tracker's clock forward (positive) or back by us at once (the console's
    // clock-jump). False, and nothing changes, while it records or plays back, for more than a
    // day, or when it would read below 0.
    bool jump_clock_us(std::int64_t us);

    // ---- Scripted operator actions -----------------------------------------------------------
    // Sends control 144 to the connected display computer; false when none is connected.
    bool end_connection();
    // A key typed at the tracker's own keyboard: it drives the tracker's menus like a forwarded
    // key and is also sent to the connected display computer as a key packet. True when the
    // tracker acted on it (false: it does nothing in the current mode).
    bool operator_key(std::uint16_t code);
    // The operator interrupts a recording: user menu 1 while record exit is locked, else idle.
    // False when the tracker is not recording.
    bool operator_abort();
    // A response button wired to the tracker (1 to 15), sent to the display computer.
    void press_button(std::uint8_t button);
    void release_button(std::uint8_t button);
    // The operator accepts the calibration, validation or drift-correction target shown, as
    // accept_target_fixation would. False when no target is shown.
    bool accept_target();
    // The operator chooses selection n (1 to 9) of the user menu shown (modes 5 to 7), as the
    // key n at the tracker does: the selection goes to the display computer (reply 150), and
    // selection 1 also opens the setup menu. False when no user menu is shown or n is outside
    // 1 to 9. An operator's abort of a locked recording shows user menu 1, whose selections
    // 2, 3 and 4 the display computer's record-abort menu reads.
    bool choose_menu_item(int n);

    // ---- Observation -------------------------------------------------------------------------
    bool connected() const;                   // a display computer is connected
    std::optional<std::string> peer() const;  // "ip:port" of the connected display computer
    Mode mode() const;
    bool mode_changing() const;  // the mode-change flag is raised
    // Waits until the mode is the given one and its change has completed.
    bool wait_for_mode(Mode mode, std::chrono::milliseconds timeout) const;
    std::vector<Received> received() const;  // what was received (the newest), in order
    // Waits for a received packet of the type (and subtype, -1 any) that arrived after the
    // call began or is already among those received; true if one arrived in time.
    bool wait_for_packet(std::uint8_t type, int subtype, std::chrono::milliseconds timeout) const;
    std::vector<Message> messages() const;        // the messages received, in order
    std::vector<CommandRecord> commands() const;  // the commands executed, in order
    DataFileState data_file() const;
    bool target_visible() const;
    std::uint32_t clock_ms() const;  // the tracker's own clock (ms, from clock_start_ms at start)
    ClockTruth clock_truth() const;  // the tracker's clock now, to the nanosecond, and its rate
    std::uint16_t button_states() const;  // bit n-1 set while button n is held
    CameraState camera_state() const;
    void clear_received();
    // What the operator's screen shows now (operator_view.h), with the entries of its log
    // numbered above log_after (the newest 200 of them at most).
    OperatorView operator_view(std::uint64_t log_after = 0) const;
    // While a mailbox is given, the tracker's own thread puts such a view in it every 20 ms and
    // after each call that acts on the tracker, with the log entries new since the last
    // (operator_view.h); nullptr stops. This is how the operator page follows the tracker
    // without ever taking its lock.
    void publish_operator_views(ViewMailbox* mailbox);

    // ---- What went over the link in data packets (live recordings and playbacks) ------------
    // The lists keep the newest items (kept_sent_samples and the others above); sent_counts
    // counts them all.
    std::vector<SentSample> sent_samples() const;
    std::vector<SentEvent> sent_events() const;  // eye events, messages, buttons, input
    std::vector<SentDataPacket> sent_data_packets() const;
    SentCounts sent_counts() const;
    // Waits until at least count samples have been sent (since the last clear_sent).
    bool wait_for_samples(std::size_t count, std::chrono::milliseconds timeout) const;
    void clear_sent();

    // ---- Data files ----------------------------------------------------------------------------
    // The tracker writes its data files into its data directory (Options::data_dir) as it
    // records; a display computer copies them with the file transfer. A test can store a file
    // of its own making (it becomes the last data file); false if the name is no file name
    // (see open_data_file) or the file cannot be written. Names keep their last path component.
    bool store_file(const std::string& name, const std::vector<std::uint8_t>& bytes);
    // A file as it is on disk now (an open one as far as it has been written out).
    std::optional<std::vector<std::uint8_t>> file(const std::string& name) const;
    // Where the data files go: the directory's full path.
    std::string data_dir() const;
    // The last n lines of the open data file (else of the last one), as written so far.
    std::vector<std::string> data_file_tail(std::size_t n);

    // ---- Backdrops -----------------------------------------------------------------------------
    // The last backdrop that arrived whole, read back as the operator's screen shows it.
    std::optional<BackdropImage> backdrop() const;
    BackdropStatus backdrop_status() const;
    // Writes the last backdrop as a PNG: false, with the reason in *error, when there is none
    // or the file cannot be written.
    bool save_backdrop(const std::string& path, std::string* error = nullptr) const;
    // From now on each bitmap packet is lost on its way in with this chance (0 to 100 %), so
    // that the tracker asks for it again. The losses follow a fixed seed, so a run repeats.
    void set_backdrop_loss_percent(unsigned percent);

  private:
    std::unique_ptr<Engine> engine_;
    std::atomic<bool> quit_requested_{false};
};

// Key codes the tracker's menus act on (as the display computer forwards them).
namespace keys {
inline constexpr std::uint16_t backspace = 8;
inline constexpr std::uint16_t enter = 13;
inline constexpr std::uint16_t escape = 27;
inline constexpr std::uint16_t space = 32;
// The cursor keys as the display computer forwards them.
inline constexpr std::uint16_t up = 0x4800;
inline constexpr std::uint16_t down = 0x5000;
inline constexpr std::uint16_t left = 0x4B00;
inline constexpr std::uint16_t right = 0x4D00;
// The key code of a key packet that asks for, or reports, a flush of the key queue.
inline constexpr std::uint16_t flush = 0xFFF0;
}  // namespace keys

}  // namespace ocutrax_sim
