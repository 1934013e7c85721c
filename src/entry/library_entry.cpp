// The library's entry: what the system runs when it unloads the library. Every exported call
// may leave the link system open and the receive thread running; the unload closes it (as
// close_ocutrax_system would) before the library's code and state go away, so neither a program
// that returns from main with the link open nor one that unloads the library at run time finds a
// thread running in code that is no longer there.
#include "entry/unload.h"

namespace {

[[gnu::destructor]] void unload_library() {
    // No exception may leave a destructor the system runs: a step that throws ends the others.
    try {
        ocutrax::entry::run_unload_steps();
    } catch (...) {
    }
}

}  // namespace
