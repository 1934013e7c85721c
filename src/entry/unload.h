// What unloading the library does: the steps its subsystems registered, run when the process
// unloads the library (at exit, or when a program that loaded it at run time unloads it), last
// registered first. The link registers the closing of the link system, which stops the receive
// thread before the library's code and state go away.
#pragma once

namespace ocutrax::entry {

using UnloadStep = void (*)();

// Registers a step; false when the table is full (nothing is registered then). Safe to call
// while the library loads.
bool at_unload(UnloadStep step);

// Runs the registered steps once, last registered first (the library's unload calls it).
void run_unload_steps();

}  // namespace ocutrax::entry
