/*
 * Follows the daily reminder from the options toggle, the time picker and the dialog button to
 * what is scheduled, stored and reported. The toggle, its stored value and the chosen time have to
 * stay in step, with "N/A" meaning that no time is chosen. The fixture's reminders object records
 * what was scheduled and how often it was cancelled. Twelve-hour time text and the reporting of
 * push messages are tested here as well.
 */
#include "shell_world.h"

class Reminder : public ShellWorld {
protected:
    void SetUp() override {
        ShellWorld::SetUp();
        boot();
        acceptAndFinishTutorial();
    }
    // Asks the shell on each call, so no pointer is kept across a restart.
    plat::SceneObject* toggle() { return shell->notificationOnOffToggle; }
};

TEST_F(Reminder, OpeningTheOptionsWithTheReminderOnSetsTheToggleWithoutScheduling) {
    // Stored before the dialog opens, so the toggle is switched on by the shell and not by the
    // player. That must only be logged, or each opening would schedule another reminder.
    settings().setInt("notificationToggle", 1);
    shell->showOptions();
    EXPECT_TRUE(toggle()->toggle->isOn);
    EXPECT_TRUE(reminders.scheduled.empty());
    EXPECT_TRUE(plat::Log::contains("WOULD HAVE SHOWN NOTIFICATIONS"));
    EXPECT_EQ(events.count("added_notifications_to_list"), 0);
}

TEST_F(Reminder, ThePlayersToggleSchedulesADayAheadAndOffForgetsIt) {
    shell->showOptions();
    // No frame runs between this reading and the toggle, so the reminder must lie exactly one day
    // of ticks ahead.
    int64_t now = engine->clock().nowTicks();
    toggle()->toggle->set(true);
    ASSERT_EQ(reminders.scheduled.size(), 1u);
    EXPECT_EQ(reminders.scheduled[0].text, "Your daily challenge awaits!");
    EXPECT_EQ(reminders.scheduled[0].ticks, now + plat::kTicksPerDay);
    EXPECT_EQ(settings().getInt("notificationToggle"), 1);
    EXPECT_EQ(events.count("added_notifications_to_list"), 1);
    EXPECT_EQ(events.count("turned_on_notifications"), 1);

    // Switching off clears the time in the store and in the shell's own copy, and cancels once.
    toggle()->toggle->set(false);
    EXPECT_EQ(settings().getInt("notificationToggle"), 0);
    EXPECT_EQ(settings().getString("notificationTime"), "N/A");
    EXPECT_EQ(shell->selectedTimeString1, "N/A");
    EXPECT_EQ(reminders.cancels, 1);
    EXPECT_FALSE(toggle()->toggle->isOn);
}

TEST_F(Reminder, AChosenTimeIsShownStoredAndScheduled) {
    shell->showOptions();
    shell->showTimePicker();
    ASSERT_TRUE(picker->isShown());
    EXPECT_TRUE(shell->pickerBackground->active);
    // 10:00 on the clock: one hour on and five minutes past makes 11:05 AM,
    // then the half day turns it to 11:05 PM.
    picker->stepHour(1);
    picker->stepMinute(5);
    picker->flipHalfDay();
    picker->confirm();
    EXPECT_FALSE(picker->isShown());
    EXPECT_FALSE(shell->pickerBackground->active);
    EXPECT_EQ(shell->selectedTimeString1, "11:05 PM");
    EXPECT_EQ(settings().getString("notificationTime"), "11:05 PM");
    EXPECT_EQ(settings().getInt("notificationToggle"), 1);
    EXPECT_TRUE(toggle()->toggle->isOn);
    // Confirming both turns the toggle on and schedules the chosen time. There must be a single
    // entry, for 11 + 12 = 23 hours and 5 minutes, not a second one a day ahead from the toggle.
    ASSERT_EQ(reminders.scheduled.size(), 1u);
    EXPECT_EQ(reminders.scheduled[0].ticks, plat::ticksFromCivil({2026, 3, 2, 23, 5, 0, 0}));
    EXPECT_EQ(reminders.cancels, 0);
    // The options show the stored time after a restart.
    restart(start() + minutes(5));
    EXPECT_EQ(shell->selectedTimeString1, "11:05 PM");
    EXPECT_TRUE(toggle()->toggle->isOn);
}

