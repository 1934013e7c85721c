// The simulated tracker's engine: its sockets, its thread and all of its state. Simulator (the
// public interface) forwards to it. One mutex guards everything; the thread takes it for each
// datagram and each timer, the public calls for each action or observation. Its parts live in
// engine.cpp (thread, receiving, sending), engine_modes.cpp, engine_commands.cpp,
// engine_recording.cpp (samples, events, data packets, playback) and engine_api.cpp.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "backdrop.h"
#include "command_language.h"
#include "data_file.h"
#include "data_items.h"
#include "eye_model.h"
#include "packets.h"
#include "targets.h"
#include "tracker_sim.h"
#include "udp_socket.h"

namespace ocutrax_sim {

// Checks options before anything is bound; empty when they are valid, else what is wrong.
std::string check_options(const Options& options);
// Whether the settings name a rate, eyes and a button the tracker has.
bool valid_recording_settings(const RecordingSettings& settings);

class Engine {
  public:
    explicit Engine(Options options);
    ~Engine();

    bool start(std::string* error);
    void stop();
    bool running() const { return running_.load(); }

    // Faults and settings.
    void set_silent(bool on);
    void set_busy(bool on);
    void set_protocol_version(std::uint8_t version);
    void set_first_generation(bool on);
    void set_settle_ms(std::uint32_t ms);
    void set_auto_accept_ms(std::uint32_t ms);
    void set_reply_delay_ms(std::uint32_t ms);
    void drop_next_packets(unsigned n);
    void set_loss_percent(unsigned percent);
    void set_next_calibration_result(std::uint16_t code);
    void set_status_words(std::uint16_t word14, std::uint16_t word16, std::uint8_t byte19);
    bool set_recording_settings(const RecordingSettings& settings);
    RecordingSettings recording_settings() const;
    void set_data_fault(DataFault fault, unsigned percent, std::uint32_t seed);
    void set_input(std::uint16_t value);

    // Operator actions.
    bool end_connection();
    void operator_key(std::uint16_t code);
    bool operator_abort();
    void button(std::uint8_t number, bool pressed);

    // Observation.
    bool connected() const;
    std::optional<std::string> peer() const;
    Mode mode() const;
    bool mode_changing() const;
    bool wait_for_mode(Mode mode, std::chrono::milliseconds timeout) const;
    std::vector<Received> received() const;
    bool wait_for_packet(std::uint8_t type, int subtype, std::chrono::milliseconds timeout) const;
    std::vector<Message> messages() const;
    std::vector<CommandRecord> commands() const;
    DataFileState data_file() const;
    bool target_visible() const;
    std::uint32_t clock_ms() const;
    std::uint16_t button_states() const;
    void clear_received();
    std::vector<SentSample> sent_samples() const;
    std::vector<SentEvent> sent_events() const;
    std::vector<SentDataPacket> sent_data_packets() const;
    SentCounts sent_counts() const;
    bool wait_for_samples(std::size_t count, std::chrono::milliseconds timeout) const;
    void clear_sent();
    void store_file(const std::string& name, std::vector<std::uint8_t> bytes);
    std::optional<std::vector<std::uint8_t>> file(const std::string& name) const;
    std::optional<BackdropImage> backdrop() const;
    BackdropStatus backdrop_status() const;
    bool save_backdrop(const std::string& path, std::string* error) const;
    void set_backdrop_loss_percent(unsigned percent);

  private:
    enum class TargetKind { calibration, validation, drift_correction };
    struct TargetRun {
        TargetKind kind = TargetKind::calibration;
        std::vector<Point> points;
        std::size_t index = 0;
        bool visible = false;
        std::optional<std::uint64_t> accept_at;
        Mode return_mode = Mode::setup_menu;
    };
    // The items of a recording in the order they happened: samples whole (every group), events
    // as their items' content.
    struct ItemLog {
        struct Entry {
            bool event = false;
            std::uint16_t event_class = 0;  // of an event
            std::uint32_t index = 0;        // into samples, or into events and event_offsets
        };
        std::vector<Entry> entries;
        std::vector<SentSample> samples;
        std::vector<std::uint64_t> sample_numbers;  // the sample's index in its recording
        std::vector<std::uint8_t> event_bytes;
        std::vector<std::uint32_t> event_offsets;  // where each event's content begins
        std::vector<SentEvent> events;

