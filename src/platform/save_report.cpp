/*
 * Keeps failed saves by name with their retries and queues unreadable files, so that each notice
 * is taken once.
 */
#include "platform/save_report.h"

namespace plat {

void SaveReport::failed(const std::string& name, std::function<bool()> retry) {
    // Tested before the insert: a second name failing while the first is still pending raises no
    // new notice.
    if (failing_.empty()) toTell_ = true;
    failing_[name] = std::move(retry);
}

void SaveReport::saved(const std::string& name) {
    failing_.erase(name);
    // Trouble that clears before the notice is taken goes untold.
    if (failing_.empty()) toTell_ = false;
}

void SaveReport::unreadable(const std::string& name) { unreadable_.push_back(name); }

void SaveReport::retryPending() {
    // A retry reports again (failed or saved), so it runs on a copy.
    auto pending = failing_;
    // An entry without a retry is skipped and stays failing until saved() names it.
    for (auto& [name, retry] : pending)
        if (retry && retry()) saved(name);
}

bool SaveReport::takeFailureNotice() {
    bool tell = toTell_;
    toTell_ = false;
    return tell;
}

std::optional<std::string> SaveReport::takeUnreadableNotice() {
    if (unreadable_.empty()) return std::nullopt;
    std::string name = unreadable_.front();
    unreadable_.erase(unreadable_.begin());
    return name;
}

} // namespace plat
