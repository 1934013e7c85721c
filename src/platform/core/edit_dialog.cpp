// The edit dialog: a prompt, an edit box, OK and Cancel.
#include "platform/core/dialog_window.h"

namespace ocutrax::platform {

using namespace detail;

// Builds the dialog, hands it over to run_modal and returns how it ended together with the text.
EditDialogResult run_edit_dialog(const EditDialogSpec& params) {
    auto d = std::make_unique<Dialog>();
    d->kind = DialogKind::edit;
    d->title = params.title;
    d->width = across(186);
    d->height = down(74);
    d->edit = EditBox(params.limit, params.upper_case);
    // The text goes in after the box is assigned, because the assignment replaces the whole box
    // and set_text needs its upper-case setting.
    d->edit.set_text(params.text);
    // The buttons are centred as a pair: they reach from 35 to 151 of the 186 units, which leaves
    // 35 on both sides.
    d->items = {
        Item{.id = dialog_item::prompt,
             .kind = ItemKind::text,
             .rect = layout(10, 7, 165, 15),
             .text = params.prompt,
             .centred = true},
        Item{.id = dialog_item::edit, .kind = ItemKind::edit, .rect = layout(49, 28, 87, 12)},
        Item{.id = dialog_item::ok,
             .kind = ItemKind::button,
             .rect = layout(35, 53, 50, 14),
             .text = "OK",
             .default_button = true},
        Item{.id = dialog_item::cancel,
             .kind = ItemKind::button,
             .rect = layout(101, 53, 50, 14),
             .text = "Cancel"},
    };
    const size_t limit = params.limit;
    // The result is filled in whichever way the dialog ends, so end tells whether the text was
    // accepted.
    d->on_button = [limit](Dialog& dialog, int button) {
        dialog.done = true;
        dialog.end = button == dialog_item::ok       ? DialogEnd::ok
                     : button == dialog_item::cancel ? DialogEnd::cancel
                                                     : DialogEnd::closed;
        // A text given longer than the limit is cut to it, as the box's text is taken.
        dialog.result = limit > 0 ? dialog.edit.text().substr(0, limit) : dialog.edit.text();
    };
    EditDialogResult r;
    r.end = run_modal(std::move(d), params.owner, r.text);
    return r;
}

}  // namespace ocutrax::platform
