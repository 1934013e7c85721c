// The progress dialog: a text above a bar, and Cancel. Its answers go to the procedure that the
// caller gave (or, without one, close the dialog).
#include <algorithm>

#include "platform/constants.h"
#include "platform/core/dialog_window.h"

namespace ocutrax::platform {

using namespace detail;

WindowId create_progress_dialog(const ProgressDialogSpec& params) {
    auto d = std::make_unique<Dialog>();
    d->kind = DialogKind::progress;
    d->title = params.title;
    d->width = across(186);
    d->height = down(79);
    // At least 1, so that the bar never has an empty range and the clamps below keep valid bounds.
    d->range = std::max(params.range, 1);
    // The ids matter: set_progress_text finds its item by id, and Cancel reports its own.
    d->items = {
        Item{.id = dialog_item::progress_text,
             .kind = ItemKind::text,
             .rect = layout(7, 7, 172, 22),
             .text = params.text,
             .centred = true},
        Item{.id = dialog_item::progress_bar,
             .kind = ItemKind::bar,
             .rect = layout(16, 32, 152, 14)},
        Item{.id = dialog_item::cancel,
             .kind = ItemKind::button,
             .rect = layout(68, 58, 50, 14),
             .text = "Cancel",
             .default_button = true},
    };
    d->notify = params.notify;
    // Only records the answer in the dialog; no procedure is called here. Button 0 becomes a close
    // message with parameter 0, and any other button a command carrying the Cancel id.
    d->on_button = [](Dialog& dialog, int button) {
        dialog.notify_pending = true;
        dialog.notify_message = button == 0 ? msg::close : msg::command;
        dialog.notify_parameter = button == 0 ? 0 : static_cast<uintptr_t>(dialog_item::cancel);
    };
    return open_dialog(std::move(d), params.owner);
}

bool set_progress_text(WindowId dialog, const std::string& text) {
    return change_dialog(dialog, [&](Dialog& d) {
        if (Item* item = d.item(dialog_item::progress_text)) {
            item->text = text;
        }
    });
}

// Shrinking the range pulls the position back with it: position 80 of 100 becomes 50 when the
// range drops to 50.
bool set_progress_range(WindowId dialog, int32_t range) {
    return change_dialog(dialog, [&](Dialog& d) {
        d.range = std::max(range, 1);
        d.position = std::clamp(d.position, 0, d.range);
    });
}

// Set the range first, since the position is limited by the current one: 150 in a range of 100 is
// stored as 100, and a later range of 200 does not restore it.
bool set_progress_position(WindowId dialog, int32_t position) {
    return change_dialog(dialog, [&](Dialog& d) { d.position = std::clamp(position, 0, d.range); });
}

}  // namespace ocutrax::platform
