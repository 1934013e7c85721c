// The message queue of each thread. Messages posted to a window go to the queue of the thread
// that created it; messages posted to no window (and quit messages) go to the calling thread's
// own queue. Removing never waits: the library's loops poll.
#pragma once

#include "platform/types.h"

namespace ocutrax::platform {

// Posts to the window's thread (or, for no window, to the calling thread). False when the
// handle is neither none nor a window.
bool post_message(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// A quit message for no window on the calling thread's queue, as PostQuitMessage posts it.
void post_quit_message(int exit_code);

struct PeekFilter {
    WindowId window = no_window;  // none: every window of the thread and thread messages
    uint32_t first = 0;           // first == last == 0: every message
    uint32_t last = 0;
};

// Looks at the oldest message of the calling thread that passes the filter, without waiting;
// removes it when remove is true. Before it looks, the display backend delivers what its input
// devices have produced.
bool peek_message(Message& out, const PeekFilter& filter, bool remove);

// For a key-down of a key that types a character, posts the character message (with the shift
// state of the moment) right behind it in the calling thread's queue. True when one was posted.
bool translate_message(const Message& message);
// Hands the message to its window's procedure; 0 for no window, no procedure or a stale handle.
intptr_t dispatch_message(const Message& message);
// When the message belongs to the dialog or to a window that the dialog owns, hands it to the
// dialog's procedure and returns true; otherwise false and the message is left to the caller.
bool is_dialog_message(WindowId dialog, const Message& message);

// Number of messages waiting in the calling thread's queue.
size_t queued_message_count();

}  // namespace ocutrax::platform
