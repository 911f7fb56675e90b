/*
 * Keeps one daily reminder in memory and mirrors it to a JSON file in the cloud folder, so a later
 * run picks it up in the constructor. Scheduling and cancelling change the fields first, then
 * store() brings the file in line and logEntry() adds a line to the log. poll() has to be called
 * regularly: it compares the clock with the next moment, moves that moment on and hands the text
 * to the replaceable notify function, which starts out as the D-Bus one here.
 */
#include "platform/local/local_reminders.h"

#include <dbus/dbus.h>

#include <cstdlib>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"

namespace plat::local {

bool desktopNotification(const std::string& title, const std::string& body) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
    DBusError err;
    dbus_error_init(&err);
    // A private connection belongs to this call alone, so it has to be both closed and
    // unreferenced at the end; a shared one must not be closed by its users.
    DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
    if (!c) {
        dbus_error_free(&err);
        return false;
    }
    // Bus connections obtained this way end the process by default when the bus goes away; the
    // game must outlive its session bus.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    bool shown = false;
    if (dbus_bus_name_has_owner(c, "org.freedesktop.Notifications", &err)) {
        DBusMessage* m = dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                      "org.freedesktop.Notifications", "Notify");
        if (m) {
            const char* app = "Solitaire";
            const char* icon = "";
            const char* summary = title.c_str();
            const char* text = body.c_str();
            dbus_uint32_t replaces = 0;
            dbus_int32_t timeout = -1;
            DBusMessageIter it, sub;
            dbus_message_iter_init_append(m, &it);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &app);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replaces);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &icon);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &summary);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &text);
            // The two empty containers still have to be opened and closed: Notify's signature
            // includes an action list and a hint map, and the service rejects a call whose
            // arguments do not match.
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &sub);
            dbus_message_iter_close_container(&it, &sub);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &sub);
            dbus_message_iter_close_container(&it, &sub);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &timeout);
            // Blocks the caller for up to 1000 ms. An error reply or a timeout gives null and
            // fills err, which counts as not shown.
            DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, m, 1000, &err);
            shown = reply != nullptr;
            if (reply) dbus_message_unref(reply);
            dbus_message_unref(m);
        }
    }
    if (dbus_error_is_set(&err)) dbus_error_free(&err);
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return shown;
}

LocalReminders::LocalReminders(std::string cloudDir, std::function<int64_t()> nowTicks)
    : notify(desktopNotification), cloudDir_(std::move(cloudDir)), now_(std::move(nowTicks)) {
    std::string path = cloudDir_ + "/reminder.json";
    auto parsed = readOwnJsonObject(path, "reminders: no reminder");
    if (!parsed) return;
    std::optional<int64_t> ticks;
    std::string text;
    {
        const Json& v = *parsed;
        auto next = v.find("next");
        auto t = v.find("text");
        if (next != v.end() && next->is_string()) ticks = ticksFromText(next->get<std::string>());
        if (t != v.end() && t->is_string()) text = t->get<std::string>();
        else ticks.reset();
    }
    // Both parts are needed: a missing or non-text "text" has reset the moment above, so a
    // half-readable file is set aside as a whole and nothing is scheduled.
    if (!ticks) {
        setAsideUnreadable(path, "reminders: no reminder", "no \"next\" moment and \"text\"");
        return;
    }
    scheduled_ = true;
    next_ = *ticks;
    text_ = text;
}

// Keeps the rule that the file exists only while a reminder is scheduled. A failed write is
// logged, and the schedule in memory still holds for this run.
void LocalReminders::store() {
    std::string path = cloudDir_ + "/reminder.json";
    if (!scheduled_) {
        Files::remove(path);
        return;
    }
    Json o = {{"next", ticksToText(next_)}, {"text", text_}};
    Files::ensurePrivateDir(cloudDir_);
    if (!Files::writeAtomic(path, o.dump())) Log::write("reminders: cannot write " + path);
}

void LocalReminders::logEntry(const std::string& line) {
    CivilTime t = civilFromTicks(now_());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute, t.second);
    Files::ensurePrivateDir(cloudDir_);
    Files::appendText(logPath(), stamp + line + "\n");
}

// Replaces any earlier reminder. A first moment already past is accepted and comes due at the next
// poll().
void LocalReminders::scheduleDaily(const std::string& text, int64_t firstTicks) {
    scheduled_ = true;
    next_ = firstTicks;
    text_ = text;
    store();
    CivilTime t = civilFromTicks(firstTicks);
    char when[48];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    logEntry(std::string("scheduled daily from ") + when + ": " + text);
}

void LocalReminders::cancel() {
    if (!scheduled_) return;
    scheduled_ = false;
    store();
    logEntry("cancelled");
}

// True means a reminder was due, even when it only reached the log. With next_ at day 1 09:00 and
// the clock at day 3 10:00, the loop moves next_ to day 4 09:00 and the text is shown once.
bool LocalReminders::poll() {
    if (!scheduled_) return false;
    int64_t now = now_();
    if (now < next_) return false;
    while (next_ <= now) next_ += kTicksPerDay;
    // Saved before showing, so a run that ends during the notification does not show the same
    // reminder again at the next start.
    store();
    bool shown = notify && notify("Solitaire", text_);
    logEntry(std::string(shown ? "shown: " : "due (no notification service): ") + text_);
    return true;
}

} // namespace plat::local
