// Windows, messages and drawing as an experiment program works them through the exported calls.
// The program's window procedures are of the public type and take public handles; the platform
// calls them through one procedure of its own type, because calling a function through a
// pointer of another type would be undefined.
#pragma once

#include <string>

#include "ocutrax/ocutrax.h"
#include "platform/messages.h"
#include "platform/types.h"

namespace ocutrax::platform {

// A visible, enabled window of the calling thread at left, top with the given size, whose
// messages go to the program's procedure (none: no procedure). No window for a size of 0 or
// less, or for a rectangle that reaches beyond the 32-bit coordinates.
WindowId create_program_window(const std::string& title, int32_t left, int32_t top, int32_t width,
                               int32_t height, ocutrax_window_proc proc);

// Takes or looks at the oldest message of the calling thread, as peek_message does, and
// remembers it: a key-down that the program hands back for translation then types with the
// shift state of its own moment, not of the moment it is handed back.
bool peek_program_message(Message& out, const PeekFilter& filter, bool remove);
// Translates a message that the program hands back (it carries no modifiers of its own): the
// modifiers of the message last peeked when it is that message, else those held now.
bool translate_program_message(Message message);

// Fills left..right-1, top..bottom-1 of the context with a colour value.
bool fill_rect_with_colour(DcId dc, const Rect& rect, Colour colour);
// A memory context with the bitmap selected (0 if the bitmap is unknown or selected elsewhere).
DcId create_bitmap_dc(ObjectId bitmap);
// Deletes a bitmap (false for anything else, or for a bitmap still selected into a context).
bool delete_bitmap(ObjectId bitmap);
// Copies the whole bitmap to (x, y) of the context. False when the context or bitmap is
// unknown, or the context can no longer be drawn on (its window was destroyed); true when the
// copy was made, even when none of it is visible.
bool draw_bitmap(DcId dc, int32_t x, int32_t y, ObjectId bitmap);

}  // namespace ocutrax::platform
