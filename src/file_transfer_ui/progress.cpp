#include "file_transfer_ui/progress.h"

#include <atomic>
#include <cstdio>

#include "display/graphics_environment.h"
#include "input/pumps.h"
#include "platform/constants.h"
#include "platform/dialogs.h"
#include "platform/windows.h"
#include "timing/clock.h"

namespace ocutrax::file_transfer_ui {

namespace {

constexpr char dialog_title[] = "File Transfer";
constexpr size_t progress_text_size = 152;  // 151 characters and the NUL
constexpr int pumps_per_update = 3;
// Drawing the dialog costs far more than a block does, so the bar is not drawn again at every
// block: it is once it has moved by a tenth of its range, or by a 250th (about a pixel of it)
// when 20 ms have passed since it was last drawn, and at its end. A person sees it move
// smoothly all the same.
constexpr int64_t bar_big_steps = 10;
constexpr int64_t bar_steps = 250;
constexpr uint32_t bar_redraw_ms = 20;

// Used on the thread that runs the transfer, which also owns the dialog.
struct Progress {
    platform::WindowId dialog = platform::no_window;
    bool cancelled = false;
    int shift = 0;
    int32_t size = 0;
    int32_t range = 0;
    int32_t shown = 0;  // the bar's position as last drawn
    uint32_t shown_ms = 0;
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
    platform::ProgressDialogSpec params;
    params.owner = display::bring_window_forward(display::experiment_window());
    params.title = dialog_title;
    params.text = progress_text(tracker_name, file_title, size);
    params.range = size >> p.shift;
    p.range = params.range;
    p.shown = 0;
    p.shown_ms = timing::milliseconds();
    params.notify = progress_procedure;
    p.dialog = platform::create_progress_dialog(params);
    if (p.dialog != platform::no_window) {
        platform::set_progress_position(p.dialog, 0);
    }
    tell_hook(0);
}

void update_progress(uint32_t received) {
    Progress& p = progress();
    const int32_t position = static_cast<int32_t>(received >> p.shift);
    const int64_t moved = int64_t{position} - p.shown;
    const uint32_t now = timing::milliseconds();
    const bool redraw = position != p.shown &&
                        (moved * bar_big_steps >= p.range || position >= p.range ||
                         (moved * bar_steps >= p.range && now - p.shown_ms >= bar_redraw_ms));
    if (p.dialog != platform::no_window) {
        if (redraw) {
            p.shown = position;
            p.shown_ms = now;
            platform::set_progress_position(p.dialog, position);
        }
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
