/*
 * Lets a program own windows through a procedure that takes handles, and adds small message and
 * drawing helpers. Windows with a procedure are created with program_proc, which looks up the
 * program's own procedure by window and forwards to it. A message peeked here is remembered per
 * thread, so that translating it later can recover the modifiers it was queued with.
 */
#include "platform/program_windows.h"
#include "entry/never_destroyed.h"

#include <map>
#include <mutex>

#include "platform/constants.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/keyboard.h"
#include "platform/windows.h"

namespace ocutrax::platform {

namespace {

struct ProgramProcedures {
    std::mutex mutex;
    std::map<WindowId, ocutrax_window_proc> procs;
};

ProgramProcedures& program_procedures() {
    static NeverDestroyed<ProgramProcedures> table;
    return *table;
}

// The creation message arrives before create_window has returned the new window's handle.
thread_local ocutrax_window_proc proc_being_created = nullptr;

// Answers 0 when no procedure is known for the window.
intptr_t program_proc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    ProgramProcedures& t = program_procedures();
    ocutrax_window_proc proc = nullptr;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.procs.find(window);
        // The first message of a new window registers it, since its id is not known to the creator
        // yet.
        if (it == t.procs.end() && proc_being_created) {
            it = t.procs.emplace(window, proc_being_created).first;
        }
        if (it != t.procs.end()) {
            proc = it->second;
        }
        // The entry goes away now, but the copy in proc still receives this last message. The call
        // is made after the lock ends, so the procedure may create or destroy windows itself.
        if (message == msg::destroy) {
            t.procs.erase(window);
        }
    }
    return proc ? proc(handle_of_window(window), message, wparam, lparam) : 0;
}

// Messages taken from the queue keep the modifiers of their moment for translation.
thread_local Message last_peeked;

}  // namespace

WindowId create_program_window(const std::string& title, int32_t left, int32_t top, int32_t width,
                               int32_t height, ocutrax_window_proc proc) {
    // Summed in 64 bits so that an edge beyond the 32-bit range is refused instead of overflowing.
    const int64_t right = int64_t{left} + width;
    const int64_t bottom = int64_t{top} + height;
    if (width <= 0 || height <= 0 || right > INT32_MAX || bottom > INT32_MAX) {
        return no_window;
    }
    WindowSpec params;
    params.title = title;
    params.rect = Rect{left, top, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    params.proc = proc ? program_proc : nullptr;
    // Set only around create_window, and per thread, so windows made by other threads cannot pick
    // it up.
    proc_being_created = proc;
    WindowId id = create_window(params);
    proc_being_created = nullptr;
    return id;
}

bool peek_program_message(Message& out, const PeekFilter& filter, bool remove) {
    if (!peek_message(out, filter, remove)) {
        return false;
    }
    // Remembered even when the message stays in the queue.
    last_peeked = out;
    return true;
}

bool translate_program_message(Message m) {
    // All five fields must match for the message to count as the one last peeked; then its stored
    // modifiers replace those passed in.
    if (last_peeked.message == m.message && last_peeked.window == m.window &&
        last_peeked.wparam == m.wparam && last_peeked.lparam == m.lparam &&
        last_peeked.time == m.time) {
        m.modifiers = last_peeked.modifiers;
    } else if (m.message == msg::key_down) {
        // Alt aside: a key typed with Alt would have come as a system key, not handed back.
        m.modifiers = static_cast<uint8_t>(held_modifiers() & ~modifier::alt);
    }
    return translate_message(m);
}

bool fill_rect_with_colour(DcId dc, const Rect& rect, Colour colour) {
    if (!is_dc(dc)) {
        return false;
    }
    ObjectId brush = create_solid_brush(colour);
    bool ok = fill_rect(dc, rect, brush);
    delete_object(brush);
    return ok;
}

// The caller owns the returned context. If the bitmap cannot be selected, the new context is
// deleted before returning 0.
DcId create_bitmap_dc(ObjectId bitmap) {
    if (!bitmap_bits(bitmap)) {
        return 0;
    }
    DcId dc = create_memory_dc();
    if (select_object(dc, bitmap) == 0) {
        delete_dc(dc);
        return 0;
    }
    return dc;
}

// The test for bits comes first so that the id of another kind of object is not deleted.
bool delete_bitmap(ObjectId bitmap) {
    return bitmap_bits(bitmap) != nullptr && delete_object(bitmap);
}

}  // namespace ocutrax::platform