TEST_F(Reminder, CancellingThePickerTurnsTheReminderOff) {
    shell->showOptions();
    // Turned on first, so that dismissing the picker has a scheduled reminder to cancel. The check
    // at the end accepts more than one cancel.
    toggle()->toggle->set(true);
    shell->showTimePicker();
    picker->dismiss();
    EXPECT_FALSE(toggle()->toggle->isOn);
    EXPECT_EQ(settings().getString("notificationTime"), "N/A");
    EXPECT_EQ(settings().getInt("notificationToggle"), 0);
    EXPECT_FALSE(shell->pickerBackground->active);
    EXPECT_GE(reminders.cancels, 1);
}

TEST_F(Reminder, TheToggleIsLeftAloneWhileThePickerIsOpen) {
    shell->showOptions();
    shell->showTimePicker();
    // While the picker is open a change of the toggle is only logged. Otherwise it would schedule
    // a reminder before the player had settled on a time.
    toggle()->toggle->set(true);
    EXPECT_TRUE(plat::Log::contains("not doing anything"));
    EXPECT_TRUE(reminders.scheduled.empty());
    // Closing the background keeps the time chosen so far and the reminder on.
    shell->closePickerBackground();
    EXPECT_FALSE(picker->isShown());
    EXPECT_EQ(settings().getInt("notificationToggle"), 1);
    EXPECT_EQ(settings().getString("notificationTime"), "N/A");
}

TEST_F(Reminder, TheDialogButtonTurnsItOnOnlyOnce) {
    shell->turnOnNotificationsFromDialog();
    EXPECT_EQ(reminders.scheduled.size(), 1u);
    EXPECT_EQ(settings().getInt("notificationToggle"), 1);
    EXPECT_EQ(events.count("turnOnNotificationsFromDialog"), 1);
    // The second call finds the reminder already on, so it neither schedules nor reports again.
    shell->turnOnNotificationsFromDialog();
    EXPECT_EQ(reminders.scheduled.size(), 1u);
    EXPECT_EQ(events.count("turnOnNotificationsFromDialog"), 1);
}

// timeText is static, so no game is needed. The cases sit at the turns of the clock: hours 0 and
// 12 both read 12, 19 becomes 19 - 12 = 7, and minutes keep two digits, as in 7:05.
TEST(ReminderText, TwelveHourClock) {
    struct Case { int h, m; const char* text; };
    for (Case c : {Case{19, 5, "7:05 PM"}, Case{0, 0, "12:00 AM"}, Case{12, 30, "12:30 PM"}, Case{9, 59, "9:59 AM"}, Case{23, 1, "11:01 PM"}})
        EXPECT_EQ(Shell::timeText(plat::ticksFromCivil({2026, 6, 1, c.h, c.m, 0, 0})), c.text);
}

TEST_F(Reminder, PushMessagesAreReportedAndLoggedWithTheirParts) {
    plat::PushMessage m;
    // Title, body, channel, sender, link and data are all filled in, so each has a log line to
    // look for.
    m.notification = plat::PushNotification{"Hello", "New challenges", "daily"};
    m.from = "server";
    m.link = "https://example.org/x";
    m.data = {{"kind", "promo"}, {"gems", "5"}};
    shell->OnMessageReceived(m);
    EXPECT_EQ(events.count("received_push_note"), 1);
    for (const char* line : {"Received a new message", "title: Hello", "body: New challenges", "android channel_id: daily", "from: server",
                             "link: https://example.org/x", "data:", "  gems: 5", "  kind: promo"})
        EXPECT_TRUE(plat::Log::contains(line)) << line;
    // The arrival of a token is counted and logged, but its text must stay out of the log, which
    // the last check makes sure of.
    shell->OnTokenReceived("tok-123456");
    EXPECT_EQ(events.count("received_push_token"), 1);
    EXPECT_TRUE(plat::Log::contains("Received Registration Token"));
    EXPECT_FALSE(plat::Log::contains("tok-123456"));
}
