// The small modal dialog with which an experiment program asks the operator for a short text,
// such as the name of the tracker's data file: a prompt, an edit box that turns letters to
// capitals and keeps to a length, OK and Cancel.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace ocutrax::file_transfer_ui {

// 0 OK (at most `limit` characters of the box, with a NUL, in the text), 1 Cancel (the text as
// it was), -1 closed from its frame, not shown, or no text. A null title or prompt leaves the
// dialog's own.
int16_t run_text_dialog(platform::WindowId owner, const char* title, const char* prompt, char* text,
                        int16_t limit);

}  // namespace ocutrax::file_transfer_ui
