#pragma once
// What the player is told about their files: a save that failed (the
// progress stays in memory and is written again at the next action) and a
// damaged file that was set aside unread. The subsystems report here; the
// shell tells the player, once for each trouble rather than once a frame.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class SaveReport {
public:
    // A write of `name` ("calendar.dat") failed; `retry`, when given, writes
    // it again and says whether that went through.
    void failed(const std::string& name, std::function<bool()> retry = {});
    // A write of `name` went through: its retry goes.
    void saved(const std::string& name);
    // A file could not be read: `name` is where it is now (its set-aside
    // name, "calendar.dat.corrupt"; its own when it was left in place).
    void unreadable(const std::string& name);

    // The player acted: every pending retry runs once.
    void retryPending();
    bool failing() const { return !failing_.empty(); }
    bool failing(const std::string& name) const { return failing_.count(name) != 0; }

    // For the shell. True once after saves start failing (again after they
    // have all gone through since).
    bool takeFailureNotice();
    // The next file set aside that the player has not been told about.
    std::optional<std::string> takeUnreadableNotice();

private:
    std::map<std::string, std::function<bool()>> failing_;
    bool toTell_ = false;
    std::vector<std::string> unreadable_;
};

} // namespace plat
