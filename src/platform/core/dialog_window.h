// What the three dialogs share: a dialog window with its record (its items, its edit box, its
// picture), the painting of the items, the handling of the mouse and keyboard messages that
// reach it, the showing through the backend and the modal loop. Each kind of dialog lays out
// its items and says what its buttons do.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/edit_box.h"
#include "platform/dialogs.h"
#include "platform/types.h"

namespace ocutrax::platform::detail {

enum class ItemKind { text, button, edit, bar };

struct Item {
    int id = 0;
    ItemKind kind = ItemKind::text;
    Rect rect;                    // in the dialog's picture
    std::string text = {};        // a text's words, a button's label
    bool centred = false;         // a text
    bool default_button = false;  // Enter presses it
};

struct Dialog;
// What a button does (0: the dialog was closed from its frame), under the dialogs' lock.
using ButtonAction = std::function<void(Dialog& dialog, int button)>;

struct Dialog {
    WindowId window = no_window;
    DialogKind kind = DialogKind::progress;
    std::string title;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Item> items;
    EditBox edit;          // the text of the edit item, if the dialog has one
    int32_t position = 0;  // the bar, if the dialog has one
    int32_t range = 100;
    std::string directory;  // what the save-as dialog saves in
    ButtonAction on_button;
    int pressed = 0;  // the button the mouse holds down

    // Set by a button's action. A modal dialog ends once `done` is set; a modeless one tells
    // `notify` (with message and parameter) or, without one, is destroyed.
    bool done = false;
    DialogEnd end = DialogEnd::failed;
    std::string result;
    WindowProc notify = nullptr;
    uint32_t notify_message = 0;
    uintptr_t notify_parameter = 0;
    bool notify_pending = false;

    // The picture: a 32-bit top-down bitmap and a memory context on it.
    ObjectId picture = 0;
    DcId dc = 0;

    Item* item(int id);
};

// Makes the dialog's window (centred on the screen, owned by `owner`) and shows it; no window,
// with nothing left behind, when the owner is not a window or the backend shows no dialogs.
WindowId open_dialog(std::unique_ptr<Dialog> dialog, WindowId owner);
// Runs a dialog's changes under the dialogs' lock, then draws and shows it again; false when
// the window is not (or no longer) one of the dialogs.
bool change_dialog(WindowId window, const std::function<void(Dialog&)>& change);
// Opens a modal dialog and runs it to its end (its owner disabled meanwhile), then destroys it:
// how it ended, and its result when it ended with OK (failed, with none, when it cannot open).
DialogEnd run_modal(std::unique_ptr<Dialog> dialog, WindowId owner, std::string& result);

// The layout's sizes: the dialogs' font (8 points) and the dialog units of their layouts in
// pixels (a quarter of the font's average character width across, an eighth of its height down).
constexpr int dialog_font_height = -11;
constexpr int32_t across(int32_t units) {
    return units * 3 / 2;
}
constexpr int32_t down(int32_t units) {
    return units * 13 / 8;
}
inline Rect layout(int32_t x, int32_t y, int32_t w, int32_t h) {
    return Rect{across(x), down(y), across(x + w), down(y + h)};
}

}  // namespace ocutrax::platform::detail
