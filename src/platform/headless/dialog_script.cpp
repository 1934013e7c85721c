// Dialogs answered from the tests' script. Each time the core shows a dialog, the script gives
// it the next step of its answer (a character, a mouse button going down or up over a button,
// or a close), posted as the dialog's own input; the dialog handles it, draws itself again and
// is shown again, which brings the next step. So the answer takes the same road as a user's.
#include <deque>
#include <map>
#include <mutex>

#include "entry/never_destroyed.h"
#include "platform/constants.h"
#include "platform/headless/dialog_script.h"
#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/mouse.h"

namespace ocutrax::platform::headless {

namespace {

struct Step {
    enum What { character, press, release, close } what;
    uint8_t ch = 0;
    int button = 0;
};

struct Answering {
    size_t shown = 0;  // its entry in the record of shown dialogs
    DialogAnswer answer;
    std::deque<Step> steps;
    bool cancel_clicked = false;  // a progress dialog's Cancel, once
    bool question_answered = false;
    bool cancelled = false;  // a dialog still open after its answer: cancelled, once
};

struct Script {
    std::mutex mutex;
    std::deque<DialogAnswer> answers;
    std::vector<ShownDialog> shown;
    std::map<WindowId, Answering> answering;
};

Script& script() {
    static NeverDestroyed<Script> s;
    return *s;
}

void click(std::deque<Step>& steps, int button) {
    steps.push_back({Step::press, 0, button});
    steps.push_back({Step::release, 0, button});
}

template <typename T>
void append_changed(std::vector<T>& list, const T& value) {
    if (list.empty() || list.back() != value) {
        list.push_back(value);
    }
}

void record(ShownDialog& s, const DialogView& v) {
    append_changed(s.messages, v.message);
    s.last_text = v.text;
    s.directory = v.directory;
    s.range = v.range;
    if (v.kind == DialogKind::progress) {
        append_changed(s.positions, v.position);
    }
    s.asked_to_replace = s.asked_to_replace || v.kind == DialogKind::question;
    s.buttons = v.buttons;
    s.width = v.picture.width;
    s.height = v.picture.height;
    s.picture.assign(v.picture.pixels,
                     v.picture.pixels + static_cast<size_t>(v.picture.width) * v.picture.height);
}

// What the dialog is given next, now that it shows this view.
void plan(Answering& a, const DialogView& v) {
    switch (v.kind) {
        case DialogKind::progress:
            if (a.answer.cancel_at >= 0 && v.position >= a.answer.cancel_at && !a.cancel_clicked) {
                a.cancel_clicked = true;
                click(a.steps, dialog_item::cancel);
            }
            break;
        case DialogKind::question:
            if (a.steps.empty()) {
                const bool yes = a.answer.replace && !a.question_answered;
                a.question_answered = true;
                click(a.steps, yes ? dialog_item::ok : dialog_item::cancel);
            }
            break;
        default:
            if (a.steps.empty()) {
                if (a.cancelled) {
                    a.steps.push_back({Step::close});
                } else {
                    a.cancelled = true;
                    click(a.steps, dialog_item::cancel);
                }
            }
            break;
    }
}

void give(WindowId window, const Step& step, const DialogView& v) {
    int32_t x = 0;
    int32_t y = 0;
    for (const auto& [id, r] : v.buttons) {
        if (id == step.button) {
            x = (r.left + r.right) / 2;
            y = (r.top + r.bottom) / 2;
        }
    }
    switch (step.what) {
        case Step::character:
            post_message(window, msg::character, step.ch, 0);
            break;
        case Step::press:
            press_mouse_button_in(window, MouseButton::left, x, y);
            break;
        case Step::release:
            release_mouse_button_in(window, MouseButton::left, x, y);
            break;
        case Step::close:
            post_message(window, msg::close, 0, 0);
            break;
    }
}

}  // namespace

bool show_scripted_dialog(const DialogView& view) {
    Script& s = script();
    std::lock_guard lock(s.mutex);
    auto [it, fresh] = s.answering.try_emplace(view.window);
    Answering& a = it->second;
    if (fresh) {
        ShownDialog shown;
        shown.kind = view.kind;
        shown.title = view.title;
        shown.first_text = view.text;
        s.shown.push_back(shown);
        a.shown = s.shown.size() - 1;
        if (!s.answers.empty()) {
            a.answer = s.answers.front();
            s.answers.pop_front();
        } else if (view.kind != DialogKind::progress) {
            a.answer = DialogAnswer{"", dialog_item::cancel};
        }
        if (view.kind != DialogKind::progress) {
            for (char c : a.answer.typed) {
                a.steps.push_back({Step::character, static_cast<uint8_t>(c)});
            }
            if (a.answer.button == 0) {
                a.steps.push_back({Step::close});
            } else {
                click(a.steps, a.answer.button);
            }
        }
    }
    record(s.shown[a.shown], view);
    plan(a, view);
    if (!a.steps.empty()) {
        const Step step = a.steps.front();
        a.steps.pop_front();
        give(view.window, step, view);
    }
    return true;
}

void hide_scripted_dialog(WindowId dialog) {
    Script& s = script();
    std::lock_guard lock(s.mutex);
    auto it = s.answering.find(dialog);
    if (it != s.answering.end()) {
        s.shown[it->second.shown].open = false;
        s.answering.erase(it);
    }
}

void script_dialogs(std::vector<DialogAnswer> answers) {
    Script& s = script();
    std::lock_guard lock(s.mutex);
    s.answers.assign(answers.begin(), answers.end());
}

std::vector<ShownDialog> shown_dialogs() {
    Script& s = script();
    std::lock_guard lock(s.mutex);
    return s.shown;
}

void clear_shown_dialogs() {
    Script& s = script();
    std::lock_guard lock(s.mutex);
    s.shown.clear();
    s.answering.clear();
}

}  // namespace ocutrax::platform::headless