        void add_sample(const SentSample& sample, std::uint64_t number);
        void add_event(std::uint16_t event_class, const std::vector<std::uint8_t>& content,
                       const SentEvent& sent);
        void clear();  // keeps the storage for the next items
        std::size_t event_length(std::uint32_t i) const;
    };
    struct Recording {
        std::uint64_t start_ms = 0;
        std::uint64_t end_ms = 0;
        std::vector<long> flags;
        bool file_samples = false, file_events = false, link_samples = false, link_events = false;
        StreamFormat format;
        std::uint64_t start_us = 0;
        std::uint64_t period_us = 1000;
        std::uint64_t next_sample = 0;  // index of the next sample to make
        std::unique_ptr<EyeModel> eyes;
        ItemLog log;  // kept for the playback
        bool log_full = false;
        bool blocks_started = false;
        std::uint32_t button_period_ms = 0;
        std::uint8_t scheduled_button = 1;
        std::uint64_t next_button_ms = 0;
        bool button_down = false;
    };
    struct Playback {
        std::size_t next = 0;  // the next entry of the recording's log
        bool blocks_started = false;
        unsigned bursts_due = 0;
    };
    struct Outgoing {
        std::vector<std::uint8_t> bytes;
        sockaddr_in to{};
        UdpSocket* via = nullptr;
        bool header = false;        // stamp the common header when it leaves
        bool own_sequence = false;  // and the tracker's own packet count at offset 4
        std::uint64_t due_ms = 0;
    };
    struct Result {
        std::uint16_t code = command_ok;
        std::string text;
    };
    struct Transfer {
        std::string name;
        std::vector<std::uint8_t> bytes;  // the file as it was when the transfer started
    };

    // The thread.
    void run();
    std::int64_t poll_timeout_us();
    void drain(UdpSocket& socket, bool remote);
    void run_timers();
    void wake();

    // Everything below runs with mutex_ held.
    std::uint64_t now_ms() const;
    void log(const std::string& line);
    void handle_datagram(UdpSocket& socket, bool remote, std::span<const std::uint8_t> bytes,
                         std::size_t length, const sockaddr_in& from);
    void handle_control(const ControlIn& control, const sockaddr_in& from);
    void handle_request(const RequestIn& request, const sockaddr_in& from);
    void handle_message(const MessageIn& message);
    void handle_key(const KeyIn& key, const sockaddr_in& from);
    void handle_block_request(const RequestIn& request, const sockaddr_in& from);
    Result start_transfer(const std::string& name);
    // Backdrops (engine_backdrop.cpp).
    Result start_backdrop(const Command& command);
    void handle_bitmap(std::span<const std::uint8_t> bytes, const sockaddr_in& from);
    void send_bitmap_acks(const std::vector<std::int16_t>& acks);
    void run_backdrop_timer();
    Result execute(const Command& command);
    Result set_recording_option(const Command& command);
    std::string read_variable(const std::string& name, bool* known);

    void accept_connection(std::uint8_t subtype, const sockaddr_in& from);
    void disconnect_peer(const sockaddr_in& from);
    void drop_peer();  // the display computer is gone: idle, no target, no recording
    bool is_peer(const sockaddr_in& from) const;
    bool is_listener(const sockaddr_in& from) const;

    void menu_key(std::uint16_t code);
    void enter_mode(Mode mode);
    void mode_ready();
    void leave_activity(bool by_key);
    void begin_targets(TargetKind kind, std::vector<Point> points, Mode return_mode);
    void show_target();
    void accept_target();
    void previous_target();
    void finish_targets();
    void abort_targets(bool by_key);
    void start_recording(const std::vector<long>& flags);
    void stop_recording();
    // The operator's abort: user menu 1 when locked, else idle; false when not recording.
    bool abort_recording();
    void stop_playback();
    bool busy_for(const sockaddr_in& from) const;

    // Recording data (engine_recording.cpp).
    std::uint64_t now_us() const;
    void make_due_samples();  // every sample due by now, with the events around them
    void record_eye_event(const EyeEvent& event);
    // An event item of the recording: over the link when its class goes, and kept for playback.
    void record_item(std::uint16_t event_class, const std::vector<std::uint8_t>& content,
                     const SentEvent& sent);
    void change_button(std::uint8_t number, bool pressed, std::uint32_t time_ms);
    void send_live(bool final);
    void play_burst();
    void finish_playback();
    // Packs log entries [from, to) into data packets; returns the entry where it stopped, having
    // sent at most max_packets packets (0: no limit).
    std::size_t pack_entries(const Recording& recording, const ItemLog& log, std::size_t from,
                             bool samples, bool events, bool playback, unsigned max_packets,
                             unsigned* packets_sent);
    void add_item(const StreamFormat& format, const std::vector<std::uint8_t>& content, bool event,
                  bool playback, unsigned* packets_sent, std::size_t reserve = 0);
    void flush_packet(bool playback, unsigned* packets_sent);
    void send_data_packet(const std::vector<std::uint8_t>& bytes, bool playback,
                          std::uint16_t samples, std::uint16_t events);
    void send_data_to_followers(const std::vector<std::uint8_t>& packet);
    void release_held_packet();
    std::int64_t next_data_due_us() const;  // -1: none

