#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/reminders.h"

namespace plat::local {

// The embedded reminder service. The schedule is kept in "reminder.json" in
// the cloud folder, so it holds across runs; while the game runs, poll()
// shows a reminder that has come due as a desktop notification through the
// session bus's notification service, or, where there is none, as a line
// in "reminders.log" beside it. Every scheduling and cancelling is logged
// there too.
class LocalReminders : public Reminders {
public:
    LocalReminders(std::string cloudDir, std::function<int64_t()> nowTicks);

    void scheduleDaily(const std::string& text, int64_t firstTicks) override;
    void cancel() override;
    // Shows the reminder when it is due and moves it to the next day; true
    // when it was shown. A reminder missed by more than a day is shown once.
    bool poll();

    bool scheduled() const { return scheduled_; }
    int64_t nextTicks() const { return next_; }
    const std::string& text() const { return text_; }
    std::string logPath() const { return cloudDir_ + "/reminders.log"; }
    // How a due reminder reaches the player; false when it could not be
    // shown (the log line is written instead). The desktop one by default.
    std::function<bool(const std::string& title, const std::string& body)> notify;

private:
    void store();
    void logEntry(const std::string& line);
    std::string cloudDir_;
    std::function<int64_t()> now_;
    bool scheduled_ = false;
    int64_t next_ = 0;
    std::string text_;
};

// A notification through org.freedesktop.Notifications on the session bus;
// false when there is no session bus or nobody owns that name.
bool desktopNotification(const std::string& title, const std::string& body);

} // namespace plat::local
