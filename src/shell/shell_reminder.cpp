/*
 * Runs the daily reminder, from the toggle and the time picker to the platform's reminders, and
 * logs what push messaging delivers. The choice is kept in two settings, notificationToggle and
 * notificationTime. Every new reminder goes through ScheduleNotificationWithMessage, which moves
 * it to a moment still to come. Code that changes the toggle itself has to keep
 * updateShowNotifications from taking that for the player's choice: it raises
 * disregardNotificationLaunch or relies on the picker's background being active.
 */
#include <cstdio>

#include "platform/datetime.h"
#include "platform/log.h"
#include "platform/push_messaging.h"
#include "platform/reminders.h"
#include "platform/time_picker.h"
#include "shell/shell.h"

// Gives a twelve-hour time: hour 0 becomes 12 AM and hour 12 becomes 12 PM, so 00:05 reads "12:05
// AM" and 13:05 reads "1:05 PM".
std::string Shell::timeText(int64_t ticks) {
    plat::CivilTime t = plat::civilFromTicks(ticks);
    int h = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d %s", h, t.minute, t.hour < 12 ? "AM" : "PM");
    return buf;
}

void Shell::SetNotificationToggleToCorrectSetting() {
    // The flag must surround the change. Without it, showing a stored "on" could run the toggle's
    // handler and move the reminder to the present time of day.
    disregardNotificationLaunch = true;
    if (notificationOnOffToggle) notificationOnOffToggle->toggle->set(engine.settings().getInt("notificationToggle", 0) == 1);
    disregardNotificationLaunch = false;
}

void Shell::updateShowNotifications() {
    // While the picker is up its own callbacks store the result, so a toggle change made by them
    // must do nothing here. This test comes before the toggle is read at all.
    if (pickerBackground && pickerBackground->active) {
        plat::Log::write("not doing anything");
        return;
    }
    if (disregardNotificationLaunch) {
        plat::Log::write("WOULD HAVE SHOWN NOTIFICATIONS");
        return;
    }
    auto& st = engine.settings();
    if (notificationOnOffToggle->toggle->isOn) {
        plat::Log::write("turning on notifications");
        SetTimeAsNowForDailyReminder();
        gs.analytics->logEvent("added_notifications_to_list", "notify", 1);
        gs.analytics->attributionEvent("turned_on_notifications", {});
    } else {
        plat::Log::write("turning off notifications");
        selectedTimeString1 = "N/A";
        st.setString("notificationTime", "N/A");
        st.setInt("notificationToggle", 0);
        st.save();
        // Off: the platform forgets the reminder too.
        if (engine.services.reminders) engine.services.reminders->cancel();
        disregardNotificationLaunch = true;
        notificationOnOffToggle->toggle->set(false);
        disregardNotificationLaunch = false;
    }
}

void Shell::SetTimeAsNowForDailyReminder() {
    // One day from now is the same time of day tomorrow, already in the future, so the scheduling
    // below leaves it unshifted.
    ScheduleNotificationWithMessage(alert_message, engine.clock().nowTicks() + plat::kTicksPerDay);
    engine.settings().setInt("notificationToggle", 1);
    engine.settings().save();
}

void Shell::turnOnNotificationsFromDialog() {
    // With the reminder already on, going further would replace the time the player picked with
    // the present one.
    if (engine.settings().getInt("notificationToggle", 0) == 1) return;
    SetTimeAsNowForDailyReminder();
    gs.analytics->logEvent("turnOnNotificationsFromDialog", "notify", 1);
    plat::Log::write("should hide home buttons");
}

