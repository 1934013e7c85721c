// The save-as dialog: the directory it saves in, a file name to type, the first type of file it
// offers, and Save and Cancel. The name is checked when Save is pressed: a name that is empty or
// a pattern, or whose directory does not exist, is refused with a message and the dialog stays
// open; an existing file is replaced only when the user answers Yes to the question.
#include <filesystem>
#include <system_error>

#include "platform/core/dialog_window.h"

namespace ocutrax::platform {

using namespace detail;

namespace {

constexpr int directory_line = 2001;
constexpr int type_line = 2002;
const char* const save_label = "Save";
const char* const cancel_label = "Cancel";

// A backslash in a name the user or the caller gives is taken as '/'.
std::string with_slashes(std::string s) {
    for (char& c : s) {
        if (c == '\\') {
            c = '/';
        }
    }
    return s;
}

// "trk", ".trk" and "*.trk" all add ".trk"; "", "*" and "*.*" add nothing.
std::string extension_to_add(const std::string& given) {
    std::string e = given;
    if (e.rfind("*.", 0) == 0) {
        e = e.substr(2);
    } else if (!e.empty() && e[0] == '.') {
        e = e.substr(1);
    }
    return e == "*" ? std::string{} : e;
}

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

struct Rules {
    std::string extension;
    bool ask_before_overwrite = true;
    bool path_must_exist = true;
};

void set_message(Dialog& d, const std::string& text) {
    d.item(dialog_item::prompt)->text = text;
}

void ask_whether_to_replace(Dialog& d, const std::string& path) {
    d.kind = DialogKind::question;
    d.result = path;
    set_message(d, std::filesystem::path(path).filename().string() +
                       " already exists.\nDo you want to replace it?");
    d.item(dialog_item::ok)->text = "Yes";
    d.item(dialog_item::cancel)->text = "No";
}

void back_to_the_name(Dialog& d) {
    d.kind = DialogKind::save;
    d.result.clear();
    set_message(d, "");
    d.item(dialog_item::ok)->text = save_label;
    d.item(dialog_item::cancel)->text = cancel_label;
}

void end(Dialog& d, DialogEnd how) {
    d.done = true;
    d.end = how;
}

// Save pressed: the typed name checked and made a path, then saved, asked about, or refused.
void save_pressed(Dialog& d, const Rules& rules) {
    namespace fs = std::filesystem;
    const std::string name = with_slashes(trimmed(d.edit.text()));
    if (name.empty()) {
        set_message(d, "Type a name for the file.");
        return;
    }
    if (name.find_first_of("*?") != std::string::npos) {
        set_message(d, "A file name cannot hold * or ?.");
        return;
    }
    std::string path = name[0] == '/' ? name : (fs::path(d.directory) / name).string();
    if (!rules.extension.empty() && !fs::path(path).has_extension()) {
        path += "." + rules.extension;
    }
    std::error_code error;
    const fs::path folder = fs::path(path).parent_path();
    if (rules.path_must_exist && !fs::is_directory(folder.empty() ? "." : folder, error)) {
        set_message(d, "The folder " + folder.string() + " does not exist.");
        return;
    }
    if (fs::is_directory(path, error)) {
        set_message(d, path + " is a folder.");
        return;
    }
    if (rules.ask_before_overwrite && fs::exists(path, error)) {
        ask_whether_to_replace(d, path);
        return;
    }
    d.result = path;
    end(d, DialogEnd::ok);
}

}  // namespace

SaveDialogResult run_save_dialog(const SaveDialogSpec& params) {
    namespace fs = std::filesystem;
    auto d = std::make_unique<Dialog>();
    d->kind = DialogKind::save;
    d->title = params.title;
    d->width = 360;
    d->height = 150;
    const fs::path given = with_slashes(params.file_name);
    std::error_code error;
    d->directory = !params.directory.empty() ? with_slashes(params.directory)
                   : given.has_parent_path() ? given.parent_path().string()
                                             : fs::current_path(error).string();
    d->edit.set_text(given.filename().string());
    const std::string type =
        params.filters.empty() ? std::string{} : "Save as type: " + params.filters.front().first;
    d->items = {
        Item{.id = directory_line,
             .kind = ItemKind::text,
             .rect = {10, 10, 350, 26},
             .text = "Save in: " + d->directory},
        Item{.id = 0, .kind = ItemKind::text, .rect = {10, 40, 80, 56}, .text = "File name:"},
        Item{.id = dialog_item::edit, .kind = ItemKind::edit, .rect = {82, 36, 350, 58}},
        Item{.id = type_line, .kind = ItemKind::text, .rect = {10, 66, 350, 82}, .text = type},
        Item{.id = dialog_item::prompt,
             .kind = ItemKind::text,
             .rect = {10, 86, 350, 114},
             .text = ""},
        Item{.id = dialog_item::ok,
             .kind = ItemKind::button,
             .rect = {184, 118, 259, 141},
             .text = save_label,
             .default_button = true},
        Item{.id = dialog_item::cancel,
             .kind = ItemKind::button,
             .rect = {270, 118, 345, 141},
             .text = cancel_label},
    };
    const Rules rules{extension_to_add(params.default_extension), params.ask_before_overwrite,
                      params.path_must_exist};
    d->on_button = [rules](Dialog& dialog, int button) {
        if (dialog.kind == DialogKind::question) {
            if (button == dialog_item::ok) {
                end(dialog, DialogEnd::ok);
            } else {
                back_to_the_name(dialog);  // No, or the question closed: choose again
            }
            return;
        }
        if (button == dialog_item::ok) {
            save_pressed(dialog, rules);
        } else {
            end(dialog, button == dialog_item::cancel ? DialogEnd::cancel : DialogEnd::closed);
        }
    };
    SaveDialogResult r;
    r.end = run_modal(std::move(d), params.owner, r.path);
    return r;
}

}  // namespace ocutrax::platform
