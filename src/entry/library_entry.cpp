// The library's entry: what the system runs when it loads and unloads the library.
//
// At load, the steps the subsystems registered (entry/load.h): the displays' hooks cleared and
// the splash window shown where a window can be shown. The link needs no step of its own: its
// state starts closed. This file is linked after every other object of the library, so that
// its constructor runs once their registrations have run (a step registered later still runs,
// at once).
//
// At unload, the steps of entry/unload.h. Every exported call may leave the link system open and
// the receive thread running; the unload closes it (as close_ocutrax_system would) before the
// library's code and state go away, so neither a program that returns from main with the link
// open nor one that unloads the library at run time finds a thread running in code that is no
// longer there.
#include "entry/load.h"
#include "entry/unload.h"

namespace {

// No exception may leave a function the system runs: a step that throws ends the others.
[[gnu::constructor]] void load_library() {
    try {
        ocutrax::entry::run_load_steps();
    } catch (...) {
    }
}

[[gnu::destructor]] void unload_library() {
    try {
        ocutrax::entry::run_unload_steps();
    } catch (...) {
    }
}

}  // namespace
