/*
 * Edits a text in memory and reports whether a keystroke changed anything. Characters come in
 * through type and caret keys through key; both share a selection flag that covers the whole text
 * or nothing. A keystroke that is acted on drops the flag, so set_text has to run again before the
 * whole text is selected once more. The caret stays between 0 and the length of the text.
 */
#include "platform/core/edit_box.h"

#include "platform/constants.h"

namespace ocutrax::platform::detail {

namespace {
char capital(char c, bool upper_case) {
    return upper_case && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

void EditBox::set_text(const std::string& text) {
    text_.clear();
    for (char c : text) {
        text_ += capital(c, upper_case_);
    }
    caret_ = text_.size();
    all_selected_ = true;
}

bool EditBox::type(uint8_t character) {
    if (character == 8) {
        if (all_selected()) {
            text_.clear();
            caret_ = 0;
        } else if (caret_ > 0) {
            text_.erase(--caret_, 1);
        } else {
            return false;
        }
        all_selected_ = false;
        return true;
    }
    if (character < 32 || character > 126) {
        return false;
    }
    if (all_selected()) {
        text_.clear();
        caret_ = 0;
    }
    all_selected_ = false;
    // A cleared selection leaves room, since a limit of 0 means none and any other is at least 1.
    if (!room()) {
        return false;
    }
    text_.insert(caret_++, 1, capital(static_cast<char>(character), upper_case_));
    return true;
}

bool EditBox::key(uint32_t virtual_key) {
    const size_t before = caret_;
    const std::string old = text_;
    switch (virtual_key) {
        case vk::del:
            if (all_selected()) {
                text_.clear();
                caret_ = 0;
            } else if (caret_ < text_.size()) {
                text_.erase(caret_, 1);
            }
            break;
        case vk::left:
            caret_ = all_selected() ? 0 : (caret_ > 0 ? caret_ - 1 : 0);
            break;
        case vk::right:
            caret_ = caret_ < text_.size() ? caret_ + 1 : caret_;
            break;
        case vk::home:
            caret_ = 0;
            break;
        case vk::end:
            caret_ = text_.size();
            break;
        default:
            return false;
    }
    // With "abc" selected, End moves nothing, yet losing the selection counts as a change.
    const bool was_selected = all_selected();
    all_selected_ = false;
    return caret_ != before || text_ != old || was_selected;
}

}  // namespace ocutrax::platform::detail
