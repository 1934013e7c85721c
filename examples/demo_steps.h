// The demo's steps that live in files of their own (demo_<topic>.cpp), each called from the
// demo's run() with the link connected to the simulated tracker.
#pragma once

#include <cstdint>
#include <string>

#include "ocutrax/ocutrax.h"

// Types one line at the simulated tracker's operator console, as its operator would; false
// when the simulator has gone.
bool type_at_console(int console, const std::string& line);
// The window procedure of the demo's windows: their key messages go to the library's key queue,
// which the setup loops read and the camera image forwards to the tracker.
intptr_t queue_keys(ocutrax_window window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The demo's stimulus, a picture of the display's size (1024 x 768); null when it cannot be
// made.
ocutrax_bitmap make_stimulus();
// The experiment: the data file opened, setup with a calibration and a validation run by the
// tracker's operator at its console (the first target's picture saved in the pictures'
// directory), three short trials each after a drift correction, and the data file closed and
// copied home (copy_data_file_home).
void run_experiment(int console, const std::string& pictures);
// The tracker's camera image of the simulated eye in the experiment window for a moment, with
// keys forwarded to the tracker; a picture of it is saved in the directory.
void show_camera_image(const std::string& directory);
// Closes the tracker's data file and copies it into the directory, showing the copy's progress;
// prints the copy's path and size.
void copy_data_file_home(const std::string& directory);
// A gaze-contingent window for the milliseconds given, with the link recording: a sharp picture
// seen through a window that follows the newest gaze sample at each frame, over a blurred copy of
// it. Saves the last frame to the picture's path (none when empty) and prints what it did.
// Returns the number of redraws (0 when it could not run).
int run_gaze_window(uint32_t milliseconds, const std::string& picture);
// A tracker that stops answering: the simulator's console makes it silent, the connection
// stays as it was and ocutrax_tracker_silence_msec says for how long nothing has come ("tracker
// silent for N s"); then it answers again.
void show_silent_tracker(int console);
