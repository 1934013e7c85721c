// The text of an edit box and what typing does to it: a caret, the whole text selected when the
// box is given its text (so the first character typed replaces it), a limit on its length and,
// if asked, letters turned to capitals as they are typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ocutrax::platform::detail {

class EditBox {
  public:
    EditBox() = default;
    EditBox(size_t limit, bool upper_case) : limit_(limit), upper_case_(upper_case) {}

    // Replaces the text (letters made capitals in an upper-case box); the caret goes to its end
    // and all of it is selected.
    void set_text(const std::string& text);
    // A character message: a printable character is inserted at the caret (replacing the
    // selection) while the limit allows; backspace (8) deletes before the caret, or the
    // selection. Other characters do nothing. True when the text or the caret changed.
    bool type(uint8_t character);
    // A key-down: Delete, Left, Right, Home and End. True when the text or the caret changed.
    bool key(uint32_t virtual_key);

    const std::string& text() const { return text_; }
    size_t caret() const { return caret_; }
    bool all_selected() const { return all_selected_ && !text_.empty(); }
    size_t limit() const { return limit_; }

  private:
    bool room() const { return limit_ == 0 || text_.size() < limit_; }

    std::string text_;
    size_t caret_ = 0;
    bool all_selected_ = false;
    size_t limit_ = 0;
    bool upper_case_ = false;
};

}  // namespace ocutrax::platform::detail
