// What the save-as dialog for the tracker's data file remembers between calls: the directory it
// opens in, the file name it proposes and the types of file it offers, all made from the last
// path given or chosen. The directory and file title chosen or given last become the defaults
// of the next dialog.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace ocutrax::file_transfer_ui {

// The room of the remembered texts, each with its NUL.
constexpr size_t save_directory_size = 260;
constexpr size_t save_title_size = 60;
constexpr size_t save_name_size = 260;

struct SaveDialogState {
    std::string initial_dir;          // ends in '/' when made from a path
    std::string file_title;           // the file's name without its directory
    std::string file_name = "*.trk";  // the directory and the title
    std::vector<std::pair<std::string, std::string>> filter;  // description, pattern
    std::string default_ext;                                  // "*." and the extension's word
};

const SaveDialogState& save_dialog_state();

// A path as this system writes it: a backslash is taken as '/'.
std::string with_slashes(std::string path);

// The parts of a path: the directory up to and with its last '/', the name, and the extension
// with its dot.
struct PathParts {
    std::string directory;
    std::string name;
    std::string extension;
};
PathParts split_path(const std::string& path);

// Makes the dialog's state from a path: its directory (or, when none is known yet, the current
// directory), its file title, and the types of file from its extension. A part that does not
// fit its room is not taken.
void prepare_save_dialog(const std::string& path);

// Asks the operator where to save, proposing the path (if given) in the remembered directory:
// the chosen path, remembered for the next dialog, or nothing when the dialog was cancelled or
// could not be shown.
std::optional<std::string> ask_save_file_name(platform::WindowId owner, const std::string& path);

}  // namespace ocutrax::file_transfer_ui
