// The demo's steps that live in files of their own (examples/demo_<topic>.cpp), each called with
// one line from run() in demo.cpp.
#pragma once

#include <string>

// Opens the tracker's data file, so that the recording that follows goes into it.
void open_tracker_data_file();
// Closes the tracker's data file and copies it into the directory, showing the copy's progress;
// prints the copy's path and size.
void copy_data_file_home(const std::string& directory);
