// Records every notice and alert, writes each notice to standard error, then hands it to the
// backend that shows and plays it.
#include "platform/notice.h"
#include "entry/never_destroyed.h"

#include <cstdio>
#include <mutex>

#include "platform/core/backend.h"

namespace ocutrax::platform {

namespace {

struct NoticeLog {
    std::mutex mutex;
    std::vector<NoticeRecord> notices;
    std::vector<uint32_t> alerts;
};

NoticeLog& notice_log() {
    static NeverDestroyed<NoticeLog> log;
    return *log;
}

// The notice as one line of standard error, so that a program without a display (or whose
// user is away) never fails silently: a line break in the text becomes a space.
void write_notice_line(const std::string& text, const std::string& caption) {
    std::string line = "ocutrax: " + caption + ": " + text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

int32_t show_notice(const std::string& text, const std::string& caption, uint32_t style) {
    write_notice_line(text, caption);
    {
        NoticeLog& log = notice_log();
        std::lock_guard lock(log.mutex);
        log.notices.push_back(NoticeRecord{text, caption, style});
    }
    // Not under the log's lock: a real notice blocks until the user closes it.
    return active_backend().show_notice(text.c_str(), caption.c_str(), style);
}

void alert_sound(uint32_t kind) {
    {
        NoticeLog& log = notice_log();
        std::lock_guard lock(log.mutex);
        log.alerts.push_back(kind);
    }
    active_backend().alert_sound(kind);
}

std::vector<NoticeRecord> shown_notices() {
    NoticeLog& log = notice_log();
    std::lock_guard lock(log.mutex);
    return log.notices;
}

std::vector<uint32_t> played_alerts() {
    NoticeLog& log = notice_log();
    std::lock_guard lock(log.mutex);
    return log.alerts;
}

void clear_notices() {
    NoticeLog& log = notice_log();
    std::lock_guard lock(log.mutex);
    log.notices.clear();
    log.alerts.clear();
}

}  // namespace ocutrax::platform
