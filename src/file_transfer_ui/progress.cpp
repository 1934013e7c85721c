#include "file_transfer_ui/progress.h"

#include <atomic>
#include <cstdio>

#include "display/graphics_environment.h"
#include "input/pumps.h"
#include "platform/constants.h"
#include "platform/dialogs.h"
#include "platform/windows.h"

namespace ocutrax::file_transfer_ui {

namespace {

constexpr char dialog_title[] = "File Transfer";
constexpr size_t progress_text_size = 152;  // 151 characters and the NUL
constexpr int pumps_per_update = 3;

// Used on the thread that runs the transfer, which also owns the dialog.
struct Progress {
    platform::WindowId dialog = platform::no_window;
    bool cancelled = false;
    int shift = 0;
    int32_t size = 0;
};

Progress& progress() {
    static Progress p;
    return p;
}

// Set by the program from any thread, read by the transfer's thread.
std::atomic<ocutrax_transfer_progress> hook{nullptr};

// The dialog's answers: Cancel, Escape in the dialog, or closing it from its frame. Every
// message is reported as not handled.
intptr_t progress_procedure(platform::WindowId window, uint32_t message, uintptr_t wparam,
                            intptr_t /*lparam*/) {
    namespace msg = platform::msg;
    const bool cancel =
        message == msg::command && (wparam & 0xFFFF) == platform::dialog_item::cancel;
    if (cancel || message == msg::close) {
        progress().dialog = platform::no_window;
        platform::destroy_window(window);
        progress().cancelled = true;
    }
    return 0;
}

void tell_hook(uint32_t received) {
    if (const ocutrax_transfer_progress h = hook.load()) {
        h(received, progress().size);
    }
}

}  // namespace

int progress_shift_for(int32_t size) {
    int shift = 0;
    while (shift < 31 && (size >> shift) > progress_bar_limit) {
        ++shift;
    }
    return shift;
}

std::string progress_text(const std::string& tracker_name, const std::string& file_title,
                          int32_t size) {
    char text[progress_text_size];
    std::snprintf(text, sizeof text, "Transferring %s to %s (%ld bytes)", tracker_name.c_str(),
                  file_title.c_str(), static_cast<long>(size));
    return text;
}

void show_progress(const std::string& tracker_name, const std::string& file_title, int32_t size) {
    Progress& p = progress();
    p.shift = progress_shift_for(size);
    p.size = size;
    p.cancelled = false;
    p.dialog = platform::no_window;
    platform::ProgressDialogSpec spec;
    spec.owner = display::bring_window_forward(display::experiment_window());
    spec.title = dialog_title;
    spec.text = progress_text(tracker_name, file_title, size);
    spec.range = size >> p.shift;
    spec.notify = progress_procedure;
    p.dialog = platform::create_progress_dialog(spec);
    if (p.dialog != platform::no_window) {
        platform::set_progress_position(p.dialog, 0);
    }
    tell_hook(0);
}

void update_progress(uint32_t received) {
    Progress& p = progress();
    if (p.dialog != platform::no_window) {
        platform::set_progress_position(p.dialog, static_cast<int32_t>(received >> p.shift));
        for (int i = 0; i < pumps_per_update && p.dialog != platform::no_window; ++i) {
            input::pump_messages(p.dialog);
        }
    }
    tell_hook(received);
}

void close_progress() {
    Progress& p = progress();
    p.cancelled = true;
    if (p.dialog != platform::no_window) {
        platform::destroy_window(p.dialog);
    }
    p.dialog = platform::no_window;
}

platform::WindowId progress_dialog() {
    return progress().dialog;
}

bool progress_cancelled() {
    return progress().cancelled;
}

void set_progress_hook(ocutrax_transfer_progress h) {
    hook.store(h);
}

}  // namespace ocutrax::file_transfer_ui
