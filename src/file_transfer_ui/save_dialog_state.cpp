/*
 * Keeps one process-wide record of what the next save dialog should open with, and runs that
 * dialog. prepare_save_dialog splits a path and folds its usable parts into the record;
 * ask_save_file_name optionally does that first, copies the record into the dialog's parameters,
 * then stores the choice back. Text too long for its room leaves the earlier value in place. The
 * file types change only in prepare_save_dialog, so a choice made in the dialog does not alter
 * them.
 */
#include "file_transfer_ui/save_dialog_state.h"

#include "entry/never_destroyed.h"
#include "platform/dialogs.h"
#include "platform/posix/replacing_file.h"

namespace ocutrax::file_transfer_ui {

namespace {

constexpr char dialog_title[] = "Transfer file as...";
constexpr char all_files[] = "All files   (*.*)";
constexpr char all_pattern[] = "*.*";
constexpr char any_extension[] = ".*";
constexpr char all_word[] = "All";

SaveDialogState& state() {
    static NeverDestroyed<SaveDialogState> s;
    return *s;
}

// Strictly less, since the room includes the NUL: a room of 60 takes at most 59 characters.
bool fits(const std::string& text, size_t room) {
    return text.size() < room;
}

// The directory and the title as one path.
std::string joined(const std::string& directory, const std::string& title) {
    // The remembered directory comes with a final '/' from a prepared path and without one after a
    // dialog, so both forms must join correctly.
    if (directory.empty() || directory.back() == '/') {
        return directory + title;
    }
    return directory + "/" + title;
}

}  // namespace

const SaveDialogState& save_dialog_state() {
    return state();
}

std::string with_slashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

PathParts split_path(const std::string& given) {
    const std::string path = with_slashes(given);
    PathParts parts;
    const size_t slash = path.rfind('/');
    // Without a slash the name starts at 0 and the directory comes out empty, which
    // prepare_save_dialog reads as none given.
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    parts.directory = path.substr(0, name_start);
    const std::string file = path.substr(name_start);
    // Only the last dot counts: "data\run.1.trk" gives "data/", "run.1" and ".trk".
    const size_t dot = file.rfind('.');
    parts.name = dot == std::string::npos ? file : file.substr(0, dot);
    parts.extension = dot == std::string::npos ? std::string{} : file.substr(dot);
    return parts;
}

void prepare_save_dialog(const std::string& path) {
    SaveDialogState& s = state();
    const PathParts parts = split_path(path);
    if (!parts.directory.empty()) {
        if (fits(parts.directory, save_directory_size)) {
            s.initial_dir = parts.directory;
        }
    } else if (s.initial_dir.empty()) {
        // No directory known yet: the dialog opens in the current one.
        const std::string here = platform::current_directory();
        if (!here.empty()) {
            // The added '/' makes the whole text a directory, so the inner call takes the branch
            // above and cannot recurse again. The outer call then rebuilds the file name and types
            // from its own parts.
            prepare_save_dialog(here == "/" ? here : here + "/");
        }
    }
    const std::string title = parts.name + parts.extension;
    // A path ending in '/' has no name and keeps the title already remembered.
    if (!parts.name.empty() && fits(title, save_title_size)) {
        s.file_title = title;
    }
    const std::string name = joined(s.initial_dir, s.file_title);
    if (fits(name, save_name_size)) {
        s.file_name = name;
    }
    const std::string extension = parts.extension.empty() ? any_extension : parts.extension;
    // ".trk" gives the word "trk"; no extension becomes ".*" and gives "All", which
    // ask_save_file_name recognises in default_ext.
    const std::string word =
        extension.size() > 1 && extension[1] == '*' ? all_word : extension.substr(1);
    s.filter = {{word + " file   (*." + word + ")", "*." + word}, {all_files, all_pattern}};
    s.default_ext = "*." + word;
}

std::optional<std::string> ask_save_file_name(platform::WindowId owner, const std::string& path) {
    if (!path.empty()) {
        prepare_save_dialog(path);
    }
    SaveDialogState& s = state();
    platform::SaveDialogSpec params;
    params.owner = owner;
    params.title = dialog_title;
    params.directory = s.initial_dir;
    // The size test keeps the root "/" from becoming an empty directory.
    if (params.directory.size() > 1 && params.directory.back() == '/') {
        params.directory.pop_back();
    }
    params.file_name = s.file_title;
    params.filters = s.filter;
    // A file of any type gets no extension added to the name typed.
    params.default_extension = s.default_ext == std::string("*.") + all_word ? "" : s.default_ext;
    params.ask_before_overwrite = true;
    params.path_must_exist = true;
    const platform::SaveDialogResult chosen = platform::run_save_dialog(params);
    if (chosen.end != platform::DialogEnd::ok || chosen.path.empty()) {
        return std::nullopt;
    }
    // The chosen directory, without its final '/' unless it is the root, is where the next
    // dialog opens; the chosen file is the one it proposes.
    const PathParts parts = split_path(chosen.path);
    std::string directory = parts.directory;
    if (directory.size() > 1) {
        directory.pop_back();
    }
    if (fits(directory, save_directory_size)) {
        s.initial_dir = directory;
    }
    const std::string title = parts.name + parts.extension;
    if (fits(title, save_title_size)) {
        s.file_title = title;
    }
    if (fits(chosen.path, save_name_size)) {
        s.file_name = chosen.path;
    }
    // Returned whole even when too long to be remembered, so the caller checks its length.
    return chosen.path;
}

}  // namespace ocutrax::file_transfer_ui
