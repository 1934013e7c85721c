#include "file_transfer_ui/edit_dialog.h"

#include <algorithm>
#include <cstring>

#include "display/graphics_environment.h"
#include "platform/dialogs.h"

namespace ocutrax::file_transfer_ui {

namespace {

constexpr char default_title[] = "Create TRK file";
constexpr char default_prompt[] = "Enter an 8-character name for the TRK file:";

}  // namespace

int16_t run_text_dialog(platform::WindowId owner, const char* title, const char* prompt, char* text,
                        int16_t limit) {
    if (text == nullptr) {
        return -1;
    }
    // The room the caller gave: the limit's characters and a NUL. With no limit the box takes
    // any length but OK can hand back nothing more than the NUL.
    const size_t room = limit > 0 ? static_cast<size_t>(limit) : 0;
    platform::EditDialogSpec params;
    params.owner = display::bring_window_forward(owner);
    params.title = title != nullptr ? title : default_title;
    params.prompt = prompt != nullptr ? prompt : default_prompt;
    params.text = text;
    params.limit = room;
    params.upper_case = true;
    const platform::EditDialogResult r = platform::run_edit_dialog(params);
    switch (r.end) {
        case platform::DialogEnd::ok: {
            const size_t n = std::min(r.text.size(), room);
            std::memcpy(text, r.text.data(), n);
            text[n] = '\0';
            return 0;
        }
        case platform::DialogEnd::cancel:
            return 1;
        default:
            return -1;
    }
}

}  // namespace ocutrax::file_transfer_ui
