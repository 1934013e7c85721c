#include "features/files.h"

#include <algorithm>

#include "tracker.h"
#include "tracker_rules.h"

namespace ocutrax_sim {

namespace {

// The tracker's own codes in a block's negative length.
constexpr std::int16_t transfer_not_active = -1;
constexpr std::int16_t offset_past_the_end = -2;

std::string read_file_name(Scanner& in, Command& c) {
    std::string_view rest = in.rest();
    if (rest.size() >= 2 && (rest.front() == '\'' || rest.front() == '"') &&
        rest.back() == rest.front()) {
        rest = rest.substr(1, rest.size() - 2);
    } else if (rest.find_first_of(" \t'\"") != std::string_view::npos) {
        return "'file name'";
    }
    c.text = last_component(rest);
    if (c.text.empty() || c.text.size() > 120 || !plain_text(c.text) || c.text == "." ||
        c.text == "..") {
        return "'file name' (1 to 120 printable characters)";
    }
    return {};
}

std::string read_optional_name(Scanner& in, Command& c) {
    c.text = last_component(in.rest());
    return plain_text(c.text) ? "" : "an optional file name";
}

}  // namespace

std::unique_ptr<Feature> make_files(Tracker& tracker) {
    return std::make_unique<Files>(tracker);
}

Files::Files(Tracker& tracker) : tracker_(tracker) {
    const Options& o = tracker.options;
    set_fault(o.file_fault, o.file_fault_percent, o.file_fault_seed);
}

void Files::set_fault(FileFault fault, unsigned percent, std::uint32_t seed) {
    fault_ = fault;
    fault_percent_ = std::min(percent, 100u);
    fault_random_.seed(seed);
}

int Files::copies_to_send(const std::vector<std::uint8_t>& packet) {
    if (fault_ == FileFault::none || fault_percent_ == 0 ||
        fault_random_() % 100 >= fault_percent_) {
        return 1;
    }
    const bool lost = fault_ == FileFault::drop;
    tracker_.log("file fault: " + describe_packet(packet) + (lost ? " -- lost" : " -- sent twice"));
    return lost ? 0 : 2;
}

void Files::routes(Routes& routes) {
    const CommandResult recording{command_wrong_mode, "stop recording first"};
    routes.command({"open_data_file", "'NAME'",
                    "open the data file (only the last path component is kept)", read_file_name},
                   [this, recording](const Command& c) {
                       if (is_recording_mode(tracker_.mode.current())) {
                           return recording;
                       }
                       data_file_ = DataFileState{true, c.text, {}};
                       tracker_.files.open(
                           c.text, tracker_.options.name + " " + tracker_.options.version_text,
                           tracker_.clock.time_ms());
                       return CommandResult{command_ok, "data file " + c.text + " opened"};
                   });
    routes.command({"close_data_file", "", "close it", form::none},
                   [this, recording](const Command&) {
                       if (is_recording_mode(tracker_.mode.current())) {
                           return recording;
                       }
                       if (!data_file_.open) {
                           return CommandResult{command_ok, "no data file was open"};
                       }
                       data_file_.open = false;
                       tracker_.files.close(tracker_.clock.time_ms());
                       return CommandResult{command_ok, "data file " + data_file_.name + " closed"};
                   });
    routes.command({"start_file_transfer", "[NAME]",
                    "copy a closed data file (the last one when no name is given) to the display "
                    "computer (mode 4): a name block, then 512-byte blocks as the display "
                    "computer asks for them",
                    read_optional_name},
                   [this](const Command& c) { return start_transfer(c.text); });
    routes.command({"abort_file_transfer", "", "end a file transfer (idle)", form::none},
                   [this](const Command&) {
                       if (transfer_) {
                           transfer_.reset();
                           tracker_.mode.enter(Mode::idle);
                       }
                       return CommandResult{};
                   });
    routes.request(request_subtype::file_block,
                   [this](const RequestIn& request, const sockaddr_in& from) {
                       block_request(request, from);
                   });
    routes.variable("data_file", [this] { return data_file_.open ? data_file_.name : ""; });
}

std::string_view Files::manual() const {
    return R"(DATA FILES
  The tracker keeps its data files in memory. A file holds one line per record, fields
  separated by tabs: "** OCUTRAX DATA FILE", "** TRACKER name version", "** OPENED time",
  "MSG time text" for each message received while it is open, "START time a,b,c,d" and
  "END time" around each recording, "** CLOSED time" (times in ms of the tracker's clock).
  Within a recording: "RATE rate eyes" (0, 1 or 0,1), and when the flags ask for them
  "SMP time x0 y0 pupil0 x1 y1 pupil1" (pixels with one decimal, "." when missing),
  "SFIX eye time", "EFIX eye start end duration x y pupil", "SSACC eye time",
  "ESACC eye start end duration x0 y0 x1 y1 amplitude peak-velocity", "SBLINK eye time",
  "EBLINK eye start end duration", "FUPD eye start end x y pupil",
  "BUTTON time button 1|0 states", "INPUT time value" (durations end - start in ms, positions
  in pixels, amplitudes in degrees, peak velocities in deg/s). A file grows with what it
  records, about 50 bytes a sample.
  The transfer's name block gives the path C:\DATA\NAME. A block request outside a transfer
  is answered with length -1, one past the end of the file with -2. The file fault
  (--file-fault, the console's file-fault) loses or sends twice a share of the name blocks
  and file blocks, chosen by a generator of its seed.
)";
}

void Files::header(HeaderState& h) const {
    if (data_file_.open) {
        h.word14 |= state_data_file_open;
    }
}

bool Files::stop_activity() {
    const bool running = transfer_.has_value();
    transfer_.reset();
    return running;
}

void Files::tracker_event(const TrackerEvent& event) {
    if (event.kind == TrackerEvent::Kind::message && data_file_.open) {
        data_file_.messages.push_back({event.time_ms, event.text});
        tracker_.files.message(event.time_ms, event.text);
    }
}

CommandResult Files::start_transfer(const std::string& asked) {
    if (is_recording_mode(tracker_.mode.current())) {
        return {command_wrong_mode, "stop recording first"};
    }
    DataFiles& files = tracker_.files;
    const std::string name = asked.empty() ? files.last_name() : asked;
    if (name.empty()) {
        return {command_wrong_mode, "no data file to transfer"};
    }
    if (files.is_open() && name == data_file_.name) {
        return {command_wrong_mode, "close the data file first"};
    }
    auto bytes = files.contents(name);
    if (!bytes) {
        return {command_wrong_mode, "no data file named " + name};
    }
    tracker_.stop_activity();
    transfer_ = Transfer{name, std::move(*bytes)};
    tracker_.mode.enter(Mode::file_transfer);
    // The name block, right after the reply, opens the transfer with the file's size and its
    // path on the tracker.
    CommandResult result;
    const std::vector<std::uint8_t> name_block =
        build_name_block(static_cast<std::uint32_t>(transfer_->bytes.size()), "C:\\DATA\\" + name);
    for (int copies = copies_to_send(name_block); copies > 0; --copies) {
        result.then_send.push_back(name_block);
    }
    return result;
}

void Files::block_request(const RequestIn& request, const sockaddr_in& from) {
    if (!tracker_.outbox.followers.is_peer(from)) {
        tracker_.log("ignored: block request from a display computer that is not connected");
        return;
    }
    const std::uint32_t offset = request.argument;
    std::vector<std::uint8_t> block;
    if (!transfer_) {
        block = build_file_block(offset, transfer_not_active, {});
    } else if (offset > transfer_->bytes.size()) {
        block = build_file_block(offset, offset_past_the_end, {});
    } else {
        const std::size_t count =
            std::min<std::size_t>(max_file_block, transfer_->bytes.size() - offset);
        block = build_file_block(
            offset, static_cast<std::int16_t>(count),
            std::span<const std::uint8_t>(transfer_->bytes.data() + offset, count));
    }
    for (int copies = copies_to_send(block); copies > 0; --copies) {
        tracker_.outbox.send(from, block, Numbering::own, Timing::as_reply);
    }
}

}  // namespace ocutrax_sim
