/*
 * Holds the built-in economy values, starts the remote fetch and answers typed reads. Control runs
 * from InitializeRemoteConfig through the fetch to FetchComplete, which activates new values on
 * success and then posts the reader hooks to the main-thread queue. The getters share one pattern:
 * take the service's value if it has a source and reads as the wanted type, otherwise look the key
 * up in defaults_. Because defaults_ is filled in the constructor, that fallback works before any
 * fetch has started.
 */
#include "prefs/remote_settings.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/datetime.h"
#include "platform/log.h"

namespace {

// Keys must match the getters' strings letter for letter, since an unregistered key falls back to
// 0, false or "".
plat::ConfigDefaults registeredDefaults() {
    using S = std::string;
    // The explicit types matter: the getters test which alternative a default holds. A count
    // stored as a string, for instance, would make getInt fall through to 0.
    return {
        {"life_refill_timer_amount_v2", int32_t{30}},
        {"max_num_lives", int32_t{3}},
        {"show_fb_for_version_and_below", S("1.9.10")},
        {"num_gems_daily_1b", int32_t{2}},
        {"num_gems_daily_2b", int32_t{4}},
        {"num_gems_daily_3b", int32_t{8}},
        {"num_gems_daily_five_1", int32_t{1}},
        {"num_gems_daily_five_2", int32_t{1}},
        {"num_gems_daily_five_3", int32_t{2}},
        {"num_gems_daily_five_4", int32_t{3}},
        {"num_gems_daily_five_5", int32_t{4}},
        {"num_gems_daily_five_6", int32_t{2}},
        {"num_gems_daily_five_7", int32_t{2}},
        {"num_gems_daily_five_8", int32_t{3}},
        {"num_gems_daily_five_9", int32_t{3}},
        {"num_gems_daily_five_10", int32_t{4}},
        {"velmark_for_five_lives", int32_t{6}},
        {"velmark_for_unlimited_hints", int32_t{4}},
        {"velmark_for_unlimited_undos", int32_t{10}},
        {"num_daily_challenges_for_gems", int32_t{7}},
        {"num_gems_to_award_for_daily_challenges", int32_t{75}},
        {"gems_cost_lives", int32_t{9}},
        {"gems_cost_silver_skip", int32_t{9}},
        {"gems_cost_gold_skip", int32_t{18}},
        {"gems_cost_challenge_skip", int32_t{4}},
        {"num_gems_to_refill_undo", int32_t{4}},
        {"num_gems_to_refill_hints", int32_t{4}},
        {"num_gems_to_refill_undo_hints_INF", int32_t{39}},
        {"num_gems_to_refill_lives_INF", int32_t{89}},
        {"max_num_hints", int32_t{15}},
        {"max_num_undos", int32_t{15}},
        {"max_twentyone_levels", int32_t{10}},
        {"should_show_review_rating", true},
        {"privacy_policy", S("https://example.com/privacy-policy")},
    };
}

// Hours are not wrapped at a day. The cache interval of 7290 s gives 2 h, 121 % 60 = 1 min and 30
// s, so "02:01:30"; 90000 s gives "25:00:00".
std::string intervalText(int64_t seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buf;
}

std::string orNA(const std::string& s) { return s.empty() ? "NA" : s; }

} // namespace

RemoteSettings::RemoteSettings(plat::RemoteConfig& service, plat::MainQueue& mainQueue)
    : service_(service), main_(mainQueue), defaults_(registeredDefaults()) {}

// Ends the guard while the members are still intact, because the continuations use service_, main_
// and hooks through a plain this pointer.
RemoteSettings::~RemoteSettings() { life_.end(); }

// The defaults are registered before the fetch begins, so the service can already answer with them
// while it runs. The returned task covers the fetch and FetchComplete, but not the activation
// started there: when it completes, new values may not be active yet and the hooks may still be
// queued.
plat::Task<void> RemoteSettings::InitializeRemoteConfig() {
    defaults_ = registeredDefaults();
    service_.setDefaults(defaults_);
    plat::Log::write("interval " + intervalText(kCacheExpirationSeconds));
    return service_.fetch(kCacheExpirationSeconds).continueWith([this, life = life_.guard()](const plat::Task<void>& t) {
        life.run([&] { FetchComplete(t); });
    });
}

// The task's state only chooses the log line. What happens next depends on the last fetch status
// that the service itself reports.
void RemoteSettings::FetchComplete(const plat::Task<void>& fetchTask) {
    if (fetchTask.isCancelled()) plat::Log::write("Fetch canceled.");
    else if (fetchTask.isFaulted()) plat::Log::write("Fetch encountered an error.");
    else if (fetchTask.isCompleted()) plat::Log::write("Fetch completed successfully!");

    plat::ConfigInfo info = service_.info();
    plat::Log::write("ThrottledEndTime: " + momentText(info.throttledEndTime));

    // Every post carries this owner, which ties the queued job to the lifetime of this object.
    plat::MainQueue::Post mine{.owner = life_.guard()};
    // The hook is tested when the queued job runs, not when it is posted, so the worker thread
    // never reads the hooks.
    auto dailyCheck = [this] {
        if (hooks.shouldShowDailyRewardIfTimeHasPassed) hooks.shouldShowDailyRewardIfTimeHasPassed();
    };

    switch (info.lastFetchStatus) {
    case plat::LastFetchStatus::Success:
        // Activation is asynchronous, so everything that needs the new values waits in its
        // continuation.
        service_.activate().continueWith([this, mine, dailyCheck](const plat::Task<bool>& activated) {
            mine.owner.run([&] {
                if (activated.isCompleted()) {
                    plat::Log::write("Remote data loaded and ready (last fetch time " + momentText(service_.info().fetchTime) +
                                     ").");
                    plat::Log::write("Value: " + orNA(service_.getValue("stops").stringValue()));
                    plat::Log::write("Value version: " + orNA(service_.getValue("show_fb_for_version_and_below").stringValue()));
                    plat::Log::write("Value numLives: " + orNA(service_.getValue("max_num_lives").stringValue()));
                    // Posted before the daily check, so that the readers hold the new numbers by
                    // the time the reward dialog may open.
                    main_.post([this] { refresh(); }, mine);
                }
                // Outside the completion test, so the daily check is still posted when activation
                // did not complete.
                main_.post(dailyCheck, mine);
            });
        });
        // Leaves before the shared post below; a break here would queue the daily check twice.
        return;
    case plat::LastFetchStatus::Failure:
        if (info.lastFetchFailureReason == plat::FetchFailureReason::Throttled)
            plat::Log::write("Fetch throttled until " + momentText(info.throttledEndTime));
        else if (info.lastFetchFailureReason == plat::FetchFailureReason::Error)
            plat::Log::write("Fetch failed for unknown reason");
        break;
    case plat::LastFetchStatus::Pending:
        plat::Log::write("Latest Fetch call still pending.");
        break;
    }
    main_.post(dailyCheck, mine);
}

