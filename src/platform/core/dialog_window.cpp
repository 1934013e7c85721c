/*
 * Runs dialogs whose pictures are painted in software and shown through the display backend.
 * open_dialog makes the picture and the window and puts the record in a map keyed by window; later
 * steps look the record up again under the lock, because it may have gone in between. A window
 * message reaches dialog_proc, which changes the record or calls press; press runs the dialog's
 * action, and show then repaints the picture and passes a view of it on. A modal dialog's action
 * sets `done`, which run_modal polls between messages. The destroy message takes the record out of
 * the map and frees its picture.
 */
#include "platform/core/dialog_window.h"
#include "entry/never_destroyed.h"

#include <map>
#include <mutex>

#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/messages.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace ocutrax::platform::detail {

// The pointer goes into the items vector, so it holds only until items are added or removed. With
// duplicate ids the first one is found.
Item* Dialog::item(int id) {
    for (Item& i : items) {
        if (i.id == id) {
            return &i;
        }
    }
    return nullptr;
}

namespace {

// The dialogs' records, by window. The lock is held only to read or change a record, never
// while a window procedure, a backend or a notified procedure runs.
struct Dialogs {
    // Recursive, because button actions and change functions run with it held and may come back
    // into this code on the same thread.
    std::recursive_mutex mutex;
    std::map<WindowId, std::unique_ptr<Dialog>> open;
};

Dialogs& dialogs() {
    static NeverDestroyed<Dialogs> d;
    return *d;
}

constexpr Colour face = rgb(212, 208, 200);
constexpr Colour light = rgb(255, 255, 255);
constexpr Colour shadow = rgb(128, 128, 128);
constexpr Colour ink = rgb(0, 0, 0);
constexpr Colour bar_colour = rgb(0, 0, 128);

void fill(DcId dc, const Rect& r, Colour c) {
    // A brush is made and deleted for each call, so painting leaves no graphics objects behind.
    ObjectId brush = create_solid_brush(c);
    fill_rect(dc, r, brush);
    delete_object(brush);
}

// A one-pixel frame: top and left in one colour, bottom and right in another.
void frame(DcId dc, const Rect& r, Colour top_left, Colour bottom_right) {
    fill(dc, {r.left, r.top, r.right, r.top + 1}, top_left);
    fill(dc, {r.left, r.top, r.left + 1, r.bottom}, top_left);
    // Drawn after the top and left edges, so the top right and bottom left corner pixels take the
    // second colour.
    fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
    fill(dc, {r.right - 1, r.top, r.right, r.bottom}, bottom_right);
}

// The lines of a text broken at spaces (and at line breaks) to fit a width.
std::vector<std::string> wrapped(DcId dc, const std::string& text, int32_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::string word;
    auto end_word = [&] {
        // Runs of spaces, and spaces next to a line break, end an empty word and so add nothing.
        if (word.empty()) {
            return;
        }
        std::string longer = line.empty() ? word : line + " " + word;
        // A word wider than the whole width is not split: on an empty line it is accepted as it is
        // and reaches past the width.
        if (!line.empty() && text_extent(dc, longer).width > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            end_word();
            if (c == '\n') {
                // Pushed even when empty, so blank lines survive: "a\n\nb" gives "a", "" and "b".
                // A break at the very end adds no further line.
                lines.push_back(line);
                line.clear();
            }
        } else {
            word += c;
        }
    }
    end_word();
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

void paint_text(DcId dc, const Item& item) {
    const int32_t line_height = text_extent(dc, "Ag").height;
    int32_t y = item.rect.top;
    for (const std::string& line : wrapped(dc, item.text, item.rect.right - item.rect.left)) {
        // A line that would not fit whole is dropped with those after it: in a 30-pixel rectangle
        // with 14-pixel lines, two are drawn and the third, which would end at 42, is not.
        if (y + line_height > item.rect.bottom) {
            break;
        }
        draw_text(dc, line, {item.rect.left, y, item.rect.right, y + line_height},
                  item.centred ? gdi::dt_center : gdi::dt_top);
        y += line_height;
    }
}

void paint_button(DcId dc, const Item& item, bool pressed) {
    Rect r = item.rect;
    if (item.default_button) {
        frame(dc, r, ink, ink);
        // The button proper shrinks to fit inside the outline, but button_at tests the item's full
        // rectangle, so the outline can be clicked too.
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    fill(dc, r, face);
    if (pressed) {
        frame(dc, r, shadow, shadow);
    } else {
        frame(dc, r, light, ink);
        frame(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, face, shadow);
    }
    // The label moves one pixel right and down with the sunken face.
    const int32_t shift = pressed ? 1 : 0;
    draw_text(dc, item.text, {r.left + shift, r.top + shift, r.right + shift, r.bottom + shift},
              gdi::dt_center | gdi::dt_vcenter | gdi::dt_singleline);
}

// The edit box's text, scrolled so that the caret shows, drawn through a bitmap of the box's
// inside so that nothing of it reaches beyond the box.
void paint_edit(DcId dc, const Item& item, const EditBox& edit) {
    const Rect& r = item.rect;
    fill(dc, r, light);
    frame(dc, r, shadow, light);
    const Rect inside{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    const int32_t w = inside.right - inside.left;
    const int32_t h = inside.bottom - inside.top;
    // The negative height makes the bitmap top-down, so row 0 is the top one.
    ObjectId bitmap = create_dib_section({w, -h, 32, {}});
    DcId box = create_memory_dc();
    select_object(box, bitmap);
    select_object(box, current_object(dc, 2));
    set_background_mode(box, gdi::transparent);
    const bool selected = edit.all_selected();
    fill(box, {0, 0, w, h}, light);
    const std::string before = edit.text().substr(0, edit.caret());
    const int32_t caret_x = text_extent(box, before).width;
    // The text starts at column 1 and the caret is one pixel wide, so its right edge is at caret_x
    // + 2. With w 100 and caret_x 120 the scroll is 22 and the caret lands on column 99, the last
    // one; up to caret_x 98 nothing scrolls.
    const int32_t scroll = caret_x + 2 > w ? caret_x + 2 - w : 0;
    const int32_t text_height = text_extent(box, "Ag").height;
    const int32_t y = (h - text_height) / 2;
    if (selected) {
        fill(box,
             {1 - scroll, y, 1 - scroll + text_extent(box, edit.text()).width, y + text_height},
             bar_colour);
    }
    set_text_colour(box, selected ? light : ink);
    text_out(box, 1 - scroll, y, edit.text());
    // A full selection is shown by the highlight alone, without a caret.
    if (!selected) {
        fill(box, {1 + caret_x - scroll, y, 2 + caret_x - scroll, y + text_height}, ink);
    }
    bit_blt(dc, inside.left, inside.top, w, h, box, 0, 0, gdi::srccopy);
    // The context goes first, because a bitmap cannot be deleted while it is selected into one.
    delete_dc(box);
    delete_object(bitmap);
}

void paint_bar(DcId dc, const Item& item, int32_t position, int32_t range) {
    const Rect& r = item.rect;
    fill(dc, r, face);
    frame(dc, r, shadow, light);
    const Rect inside{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    // Multiplied in 64 bits so that a large position cannot overflow, then rounded down: 196
    // pixels at 50 of 100 fill 98. The range must not be zero.
    const int64_t filled = static_cast<int64_t>(inside.right - inside.left) * position / range;
    fill(dc, {inside.left, inside.top, inside.left + static_cast<int32_t>(filled), inside.bottom},
         bar_colour);
}

// Repaints the whole picture in item order, so a later item covers an earlier one where they
// overlap. Called with the dialogs' lock held.
void paint(Dialog& d) {
    fill(d.dc, {0, 0, d.width, d.height}, face);
    frame(d.dc, {0, 0, d.width, d.height}, light, shadow);
    for (const Item& item : d.items) {
        switch (item.kind) {
            case ItemKind::text:
                paint_text(d.dc, item);
                break;
            case ItemKind::button:
                // `pressed` is 0 when no button is held, so 0 cannot serve as a button's id.
                paint_button(d.dc, item, d.pressed == item.id);
                break;
            case ItemKind::edit:
                paint_edit(d.dc, item, d.edit);
                break;
            case ItemKind::bar:
                paint_bar(d.dc, item, d.position, d.range);
                break;
        }
    }
}

DialogView view_of(Dialog& d) {
    DialogView v;
    v.window = d.window;
    v.kind = d.kind;
    v.title = d.title;
    for (const Item& item : d.items) {
        if (item.kind == ItemKind::text &&
            (item.id == dialog_item::prompt || item.id == dialog_item::progress_text)) {
            v.message = item.text;
        }
        if (item.kind == ItemKind::button) {
            v.buttons.emplace_back(item.id, item.rect);
        }
    }
    v.text = d.edit.text();
    v.directory = d.directory;
    v.position = d.position;
    v.range = d.range;
    // The view's pixels are not a copy: they point into the dialog's bitmap and last only as long
    // as it does. The rows are 32-bit without padding, so the stride equals the width.
    v.picture = Frame{reinterpret_cast<const uint32_t*>(bitmap_bits(d.picture)), d.width, d.height,
                      d.width};
    return v;
}

// Draws the dialog and hands the picture to the backend (outside the dialogs' lock: a backend
// may answer at once, with input that this file handles).
bool show(WindowId window) {
    DialogView v;
    {
        Dialogs& all = dialogs();
        std::lock_guard lock(all.mutex);
        auto it = all.open.find(window);
        if (it == all.open.end()) {
            return false;
        }
        paint(*it->second);
        v = view_of(*it->second);
    }
    return show_dialog(v);
}

// The right and bottom edges are outside: a button from 10 to 60 is hit at x 59 but not at 60. 0
// means no button.
int button_at(Dialog& d, int32_t x, int32_t y) {
    for (const Item& item : d.items) {
        const Rect& r = item.rect;
        if (item.kind == ItemKind::button && x >= r.left && x < r.right && y >= r.top &&
            y < r.bottom) {
            return item.id;
        }
    }
    return 0;
}

// Presses a button (0: closed from the frame) and carries out what its action left to do. True
// when the dialog goes on, to be shown again; false once it has ended or is gone.
bool press(WindowId window, int button) {
    // Copied out of the record under the lock, so that the procedure can be called after the lock
    // is released.
    WindowProc notify = nullptr;
    uint32_t message = 0;
    uintptr_t parameter = 0;
    bool destroy = false;
    {
        Dialogs& all = dialogs();
        std::lock_guard lock(all.mutex);
        auto it = all.open.find(window);
        if (it == all.open.end() || !it->second->on_button) {
            return false;
        }
        Dialog& d = *it->second;
        d.on_button(d, button);
        // Nothing is notified or destroyed here: run_modal sees `done` on its next pass and does
        // the closing.
        if (d.done) {
            return false;
        }
        if (d.notify_pending) {
            // Cleared before the call, so one request is carried out once even if the procedure
            // causes another press.
            d.notify_pending = false;
            notify = d.notify;
            message = d.notify_message;
            parameter = d.notify_parameter;
            destroy = notify == nullptr;
        }
    }
    if (notify) {
        notify(window, message, parameter, 0);
    } else if (destroy) {
        destroy_window(window);
    }
    // Asked afresh, since the procedure just called may have destroyed the window.
    return is_window(window);
}

int default_button(Dialog& d) {
    for (const Item& item : d.items) {
        if (item.kind == ItemKind::button && item.default_button) {
            return item.id;
        }
    }
    // Without a default button, Enter does the same as Escape.
    return dialog_item::cancel;
}

// The dialog's window procedure: the mouse presses buttons (a button acts when the mouse is
// released over the button it went down on), Enter presses the default button and Escape
// Cancel, other keys go to the edit box. After each of these the dialog is shown anew.
intptr_t dialog_proc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    Dialogs& all = dialogs();
    // -1 stands for no press, because 0 is a real value: closed from the frame.
    int to_press = -1;
    // Declared outside the locked block, so the record outlives the lock and is freed after it.
    std::unique_ptr<Dialog> gone;
    {
        std::lock_guard lock(all.mutex);
        auto it = all.open.find(window);
        if (it == all.open.end()) {
            return 0;
        }
        Dialog& d = *it->second;
        switch (message) {
            case msg::left_button_down:
                d.pressed = button_at(d, mouse_x(lparam), mouse_y(lparam));
                break;
            case msg::left_button_up: {
                const int over = button_at(d, mouse_x(lparam), mouse_y(lparam));
                if (over != 0 && over == d.pressed) {
                    to_press = over;
                }
                // Cleared on any release, inside a button or not, so the next painting shows the
                // button raised.
                d.pressed = 0;
                break;
            }
            case msg::character:
                if (wparam == 13) {
                    to_press = default_button(d);
                } else if (wparam == 27) {
                    to_press = dialog_item::cancel;
                } else {
                    d.edit.type(static_cast<uint8_t>(wparam));
                }
                break;
            case msg::key_down:
                d.edit.key(static_cast<uint32_t>(wparam));
                break;
            case msg::close:
                // Closing only reports 0 to the dialog's action; whether the dialog ends is up to
                // that action.
                to_press = 0;
                break;
            case msg::destroy:
                // With the entry erased, a later press, show or change for this window finds
                // nothing and returns false.
                gone = std::move(it->second);
                all.open.erase(it);
                break;
            default:
                // Other messages change nothing, so they skip the repaint below.
                return 0;
        }
    }
    if (gone) {
        // The context is deleted before the bitmap selected into it. hide_dialog takes the
        // display's lock, so it waits until the dialogs' lock is released.
        delete_dc(gone->dc);
        delete_object(gone->picture);
        hide_dialog(window);
        return 0;
    }
    if (to_press >= 0 && !press(window, to_press)) {
        return 0;
    }
    show(window);
    return 0;
}

Rect centred_on_screen(int32_t width, int32_t height) {
    const ScreenMode m = screen_mode();
    // An odd pixel left over goes to the right or bottom: a width of 301 on an 800-pixel screen
    // starts at 249.
    const int32_t left = (m.width - width) / 2;
    const int32_t top = (m.height - height) / 2;
    return Rect{left, top, left + width, top + height};
}

}  // namespace

WindowId open_dialog(std::unique_ptr<Dialog> dialog, WindowId owner) {
    if (owner != no_window && !is_window(owner)) {
        return no_window;
    }
    Dialog& d = *dialog;
    d.picture = create_dib_section({d.width, -d.height, 32, {}});
    d.dc = create_memory_dc();
    if (d.picture == 0 || select_object(d.dc, d.picture) == 0) {
        delete_dc(d.dc);
        delete_object(d.picture);
        return no_window;
    }
    select_object(d.dc, create_font(dialog_font_height, gdi::fw_normal, "Arial"));
    set_background_mode(d.dc, gdi::transparent);
    set_text_colour(d.dc, ink);
    WindowSpec params;
    params.title = d.title;
    params.rect = centred_on_screen(d.width, d.height);
    params.owner = owner;
    params.proc = dialog_proc;
    params.dialog = true;
    // The record is not in the map yet, so a message arriving during creation finds none in
    // dialog_proc and is answered with 0.
    const WindowId window = create_window(params);
    if (window == no_window) {
        delete_dc(d.dc);
        delete_object(d.picture);
        return no_window;
    }
    d.window = window;
    {
        Dialogs& all = dialogs();
        std::lock_guard lock(all.mutex);
        // The map owns the record from here on; on the failure paths above, `dialog` still frees
        // it, but the picture and context must be deleted by hand.
        all.open[window] = std::move(dialog);
    }
    if (!show(window)) {
        // The cleanup goes through the destroy message, whose handler frees the picture, the
        // context and the record.
        destroy_window(window);
        return no_window;
    }
    return window;
}

bool change_dialog(WindowId window, const std::function<void(Dialog&)>& change) {
    {
        Dialogs& all = dialogs();
        std::lock_guard lock(all.mutex);
        auto it = all.open.find(window);
        if (it == all.open.end()) {
            return false;
        }
        change(*it->second);
    }
    // The outcome of showing is not passed on: true means only that the record was found and
    // changed.
    show(window);
    return true;
}

DialogEnd run_modal(std::unique_ptr<Dialog> dialog, WindowId owner, std::string& result) {
    result.clear();
    const WindowId window = open_dialog(std::move(dialog), owner);
    if (window == no_window) {
        return DialogEnd::failed;
    }
    // An owner that was already disabled, say by another modal dialog, is left alone and stays
    // disabled afterwards.
    const bool disable_owner = owner != no_window && is_enabled(owner);
    if (disable_owner) {
        enable_window(owner, false);
    }
    DialogEnd end = DialogEnd::failed;
    for (;;) {
        // Starts as true so that the loop also ends when the record has gone, for instance because
        // a handler destroyed the window; `end` then keeps the value from the last pass.
        bool done = true;
        {
            Dialogs& all = dialogs();
            std::lock_guard lock(all.mutex);
            auto it = all.open.find(window);
            if (it != all.open.end()) {
                done = it->second->done;
                end = it->second->end;
                result = it->second->result;
            }
        }
        if (done) {
            break;
        }
        // One message at a time, so that none meant for after the end is taken.
        Message m;
        if (peek_message(m, PeekFilter{window, 0, 0}, true)) {
            translate_message(m);
            dispatch_message(m);
        } else {
            // The wait is short because `done` is polled: it may be set without a message for this
            // window, for instance through change_dialog.
            wait_for_input(10);
        }
    }
    destroy_window(window);
    if (disable_owner) {
        enable_window(owner, true);
    }
    // The result was copied on each pass whatever the outcome, so text from a cancelled dialog is
    // dropped here.
    if (end != DialogEnd::ok) {
        result.clear();
    }
    return end;
}

}  // namespace ocutrax::platform::detail
