#include "file_transfer_ui/receive_file.h"

#include <array>
#include <cstring>
#include <thread>

#include "display/graphics_environment.h"
#include "experiment/alert.h"
#include "file_transfer_ui/progress.h"
#include "file_transfer_ui/save_dialog_state.h"
#include "input/break_state.h"
#include "input/key_codes.h"
#include "input/key_reading.h"
#include "input/pumps.h"
#include "link/connection.h"
#include "ocutrax/ocutrax.h"
#include "platform/posix/replacing_file.h"
#include "timing/clock.h"
#include "tracker/file_transfer.h"
#include "tracker/modes.h"
#include "tracker/setup_control.h"

namespace ocutrax::file_transfer_ui {

namespace {

constexpr char cannot_transfer[] = "Cannot transfer";
constexpr char error_writing[] = "Error writing file";
constexpr char transfer_cancelled[] = "File transfer cancelled";
constexpr char transfer_aborted[] = "Error: transfer aborted";

constexpr uint32_t settle_ms = 500;  // the dialog's first pumping, before the first block
constexpr uint32_t no_file_delay_ms = 100;
constexpr int retries_per_block = 6;  // seven attempts in a row at one offset
constexpr int pumps_per_block = 3;
constexpr uint16_t escape_key = 27;

// The error box with the message's two parts, as the transfer's messages are shown ("%s %s"),
// cut to the box's room.
void alert(const char* first, const std::string& second) {
    std::string text = std::string(first) + " " + second;
    if (text.size() >= experiment::alert_buffer_size) {
        text.resize(experiment::alert_buffer_size - 1);
    }
    experiment::show_error(text);
}

std::string text_of(const char* text) {
    return text != nullptr ? std::string(text) : std::string{};
}

bool fits(const std::string& text, size_t room) {
    return text.size() < room;
}

std::string file_part_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a path names a file whose name and file part fit the rooms given.
bool fits_local_name(const std::string& path, size_t room) {
    return fits(path, room) && fits(file_part_of(path), save_title_size);
}

void pump_for(platform::WindowId dialog, uint32_t milliseconds) {
    const uint32_t start = timing::milliseconds();
    while (timing::milliseconds() - start < milliseconds) {
        input::pump_messages(dialog);
        std::this_thread::yield();
    }
}

bool connected() {
    return link::is_connected() != 0;
}

// What opening the local file gave.
enum class Opened { file, none, refused, failed };

// Chooses the local file (asking the operator when `ask`) and creates it; the chosen name
// replaces `name`.
Opened open_local_file(std::string& name, bool ask, platform::ReplacingFile& file) {
    if (input::break_flag() != 0 || !connected()) {
        return Opened::none;
    }
    if (!name.empty()) {
        prepare_save_dialog(name);
    }
    if (ask) {
        const std::optional<std::string> chosen =
            ask_save_file_name(display::bring_window_forward(display::experiment_window()), name);
        if (!chosen) {
            return Opened::none;
        }
        name = *chosen;
        if (!fits_local_name(name, save_name_size)) {
            return Opened::refused;
        }
    } else if (name.find('/') == std::string::npos) {
        // A name without a directory is written in the current one, where the next dialog
        // will open too.
        const std::string here = platform::current_directory();
        prepare_save_dialog(here == "/" ? here : here + "/");
    }
    return file.open(name) ? Opened::file : Opened::failed;
}

// Ends the copy after the transfer started: the transfer ended, the error box, the dialog
// closed and the new file removed.
int32_t give_up(int32_t result, const char* message, const std::string& detail,
                platform::ReplacingFile& file) {
    tracker::end_file_transfer();
    alert(message, detail);
    close_progress();
    file.discard();
    return result;
}

}  // namespace

bool names_a_file(const std::string& base_name) {
    return !base_name.empty() && base_name != "." && base_name != "..";
}

std::optional<std::string> local_name_for(const std::string& local_text, bool is_directory,
                                          const std::string& base_name) {
    std::string name = with_slashes(local_text);
    if (is_directory) {
        if (!names_a_file(base_name)) {
            return std::nullopt;
        }
        if (!name.empty() && name.back() != '/') {
            name += '/';
        }
        name += base_name;
    }
    if (!fits_local_name(name, local_name_size)) {
        return std::nullopt;
    }
    return name;
}

int32_t receive_data_file(const char* tracker_name, const char* local_text, bool is_directory) {
    if (!connected() || input::break_flag() != 0 || input::break_requested()) {
        return receive_not_possible;
    }
    const std::string tracker = text_of(tracker_name);
    const std::string local = text_of(local_text);
    // Names that cannot be used are refused before the tracker is asked for anything.
    if (tracker.size() > tracker::max_transfer_name) {
        alert(cannot_transfer, tracker);
        return OCUTRAX_TEXT_TOO_LONG;
    }
    if (!local.empty() && !is_directory && !local_name_for(local, false, {})) {
        alert(cannot_transfer, local);
        return receive_name_refused;
    }

    tracker::go_offline();
    const tracker::TransferStart start = tracker::start_transfer_and_wait(tracker_name, false);
    if (start.result < 0) {
        tracker::end_file_transfer();
        alert(cannot_transfer, tracker);
        return start.result;
    }
    const int32_t size = start.result;

    // The local name: the caller's (with the tracker's name in the caller's directory), or the
    // tracker's name proposed to the operator. A tracker's name too long for its room is never
    // cut into another name, and one that cannot name a file is never used as one.
    const std::string base = start.name;
    const bool ask = local.empty();
    std::string name;
    if (!fits(base, tracker_base_name_size)) {
        tracker::end_file_transfer();
        alert(cannot_transfer, base);
        return receive_name_refused;
    }
    if (ask) {
        name = names_a_file(base) ? base : std::string{};
    } else if (const std::optional<std::string> given = local_name_for(local, is_directory, base)) {
        name = *given;
    } else {
        tracker::end_file_transfer();
        alert(cannot_transfer, is_directory ? with_slashes(local) + "/" + base : local);
        return receive_name_refused;
    }

    platform::ReplacingFile file;
    switch (open_local_file(name, ask, file)) {
        case Opened::file:
            break;
        case Opened::none:
            tracker::end_file_transfer();
            timing::delay(no_file_delay_ms);
            return 0;
        case Opened::refused:
            tracker::end_file_transfer();
            alert(cannot_transfer, name);
            return receive_name_refused;
        case Opened::failed:
            // Reported, where a plain 0 would read as an empty file copied.
            tracker::end_file_transfer();
            alert(error_writing, name + ": " + file.error());
            return receive_write_failed;
    }

    show_progress(tracker, save_dialog_state().file_title, size);
    pump_for(progress_dialog(), settle_ms);
    if ((tracker::current_mode() & tracker::mode_bit::idle) == 0) {
        // The tracker did not stay offline: offline again, and the transfer started anew.
        tracker::go_offline();
        tracker::start_transfer_and_wait(tracker_name, false);
    }
    while (input::get_key() != input::no_key) {
    }

    std::array<uint8_t, tracker::file_block_buffer_size> block{};
    uint32_t received = 0;
    int attempts = 0;
    uint16_t key = input::no_key;
    int32_t r = 0;
    // A file whose size the name block gave is whole once that many bytes arrived: a file of a
    // multiple of 512 bytes (or an empty one) ends with its last full block, without asking for
    // one more that would come back empty, which cannot be told from no answer at all.
    const auto whole = [&] { return start.announced && received == static_cast<uint32_t>(size); };
    if (whole()) {
        close_progress();
        if (!file.commit()) {
            return give_up(receive_write_failed, error_writing, name + ": " + file.error(), file);
        }
        return 0;
    }
    for (;;) {
        key = input::get_key();
        if (key == escape_key || key == input::terminate_key || progress_cancelled()) {
            r = tracker::transfer_refused;
            break;
        }
        r = tracker::fetch_file_block(received, block);
        if (r < 0) {
            if (r == tracker::transfer_refused || attempts >= retries_per_block) {
                break;
            }
            ++attempts;
            continue;
        }
        if (!file.write(std::span<const uint8_t>(block.data(), static_cast<size_t>(r)))) {
            return give_up(receive_write_failed, error_writing, "", file);
        }
        received += static_cast<uint32_t>(r);
        update_progress(received);
        for (int i = 0; i < pumps_per_block; ++i) {
            input::pump_messages(progress_dialog());
        }
        attempts = 0;
        if (r < tracker::max_file_block || whole()) {
            close_progress();
            if (!file.commit()) {
                return give_up(receive_write_failed, error_writing, name + ": " + file.error(),
                               file);
            }
            return static_cast<int32_t>(received);
        }
    }
    if (key == input::terminate_key || progress_cancelled()) {
        return give_up(receive_cancelled, transfer_cancelled, "", file);
    }
    return give_up(r, transfer_aborted, "", file);
}

}  // namespace ocutrax::file_transfer_ui
