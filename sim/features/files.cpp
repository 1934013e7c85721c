/*
 * Opens and closes the tracker's data files on command and copies closed ones to the display
 * computer block by block. A transfer lives in transfer_: start_transfer fills it and hands over
 * the name block, block_request serves file blocks from it, and abort_file_transfer or
 * stop_activity empties it. Name and file blocks both pass through copies_to_send, which may lose
 * or double them. Messages reach the open file through tracker_event, while next_due_us and
 * run_due get waiting lines flushed to disk.
 */
#include "features/files.h"

#include <algorithm>
#include <array>

#include "operator_view.h"
#include "tracker.h"
#include "tracker_rules.h"

namespace ocutrax_sim {

namespace {

// The tracker's own codes in a block's negative length.
constexpr std::int16_t transfer_not_active = -1;
constexpr std::int16_t offset_past_the_end = -2;

// Like the other readers, returns an empty string on success and otherwise the text of what was
// expected, leaving c.text untouched on failure.
std::string read_file_name(Scanner& in, Command& c) {
    std::string_view rest = in.rest();
    // Both ends must carry the same quote mark, and the size check keeps a lone quote from passing
    // as its own closing one. A name without quotes may hold neither blanks nor quote marks, so
    // 'my data.txt' passes and the same words bare do not.
    if (rest.size() >= 2 && (rest.front() == '\'' || rest.front() == '"') &&
        rest.back() == rest.front()) {
        rest = rest.substr(1, rest.size() - 2);
    } else if (rest.find_first_of(" \t'\"") != std::string_view::npos) {
        return "'file name'";
    }
    const auto name = data_file_name(rest);
    if (!name) {
        return "'file name' (1 to 120 printable characters)";
    }
    c.text = *name;
    return {};
}

// An empty text is how the command asks for the last data file: start_transfer puts the name in
// when it finds none. Quotes are not taken off here, unlike in read_file_name.
std::string read_optional_name(Scanner& in, Command& c) {
    const std::string_view rest = in.rest();
    if (rest.empty()) {
        c.text.clear();
        return {};
    }
    const auto name = data_file_name(rest);
    if (!name) {
        return "an optional file name";
    }
    c.text = *name;
    return {};
}

}  // namespace

std::unique_ptr<Feature> make_files(Tracker& tracker) {
    return std::make_unique<Files>(tracker);
}

Files::Files(Tracker& tracker) : tracker_(tracker) {
    const Options& o = tracker.options;
    set_fault(o.file_fault, o.file_fault_percent, o.file_fault_seed);
}

// Seeding anew starts the draws over, so the same seed, share and order of packets give the same
// losses. A share above 100 counts as 100.
void Files::set_fault(FileFault fault, unsigned percent, std::uint32_t seed) {
    fault_ = fault;
    fault_percent_ = std::min(percent, 100u);
    fault_random_.seed(seed);
}

int Files::copies_to_send(const std::vector<std::uint8_t>& packet) {
    // With no fault or a zero share nothing is drawn, so the generator stays where its seed left
    // it. With a share of 25, a draw of 1024 leaves 24 and hits, while 1025 leaves 25 and the
    // packet goes out once. A share of 100 hits every packet, as the remainders end at 99.
    if (fault_ == FileFault::none || fault_percent_ == 0 ||
        fault_random_() % 100 >= fault_percent_) {
        return 1;
    }
    const bool lost = fault_ == FileFault::drop;
    tracker_.log("file fault: " + describe_packet(packet) + (lost ? " -- lost" : " -- sent twice"));
    return lost ? 0 : 2;
}

void Files::show(OperatorView& view) const {
    view.state["data_file"] = {{"open", tracker_.files.is_open()},
                               {"name", tracker_.files.last_name()},
                               {"messages", tracker_.files.kept_message_count()}};
}

void Files::routes(Routes& routes) {
    // Copied into the handlers below, which run after this local is gone.
    const CommandResult recording{command_wrong_mode, "stop recording first"};
    routes.command({"open_data_file", "'NAME'",
                    "open the data file (only the last path component is kept)", read_file_name},
                   [this, recording](const Command& c) {
                       if (is_recording_mode(tracker_.mode.current())) {
                           return recording;
                       }
                       std::string error;
                       if (!tracker_.files.open(
                               c.text, tracker_.options.name + " " + tracker_.options.version_text,
                               tracker_.clock.time_ms(), &error)) {
                           tracker_.log("data file " + c.text + " not opened: " + error);
                           return CommandResult{command_wrong_mode, error};
                       }
                       tracker_.log("data file " + c.text + " opened in " + tracker_.files.where());
                       return CommandResult{command_ok, "data file " + c.text + " opened"};
                   });
    routes.command(
        {"close_data_file", "", "close it", form::none}, [this, recording](const Command&) {
            if (is_recording_mode(tracker_.mode.current())) {
                return recording;
            }
            DataFiles& files = tracker_.files;
            if (!files.is_open()) {
                return CommandResult{command_ok, "no data file was open"};
            }
            files.close(tracker_.clock.time_ms());
            // The name outlives the close, which is also what lets start_transfer fall back on it.
            const std::string closed = "data file " + files.last_name() + " closed";
            if (!files.write_error().empty()) {
                // Part of it never reached the disk: the display computer must know.
                return CommandResult{command_wrong_mode, closed + ", but " + files.write_error()};
            }
            return CommandResult{command_ok, closed};
        });
    routes.command({"start_file_transfer", "[NAME]",
                    "copy a closed data file (the last one when no name is given) to the display "
                    "computer (mode 4): a name block, then 512-byte blocks as the display "
                    "computer asks for them",
                    read_optional_name},
                   [this](const Command& c) { return start_transfer(c.text); });
    routes.command({"abort_file_transfer", "", "end a file transfer (idle)", form::none},
                   [this](const Command&) {
                       // The mode goes to idle only when a transfer was running; otherwise the
                       // command succeeds and leaves a recording or calibration alone.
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
    routes.variable("data_file", [this] {
        return tracker_.files.is_open() ? tracker_.files.last_name() : std::string();
    });
}

std::string_view Files::manual() const {
    return R"(DATA FILES
  open_data_file 'NAME' makes NAME in the data directory (--data-dir, ocutrax-sim-data under the
  directory it was started in by default; made when the first file opens), replacing a file of
  that name. Only the name's last path component is kept (after the last '/', '\' or ':'; "."
  and ".." are refused), so no name reaches outside the directory. What the tracker records
  goes into the file as it is recorded (a line waits half a second at most before it is on
  disk), so a file can be read while it grows and a long recording needs no memory.
  close_data_file closes it, and so does the program's end (quit, SIGINT, SIGTERM). A file
  that cannot be made is refused, one that could not be written is reported when it closes,
  both with code 3 and the reason.
  start_file_transfer copies a closed file to the display computer (see FILE TRANSFER): a data
  file it wrote, or any other file in the data directory, by its name.

  A file holds one line per record, fields separated by tabs: "** OCUTRAX DATA FILE",
  "** TRACKER name version", "** OPENED time", "MSG time text" for each message received while
  it is open, "START time a,b,c,d" and "END time" around each recording, "** CLOSED time" (times
  in ms of the tracker's clock). Within a recording: "RATE rate eyes" (0, 1 or 0,1), and when
  the flags ask for them "SMP time x0 y0 pupil0 x1 y1 pupil1" (pixels with one decimal, "."
  when missing), "SFIX eye time", "EFIX eye start end duration x y pupil", "SSACC eye time",
  "ESACC eye start end duration x0 y0 x1 y1 amplitude peak-velocity", "SBLINK eye time",
  "EBLINK eye start end duration", "FUPD eye start end x y pupil",
  "BUTTON time button 1|0 states", "INPUT time value" (durations end - start in ms, positions
  in pixels, amplitudes in degrees, peak velocities in deg/s). Samples take about 50 bytes
  each: an hour at 2000 Hz is about 360 MB.
)";
}

std::string_view Files::wire_manual() const {
    return R"(FILE TRANSFER
  start_file_transfer [NAME] (the last data file without a name) sends a name block (type 7,
  length 999) with the file's size at 20 and its path C:\DATA\NAME at 28, then each block the
  display computer asks for (request subtype 60, the offset as its argument): up to 512 bytes
  of the file as it was when the transfer started. A block request outside a transfer is
  answered with length -1, one past the end of the file with -2. The file fault
  (--file-fault, the console's file-fault) loses or sends twice a share of the name blocks
  and file blocks, chosen by a generator of its seed.
)";
}

void Files::header(HeaderState& h) const {
    if (tracker_.files.is_open()) {
        h.word14 |= state_data_file_open;
    }
}

std::optional<std::uint64_t> Files::next_due_us() const {
    const auto due = tracker_.files.flush_due_ms();
    // The files count in milliseconds and the caller in microseconds: 1500 ms becomes 1500000. An
    // empty due time stays empty.
    return due ? std::optional<std::uint64_t>(*due * 1000) : std::nullopt;
}

void Files::run_due() {
    tracker_.files.flush_if_due(tracker_.clock.now_ms());
}

// Drops the transfer but leaves the mode alone; whoever stops an activity enters the next mode, as
// start_transfer does.
bool Files::stop_activity() {
    const bool running = transfer_.has_value();
    transfer_.reset();
    return running;
}

void Files::tracker_event(const TrackerEvent& event) {
    if (event.kind == TrackerEvent::Kind::message) {
        tracker_.files.message(event.time_ms, event.text);
    }
}

// The refusals come first and change nothing, so a refused command leaves the running activity as
// it was.
CommandResult Files::start_transfer(const std::string& asked) {
    if (is_recording_mode(tracker_.mode.current())) {
        return {command_wrong_mode, "stop recording first"};
    }
    DataFiles& files = tracker_.files;
    const std::string name = asked.empty() ? files.last_name() : asked;
    if (name.empty()) {
        return {command_wrong_mode, "no data file to transfer"};
    }
    // Only the file now being written is refused; another one can be copied while it stays open.
    if (files.is_open() && name == files.last_name()) {
        return {command_wrong_mode, "close the data file first"};
    }
    std::string error;
    auto file = files.read(name, &error);
    if (!file) {
        return {command_wrong_mode, "no data file named " + name};
    }
    // The name block carries the size in 32 bits: 4294967295 bytes still fit, one more would wrap
    // to 0 in the cast below.
    if (file->size() > 0xFFFFFFFFu) {
        return {command_wrong_mode, name + " is larger than a transfer can carry (4 GB)"};
    }
    // Stopping has to come before transfer_ is filled, since this class's own stop_activity
    // empties it.
    tracker_.stop_activity();
    transfer_ = Transfer{name, std::move(*file)};
    tracker_.mode.enter(Mode::file_transfer);
    // The name block, right after the reply, opens the transfer with the file's size and its
    // path on the tracker.
    CommandResult result;
    const std::vector<std::uint8_t> name_block =
        build_name_block(static_cast<std::uint32_t>(transfer_->file.size()), "C:\\DATA\\" + name);
    // The copies travel with the result so that they follow the reply. When the fault loses the
    // block, the transfer is open all the same and block requests are served.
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
    // Refusals are blocks too: they echo the offset with a negative length and no data, and the
    // fault can lose or double them like the others.
    const std::uint32_t offset = request.argument;
    std::vector<std::uint8_t> block;
    if (!transfer_) {
        block = build_file_block(offset, transfer_not_active, {});
    } else if (offset > transfer_->file.size()) {
        // In a file of 1000 bytes, offset 512 yields the last 488 and 1001 is past the end; 1000
        // itself still goes to the read below, which has nothing left to give.
        block = build_file_block(offset, offset_past_the_end, {});
    } else {
        std::array<std::uint8_t, max_file_block> data{};
        const std::size_t count = transfer_->file.read(offset, data);
        // Only the bytes read are passed on, so the zeros filling the rest of the array do not go
        // out as file content.
        block = build_file_block(offset, static_cast<std::int16_t>(count),
                                 std::span<const std::uint8_t>(data.data(), count));
    }
    for (int copies = copies_to_send(block); copies > 0; --copies) {
        tracker_.outbox.send(from, block, Numbering::own, Timing::as_reply);
    }
}

}  // namespace ocutrax_sim
