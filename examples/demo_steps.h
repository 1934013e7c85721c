// The demo's steps that live in files of their own (demo_<topic>.cpp), each called from the
// demo's run() with the link connected to the simulated tracker.
#pragma once

#include <string>

// Types one line at the simulator's operator console; false when it cannot be written.
bool console_line(int console, const std::string& line);

// A calibration as the subject sees it: the simulated tracker calibrates five points, each
// target is drawn in the experiment window where the tracker shows it and its sound played, a
// picture of the first target is saved in the pictures' directory, and the tracker's graded
// result is printed.
void show_calibration(const std::string& pictures);

// A tracker that stops answering: the simulator's console makes it silent, the connection
// stays as it was and ocutrax_tracker_silence_msec says for how long nothing has come ("tracker
// silent for N s"); then it answers again.
void show_silent_tracker(int console);