void Shell::showTimePicker() {
    plat::Log::write("showTimePicker");
    int64_t now = engine.clock().nowTicks();
    if (timeToRemindTextField) timeToRemindTextField->find("Text")->text->text = timeText(now);
    plat::TimePicker* picker = engine.services.timePicker;
    if (!picker) {
        plat::Log::write("no time picker");
        return;
    }
    if (pickerBackground) pickerBackground->active = true;
    int w = engine.screenWidth();
    int s = w / 14;
    // With integer division a window 1400 wide gives s = 100, so the rectangle is 600 by 100 at
    // 50, 100 before toScreenRect converts it.
    plat::Rect anchor = GameScript::toScreenRect({50, static_cast<float>(s), static_cast<float>(w / 2 - 100), static_cast<float>(s)});
    picker->show(
        anchor, now,
        [this](int64_t chosen) {
            // Runs when a time is chosen. The text has to be set before closePickerBackground,
            // which stores it. Both callbacks hold this, so the shell must outlive an open picker.
            notificationTimeOfDay = chosen;
            plat::CivilTime t = plat::civilFromTicks(chosen);
            char full[40];
            std::snprintf(full, sizeof full, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
            plat::Log::write(std::string("Notification time: ") + full);
            selectedTimeString1 = timeText(chosen);
            if (timeToRemindTextField) timeToRemindTextField->find("Text")->text->text = selectedTimeString1;
            ScheduleNotificationWithMessage(alert_message, notificationTimeOfDay);
            // The picker's background is still up: the toggle's handler
            // leaves this change alone, and the close below stores it.
            notificationOnOffToggle->toggle->set(true);
            closePickerBackground();
        },
        [this] {
            // The picker's other way out switches the reminder off altogether: a reminder
            // scheduled earlier is cancelled too, not kept at its old time.
            auto& st = engine.settings();
            selectedTimeString1 = "N/A";
            st.setString("notificationTime", "N/A");
            st.setInt("notificationToggle", 0);
            st.save();
            if (engine.services.reminders) engine.services.reminders->cancel();
            if (pickerBackground) pickerBackground->active = false;
            // The background is already down, so if this change runs the toggle's handler, that
            // takes its off branch and stores the same values once more.
            notificationOnOffToggle->toggle->set(false);
            fadeCalendar(1, 0.1f);
        });
}

void Shell::closePickerBackground() {
    plat::Log::write("closePickerBackground");
    fadeCalendar(1, 0.1f);
    // Only a close with the background up stores a time and switches the reminder on. Any other
    // call just brings the calendar back.
    if (pickerBackground && pickerBackground->active) {
        if (engine.services.timePicker) engine.services.timePicker->hide();
        pickerBackground->active = false;
        auto& st = engine.settings();
        st.setString("notificationTime", selectedTimeString1);
        st.setInt("notificationToggle", 1);
        st.save();
    }
}

void Shell::ScheduleNotificationWithMessage(const std::string& text, int64_t fireDate) {
    // A daily reminder at a time of day: a time already past today is
    // first due tomorrow, not at once.
    int64_t now = engine.clock().nowTicks();
    // Adds as many whole days as are needed to pass now and keeps the time of day. Counted in
    // days, a date of 8.25 at 10.5 is 2.25 behind, so 3 are added and it is due at 11.25. A date
    // equal to now moves by one day.
    if (fireDate <= now) fireDate += ((now - fireDate) / plat::kTicksPerDay + 1) * plat::kTicksPerDay;
    plat::Log::write("S-----ScheduleNotificationWithMessage-----");
    plat::Log::write(plat::ticksToText(fireDate));
    plat::Log::write(text);
    plat::Log::write("E-----ScheduleNotificationWithMessage-----");
    if (engine.services.reminders) engine.services.reminders->scheduleDaily(text, fireDate);
}

void Shell::OnTokenReceived(const std::string& token) {
    // The token identifies this device to the messaging service; only its
    // length goes to the log.
    plat::Log::write("Received Registration Token: (" + std::to_string(token.size()) + " characters)");
    gs.analytics->logEvent("received_push_token");
}

// A message is only counted and written to the log; its link and data start nothing here. The
// notification part may be absent, so it is tested before its fields are read.
void Shell::OnMessageReceived(const plat::PushMessage& e) {
    gs.analytics->logEvent("received_push_note");
    plat::Log::write("Received a new message");
    if (e.notification) {
        if (!e.notification->title.empty()) plat::Log::write("title: " + e.notification->title);
        if (!e.notification->body.empty()) plat::Log::write("body: " + e.notification->body);
        if (!e.notification->channelId.empty()) plat::Log::write("android channel_id: " + e.notification->channelId);
    }
    if (!e.from.empty()) plat::Log::write("from: " + e.from);
    if (!e.link.empty()) plat::Log::write("link: " + e.link);
    if (!e.data.empty()) {
        plat::Log::write("data:");
        for (auto& [k, v] : e.data) plat::Log::write("  " + k + ": " + v);
    }
}

void Shell::ToggleTokenOnInit() {
    plat::PushMessaging* push = engine.services.push;
    if (!push) return;
    // Flips the present setting, so a second call undoes the first.
    bool on = !push->tokenRegistrationOnInitEnabled();
    push->setTokenRegistrationOnInitEnabled(on);
    plat::Log::write(std::string("Set TokenRegistrationOnInitEnabled to ") + (on ? "True" : "False"));
}
