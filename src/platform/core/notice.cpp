// Records every notice and alert, then hands it to the backend that shows and plays it.
#include "platform/notice.h"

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
    static NoticeLog log;
    return log;
}

}  // namespace

int32_t show_notice(const std::string& text, const std::string& caption, uint32_t style) {
    {
        NoticeLog& log = notice_log();
        std::lock_guard lock(log.mutex);
        log.notices.push_back(NoticeRecord{text, caption, style});
    }
    // Not under the log's lock: a real notice blocks until the user closes it.
    return notice_backend().show_notice(text.c_str(), caption.c_str(), style);
}

void alert_sound(uint32_t kind) {
    {
        NoticeLog& log = notice_log();
        std::lock_guard lock(log.mutex);
        log.alerts.push_back(kind);
    }
    notice_backend().alert_sound(kind);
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
