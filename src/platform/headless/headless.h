// What the headless backend lets tests see and set: nobody listens to its sounds or looks at its
// screen, so it records what would have been heard, and its number of sound devices is whatever
// a test says (1 at first). Nobody answers its dialogs either: a script does, and what each
// dialog showed is recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/dialogs.h"

namespace ocutrax::platform::headless {

struct PlayedSound {
    std::string name;    // the sound's name, or the path of the file played
    size_t samples = 0;  // per channel
    uint32_t rate = 0;
    uint32_t started_ms = 0;  // on the clock of the messages' times
};

std::vector<PlayedSound> played_sounds();
void clear_played_sounds();
void set_sound_output_devices(uint32_t count);

// How one dialog is answered. The answer is given as a user would give it, through the dialog's
// own input: the characters typed into its edit box (which replace the text it was shown with),
// then a click on the button, or the dialog closed from its frame. A dialog still open after
// that (the save-as dialog refusing a name) is cancelled.
struct DialogAnswer {
    std::string typed = {};
    int button = dialog_item::ok;  // dialog_item::ok or cancel; 0: closed from the frame
    // The progress dialog: Cancel clicked once the bar has reached this position (-1: never).
    int32_t cancel_at = -1;
    // The save-as dialog's question whether to replace an existing file: Yes or No.
    bool replace = true;
};
// Each dialog shown from now on takes the next answer; once they run out, progress dialogs
// are never cancelled and every other dialog is cancelled.
void script_dialogs(std::vector<DialogAnswer> answers);

struct ShownDialog {
    DialogKind kind = DialogKind::progress;  // as first shown
    std::string title;
    std::vector<std::string> messages;  // each text it showed, in order (no repeats in a row)
    std::string first_text;             // its edit box's text when first shown
    std::string last_text;
    std::string directory;
    int32_t range = 0;
    std::vector<int32_t> positions;  // each position of its bar, in order (no repeats in a row)
    bool asked_to_replace = false;   // the save-as dialog asked its question
    std::vector<std::pair<int, Rect>> buttons;  // as last shown, in picture coordinates
    bool open = true;
    // The last picture of it, 0x00RRGGBB rows from the top.
    std::vector<uint32_t> picture;
    int32_t width = 0;
    int32_t height = 0;
};
// Every dialog shown since the start (or the last clear), in the order they were first shown.
std::vector<ShownDialog> shown_dialogs();
void clear_shown_dialogs();

}  // namespace ocutrax::platform::headless
