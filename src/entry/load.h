// What loading the library does: the steps its subsystems registered, run once by the library's
// load (an ELF constructor, entry/library_entry.cpp), first registered first. The displays
// register the clearing of their hooks, so that a program finds every hook unset however the
// library came to be loaded; the splash window registers its showing.
#pragma once

namespace ocutrax::entry {

using LoadStep = void (*)();

// Registers a step; false when the table is full (nothing is registered then). Registration runs
// while the library loads, in an order the linker decides: a step registered after the load's
// steps have run is run at once, so that every step runs at load whatever the order.
bool at_load(LoadStep step);

// Runs the registered steps, first registered first (the library's load calls it). Called again,
// as a new load would, it runs them again.
void run_load_steps();

}  // namespace ocutrax::entry