    HeaderState header() const;
    void send_control(const sockaddr_in& to, const ControlOut& control, UdpSocket* via);
    // A packet with the common header, to one display computer; replies to requests keep the
    // request's number, others get the tracker's own count. Delayed ones wait for the reply
    // delay.
    void send_packet(const sockaddr_in& to, std::vector<std::uint8_t> bytes, bool own_sequence,
                     bool delayed);
    // A packet for whoever follows the tracker: the connected display computer and the
    // broadcast listeners.
    void send_to_followers(const std::vector<std::uint8_t>& bytes);
    void send_status();
    void transmit(Outgoing& packet);

    Options options_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_requested_{false};
    int wake_fd_ = -1;
    UdpSocket main_;
    UdpSocket wildcard_;
    UdpSocket remote_;
    UdpSocket remote_wildcard_;
    sockaddr_in own_address_{};
    std::chrono::steady_clock::time_point epoch_;

    // Faults and settings.
    std::uint32_t reply_delay_ms_ = 0;
    unsigned drop_count_ = 0;
    std::minstd_rand loss_random_{589};
    std::optional<std::uint16_t> next_calibration_result_;
    std::optional<HeaderState> status_override_;

    // Connection.
    std::optional<sockaddr_in> peer_;
    std::vector<sockaddr_in> listeners_;
    std::uint32_t own_sequence_ = 0;

    // Modes.
    Mode mode_ = Mode::idle;
    bool changing_ = false;
    std::uint64_t settle_deadline_ = 0;
    std::optional<TargetRun> targets_;
    DisplayRect display_;
    int calibration_points_ = 9;
    std::optional<Point> drift_target_;
    bool heuristic_filter_ = false;
    bool lock_record_exit_ = false;
    bool calibrated_ = false;
    bool validated_ = false;
    bool drift_ok_ = false;
    bool drift_applied_ = false;
    std::optional<Recording> recording_;
    std::optional<Recording> last_recording_;
    std::optional<Playback> playback_;
    std::uint16_t buttons_ = 0;
    std::uint16_t input_ = 0;
    RecordingSettings settings_;

    // The data stream.
    DataFault data_fault_ = DataFault::none;
    unsigned data_fault_percent_ = 0;
    std::minstd_rand data_fault_random_{1};
    std::optional<std::vector<std::uint8_t>> held_packet_;  // reordered: goes after the next one
    std::uint32_t next_data_number_ = 1;
    std::uint64_t data_packets_built_ = 0;
    std::uint64_t eye_events_made_ = 0;
    ItemLog live_;  // items made and not yet sent over the link
    DataPacketBuilder builder_;
    bool packet_open_ = false;
    std::optional<std::uint32_t> packet_sample_time_;  // last sample of the open packet
    // The open packet's newest sample, re-encoded with its whole time when the packet closes.
    struct Newest {
        const StreamFormat* format = nullptr;
        SentSample whole;
        std::uint64_t number = 0;
        bool delta = false;
    };
    std::optional<Newest> newest_;
    std::vector<std::uint8_t> scratch_;  // an item being made
    std::vector<std::uint8_t> item_;     // an item being packed
    std::vector<EyeEvent> eye_events_;
    std::vector<SentSample> sent_samples_;
    std::vector<SentEvent> sent_events_;
    std::vector<SentDataPacket> sent_packets_;
    SentCounts sent_counts_;

    // Observation.
    std::vector<Received> received_;
    std::vector<Message> messages_;
    std::vector<CommandRecord> commands_;
    DataFileState data_file_;
    DataFiles files_;
    std::optional<Transfer> transfer_;
    BackdropReceiver backdrop_;
    // Packets a command makes that must follow its reply (the name block of a transfer).
    std::vector<std::vector<std::uint8_t>> after_reply_;
    std::vector<Outgoing> pending_;
};

}  // namespace ocutrax_sim
