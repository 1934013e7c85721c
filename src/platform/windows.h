// Windows of the display computer, in the platform's own words: each window is a handle with a
// rectangle on the screen, a visible and an enabled state, an optional owner, a procedure that
// receives its messages and the thread that created it (whose queue gets its posted messages).
// Windows are kept in a z-order; the foreground window is the one the user would be typing into.
// All calls may be made from any thread.
#pragma once

#include <string>

#include "platform/types.h"

namespace ocutrax::platform {

struct WindowSpec {
    std::string title;
    Rect rect;  // screen coordinates
    bool visible = true;
    bool enabled = true;
    WindowId owner = no_window;
    WindowProc proc = nullptr;
    bool dialog = false;  // routed to by is_dialog_message
};

// Creates a window owned by the calling thread; a visible one becomes the foreground window.
// The procedure (if any) receives msg::create before this returns.
WindowId create_window(const WindowSpec& params);
// Sends msg::destroy to the procedure, then removes the window and every window it owns.
// Returns false if the handle is not a window.
bool destroy_window(WindowId window);

bool is_window(WindowId window);
bool window_rect(WindowId window, Rect& rect);
// A point of the screen in the window's client coordinates (its rectangle's top-left corner is
// the client origin: windows have no frame). False, with the point unchanged, for no window.
bool screen_to_client(WindowId window, int32_t& x, int32_t& y);
bool move_window(WindowId window, const Rect& rect);
bool is_visible(WindowId window);
// Shows or hides; returns whether the window was visible before (false for no window).
bool show_window(WindowId window, bool show);
bool is_enabled(WindowId window);
// Returns whether the window was disabled before, as EnableWindow does.
bool enable_window(WindowId window, bool enable);
WindowId window_owner(WindowId window);
bool is_dialog_window(WindowId window);
WindowProc window_proc(WindowId window);
ThreadKey window_thread(WindowId window);
std::string window_title(WindowId window);

WindowId foreground_window();
// The window at the top of the z-order, visible or not (none when there are no windows).
WindowId top_window();
// Raises the window to the top of the z-order and, if it is visible, makes it the foreground.
bool bring_window_to_top(WindowId window);
bool set_foreground_window(WindowId window);

// Calls the window's procedure at once on the calling thread; 0 if it has none.
intptr_t send_message(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The calling thread's key, as window_thread reports it.
ThreadKey current_thread();

// Forgets every window and queue: for tests that need a fresh world in one process.
void reset_windows();

}  // namespace ocutrax::platform
