// Dialogs: the progress dialog (modeless: a text, a bar and Cancel), the edit dialog and the
// save-as dialog (modal). Each is a dialog window of the window system with a picture of its
// own, centred on the screen and owned by the given window: the core lays it out, draws it with
// the platform's renderer and fonts, and turns the mouse and keyboard messages that reach it
// into its answers; the display backend shows the picture in a window of its own and brings the
// input in. A backend that shows no dialogs makes each call fail at once (no dialog, or
// DialogEnd::failed). The headless backend answers from a script that tests set, and records
// what was shown (platform/headless/headless.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace ocutrax::platform {

// The numbers of the dialogs' items, as their layouts have them.
namespace dialog_item {
constexpr int ok = 1;
constexpr int cancel = 2;
constexpr int progress_bar = 1000;
constexpr int progress_text = 1001;
constexpr int edit = 1002;
constexpr int prompt = 1003;
}  // namespace dialog_item

enum class DialogEnd {
    ok,
    cancel,
    closed,  // closed from the window's frame
    failed,  // no dialog could be shown
};

// ---- The progress dialog ---------------------------------------------------------------------
struct ProgressDialogSpec {
    WindowId owner = no_window;
    std::string title;
    std::string text;
    int32_t range = 100;  // the bar runs from 0 to range
    // Told of the user's answer on the dialog's own thread, while the thread's messages are
    // pumped: msg::command with dialog_item::cancel in the first parameter when Cancel is
    // pressed (or Escape typed), msg::close when the dialog is closed from its frame. The
    // procedure decides what happens (destroy_window removes the dialog); with none, the dialog
    // destroys itself.
    WindowProc notify = nullptr;
};
// Shown at once; no window when the backend shows no dialogs or the owner is not a window.
WindowId create_progress_dialog(const ProgressDialogSpec& params);
bool set_progress_text(WindowId dialog, const std::string& text);
// A range below 1 is taken as 1; the position is held within 0..range.
bool set_progress_range(WindowId dialog, int32_t range);
bool set_progress_position(WindowId dialog, int32_t position);

// ---- The edit dialog -------------------------------------------------------------------------
struct EditDialogSpec {
    WindowId owner = no_window;
    std::string title;
    std::string prompt;
    std::string text;         // shown in the box, all of it selected, so typing replaces it
    size_t limit = 0;         // the most characters the box takes (0: no limit)
    bool upper_case = false;  // letters become capitals as they are typed
};
struct EditDialogResult {
    DialogEnd end = DialogEnd::failed;
    std::string text;  // the box's text when the dialog ended with OK, cut to the limit
};
// Runs the dialog to its end: the owner is disabled meanwhile, and only the dialog's own
// messages are taken from the thread's queue.
EditDialogResult run_edit_dialog(const EditDialogSpec& params);

// ---- The save-as dialog ----------------------------------------------------------------------
struct SaveDialogSpec {
    WindowId owner = no_window;
    std::string title;
    std::string directory;  // where a name without a directory is saved (empty: the current one)
    std::string file_name;  // the name shown at first
    std::vector<std::pair<std::string, std::string>> filters;  // description and pattern
    // Added, after a dot, to a name typed without an extension ("trk", ".trk" or "*.trk"; empty
    // or "*": nothing is added).
    std::string default_extension;
    bool ask_before_overwrite = true;  // an existing file is replaced only when the user says so
    bool path_must_exist = true;       // the file's directory must exist
};
struct SaveDialogResult {
    DialogEnd end = DialogEnd::failed;
    std::string path;  // the chosen file, when the dialog ended with OK
};
SaveDialogResult run_save_dialog(const SaveDialogSpec& params);

}  // namespace ocutrax::platform
