// The demo's steps that live in files of their own, each called with one line from the demo's
// run (demo.cpp), while the simulated tracker is connected.
#pragma once

#include <string>

// The tracker's camera image of the simulated eye in the experiment window for a moment, with
// keys forwarded to the tracker; a picture of it is saved in the directory.
void show_camera_image(const std::string& directory);
