// The demo's steps that live in files of their own (demo_<topic>.cpp), each called from the
// demo's run() with the link connected to the simulated tracker.
#pragma once

#include <cstdint>
#include <string>

// A calibration as the subject sees it: the simulated tracker calibrates five points, each
// target is drawn in the experiment window where the tracker shows it and its sound played, a
// picture of the first target is saved in the pictures' directory, and the tracker's graded
// result is printed.
void show_calibration(const std::string& pictures);
// The tracker's camera image of the simulated eye in the experiment window for a moment, with
// keys forwarded to the tracker; a picture of it is saved in the directory.
void show_camera_image(const std::string& directory);
// Opens the tracker's data file, so that the recording that follows goes into it.
void open_tracker_data_file();
// Closes the tracker's data file and copies it into the directory, showing the copy's progress;
// prints the copy's path and size.
void copy_data_file_home(const std::string& directory);
// A gaze-contingent window for the milliseconds given, with the link recording: a sharp picture
// seen through a window that follows the newest gaze sample at each frame, over a blurred copy of
// it. Saves the last frame to the picture's path (none when empty) and prints what it did.
// Returns the number of redraws (0 when it could not run).
int run_gaze_window(uint32_t milliseconds, const std::string& picture);