// The allowance takes its new counts first, because the button text that follows shows them.
void RemoteSettings::refresh() {
    if (hooks.updateDefaults) hooks.updateDefaults();
    if (hooks.updateTextForHintUndoButton) hooks.updateTextForHintUndoButton();
    if (hooks.updateRefillTimer) hooks.updateRefillTimer();
}

// Gives nullptr for an unregistered key. The pointer leads into defaults_, so it must not be kept
// across InitializeRemoteConfig, which assigns that list anew.
const plat::ConfigDefault* RemoteSettings::defaultOf(const std::string& key) const {
    for (auto& [k, v] : defaults_)
        if (k == key) return &v;
    return nullptr;
}

int RemoteSettings::getInt(const std::string& key) const {
    plat::ConfigValue v = service_.getValue(key);
    if (v.source() != plat::ValueSource::Static) {
        auto l = v.longValue();
        // A number outside int is refused, not cut down: 4294967297 gives the registered default
        // instead of 1.
        if (l && *l >= std::numeric_limits<int>::min() && *l <= std::numeric_limits<int>::max())
            return static_cast<int>(*l);
    }
    const plat::ConfigDefault* d = defaultOf(key);
    if (!d) return 0;
    if (auto* i = std::get_if<int32_t>(d)) return *i;
    // A bool default reads as 1 or 0 here, while getDouble gives 0 for one.
    if (auto* b = std::get_if<bool>(d)) return *b ? 1 : 0;
    return 0;
}

// Infinite and NaN values are passed over for the default, so callers can round the result without
// testing for them.
double RemoteSettings::getDouble(const std::string& key) const {
    plat::ConfigValue v = service_.getValue(key);
    if (v.source() != plat::ValueSource::Static)
        if (auto d = v.doubleValue(); d && std::isfinite(*d)) return *d;
    const plat::ConfigDefault* d = defaultOf(key);
    if (!d) return 0;
    if (auto* i = std::get_if<int32_t>(d)) return *i;
    if (auto* x = std::get_if<double>(d)) return *x;
    return 0;
}

// Only a bool default counts; a key registered with a number falls back to false.
bool RemoteSettings::getBool(const std::string& key) const {
    plat::ConfigValue v = service_.getValue(key);
    if (v.source() != plat::ValueSource::Static)
        if (auto b = v.booleanValue()) return *b;
    const plat::ConfigDefault* d = defaultOf(key);
    if (auto* b = d ? std::get_if<bool>(d) : nullptr) return *b;
    return false;
}

// Text needs no parsing, so a sourced value is returned as it stands, even when empty. A default
// of another type is turned into text.
std::string RemoteSettings::getString(const std::string& key) const {
    plat::ConfigValue v = service_.getValue(key);
    if (v.source() != plat::ValueSource::Static) return v.stringValue();
    const plat::ConfigDefault* d = defaultOf(key);
    return d ? plat::configDefaultText(*d) : "";
}

// Read as a double so that a fractional setting is rounded: 2.5 gives 2 and 3.5 gives 4. The range
// test must come before the rounding, since converting a double beyond int is undefined. For
// 3000000000 getInt refuses the value too, and the result is the default 30.
int RemoteSettings::lifeRefillTimerAmount() const {
    double v = getDouble("life_refill_timer_amount_v2");
    if (v >= static_cast<double>(std::numeric_limits<int>::max()) || v <= static_cast<double>(std::numeric_limits<int>::min()))
        return getInt("life_refill_timer_amount_v2"); // out of range: not a usable number of minutes
    return roundHalfToEven(v);
}

// The bounds match the ten registered keys; adding an eleventh means changing both places.
int RemoteSettings::numGemsDailyFive(int n) const {
    if (n < 1 || n > 10) return 0;
    return getInt("num_gems_daily_five_" + std::to_string(n));
}

// The result must fit an int. Only an exact half reaches the parity test: 2.5 has floor 2, which
// is even, and stays 2; 3.5 has floor 3 and goes up to 4; -2.5 has floor -3, which is odd, and
// becomes -2.
int RemoteSettings::roundHalfToEven(double v) {
    double f = std::floor(v);
    double diff = v - f;
    double r = diff > 0.5 ? f + 1 : diff < 0.5 ? f : (std::fmod(f, 2.0) == 0 ? f : f + 1);
    return static_cast<int>(r);
}

std::string RemoteSettings::momentText(int64_t ticks) {
    plat::CivilTime c = plat::civilFromTicks(ticks);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return buf;
}
