/*
 * Appends analytics, attribution and social events to one local file, one JSON object per line.
 * Each event method builds its object, replaces values whose names look secret, and hands the text
 * to write(), which adds the time. Under the mutex, write() then opens the file if needed, rotates
 * it when the line would pass the size limit, and flushes the line. open() and rotate() rely on
 * that lock and do not take it themselves.
 */
#include "platform/local/event_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/datetime.h"
#include "platform/json.h"
#include "platform/files.h"
#include "platform/log.h"

namespace plat::local {

namespace {

constexpr const char* kWithheld = "[withheld]";

// An empty parameter name gives an empty object, so the event is still written.
Json parameters(const std::string& param, const Json& value) {
    Json p = Json::object();
    if (!param.empty()) p[param] = EventFile::isSecretName(param) ? Json(kWithheld) : value;
    return p;
}

} // namespace

EventFile::EventFile(std::string path, std::function<int64_t()> nowTicks, Options options)
    : path_(std::move(path)), nowTicks_(std::move(nowTicks)), options_(std::move(options)) {
    // A negative count becomes 0, which makes rotate() delete the full file instead of renaming
    // it.
    options_.keepFiles = std::max(0, options_.keepFiles);
    attributionStarted_ = validDevKey(options_.attributionDevKey);
    // The key itself is configuration, not something to log.
    if (!attributionStarted_) Log::write("attribution: no valid developer key configured; attribution events are dropped");
    else Log::write("attribution: started for " + options_.attributionAppId);
}

EventFile::~EventFile() {
    if (file_) std::fclose(file_);
}

// Exactly 22 letters or digits. The unsigned char matters: isalnum is undefined for negative
// values.
bool EventFile::validDevKey(const std::string& key) {
    return key.size() == 22 && std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Matches anywhere in the name and in any case, so "SessionToken" is withheld, but so is
// "session_count".
bool EventFile::isSecretName(const std::string& name) {
    std::string n;
    for (unsigned char c : name) n += static_cast<char>(std::tolower(c));
    for (const char* s : {"password", "passwd", "token", "secret", "credential", "session"})
        if (n.find(s) != std::string::npos) return true;
    return false;
}

// A tick is 100 ns, so dividing by 10000 gives milliseconds: 1234567 becomes .123. The text
// carries no zone.
std::string EventFile::localTimeText(int64_t ticks) {
    CivilTime c = civilFromTicks(ticks);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hour, c.minute, c.second,
                  static_cast<int>(c.subTicks / 10000));
    return buf;
}

void EventFile::logEvent(const std::string& name) {
    write(Json{{"outlet", "analytics"}, {"name", name}, {"parameters", Json::object()}}.dump());
}

void EventFile::logEvent(const std::string& name, const std::string& param, int value) {
    write(Json{{"outlet", "analytics"}, {"name", name}, {"parameters", parameters(param, value)}}.dump());
}

void EventFile::logEvent(const std::string& name, const std::string& param, const std::string& value) {
    write(Json{{"outlet", "analytics"}, {"name", name}, {"parameters", parameters(param, value)}}.dump());
}

void EventFile::attributionEvent(const std::string& name, const std::map<std::string, std::string>& params) {
    if (!attributionStarted_) return;
    Json p = Json::object();
    for (auto& [k, v] : params) p[k] = isSecretName(k) ? std::string(kWithheld) : v;
    write(Json{{"outlet", "attribution"}, {"name", name}, {"parameters", p}}.dump());
}

void EventFile::socialEvent(const std::string& name) { socialEvent(name, std::nullopt, {}); }

// A valueToSum of 0.1f widens to about 0.1000000015; rounding to six decimals writes 0.1. Without
// a value the field is left out.
void EventFile::socialEvent(const std::string& name, std::optional<float> valueToSum, const SocialParams& params) {
    Json p = Json::object();
    for (auto& [k, v] : params) {
        if (isSecretName(k)) p[k] = kWithheld;
        else if (std::holds_alternative<int>(v)) p[k] = std::get<int>(v);
        else p[k] = std::get<std::string>(v);
    }
    Json line{{"outlet", "social"}, {"name", name}, {"parameters", p}};
    // A 32-bit value written with the digits it has, not its double widening.
    if (valueToSum) line["value_to_sum"] = std::round(static_cast<double>(*valueToSum) * 1e6) / 1e6;
    write(line.dump());
}

bool EventFile::open() {
    if (file_) return true;
    std::filesystem::path p(path_);
    std::error_code ec;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    // A FIFO would block the open, a device would take the lines.
    if (std::string what = Files::notRegular(path_); !what.empty()) {
        // failed_ keeps a lasting problem to one log line instead of one per event; a successful
        // open clears it.
        if (!failed_) Log::write("events: " + path_ + " is " + what + ", not a regular file; no events are kept");
        failed_ = true;
        return false;
    }
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) {
        if (!failed_) Log::write("events: cannot open " + path_);
        failed_ = true;
        return false;
    }
    struct stat st {};
    // Starting from the existing length makes the limit count lines from earlier runs too.
    size_ = ::fstat(fileno(file_), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    failed_ = false;
    return true;
}

void EventFile::rotate() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    auto numbered = [this](int n) { return path_ + "." + std::to_string(n); };
    if (options_.keepFiles == 0) {
        std::filesystem::remove(path_, ec);
    } else {
        std::filesystem::remove(numbered(options_.keepFiles), ec);
        // Goes from the highest number down so that no file is overwritten before it has moved.
        // With keepFiles 3, .3 is deleted, .2 becomes .3, .1 becomes .2, and the current file
        // becomes .1.
        for (int n = options_.keepFiles - 1; n >= 1; --n)
            if (std::filesystem::exists(numbered(n), ec)) std::filesystem::rename(numbered(n), numbered(n + 1), ec);
        std::filesystem::rename(path_, numbered(1), ec);
    }
    size_ = 0;
}

// The body must be a JSON object with at least one member, since the time is joined on with a
// comma in place of the closing brace.
void EventFile::write(const std::string& body) {
    // The time goes last so that a line reads outlet, name, parameters, time.
    std::string line = body;
    line.pop_back(); // the closing brace
    // The clock is called before the lock is taken, so it must tolerate calls from several threads
    // at once.
    line += ",\"time\":\"" + localTimeText(nowTicks_ ? nowTicks_() : 0) + "\"}\n";
    std::lock_guard<std::mutex> lock(mu_);
    if (!open()) return;
    // With a limit of 1000 and 950 bytes written, a 50-byte line still fits and a 51-byte line
    // rotates. An empty file takes a line of any length, as rotating would not help.
    if (size_ > 0 && size_ + line.size() > options_.maxBytes) {
        rotate();
        if (!open()) return;
    }
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        if (!failed_) Log::write("events: cannot write " + path_);
        failed_ = true;
        return;
    }
    size_ += line.size();
}

} // namespace plat::local
