/*
 * Turns a server time stamp into the current challenge day and keeps that day's progress in the
 * stored preferences. refreshTimestamp asks the database for a stamp, the subscription hands it to
 * onTimestampEvent, and that sets the day's end and its name through ReadyToShowDailyChallenge.
 * The name prefixes the keys for wins, gems, collections and the free spin, so a new day starts
 * from zero without clearing the old one. Until the first stamp arrives the name is empty and the
 * day's operations refuse or answer 0. A game runs from StartChallenge through RecordChallengeWin
 * to CollectGems, and Play5More then opens challenges 6 to 10.
 */
#include "challenges/daily_weekly_challenge_manager.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/analytics.h"
#include "platform/auth.h"
#include "platform/datetime.h"
#include "platform/log.h"
#include "prefs/remote_settings.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

DailyWeeklyChallengeManager* DailyWeeklyChallengeManager::instance = nullptr;
std::unique_ptr<DailyWeeklyChallengeManager> DailyWeeklyChallengeManager::owned_;

namespace {
// Amounts for challenges 1 to 10 when there are no remote settings: 11 gems in the first five, 14
// in the second.
const int kDefaultGems[10] = {1, 1, 2, 3, 4, 2, 2, 3, 3, 4};

// One shared sink that stands in for a null outlet, so analytics_ is never null and events() can
// dereference it.
plat::Analytics& quietAnalytics() {
    static plat::DiscardingAnalytics a;
    return a;
}

// Counts from 1: the first of January gives 1, the first of February 32.
int dayOfYear(const plat::CivilTime& c) {
    plat::CivilTime jan1;
    jan1.year = c.year;
    plat::CivilTime day = c;
    day.hour = day.minute = day.second = 0;
    day.subTicks = 0;
    return static_cast<int>((plat::ticksFromCivil(day) - plat::ticksFromCivil(jan1)) / plat::kTicksPerDay) + 1;
}

std::string twoDigits(int64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(v));
    return b;
}

// Hours are not wrapped at 24, so a full day reads 24:00:00. Fractions of a second are cut off.
std::string spanText(int64_t ticks) {
    int64_t s = ticks / plat::kTicksPerSecond;
    return twoDigits(s / 3600) + ":" + twoDigits(s / 60 % 60) + ":" + twoDigits(s % 60);
}
} // namespace

// The record's path is fixed here from the id of this moment; a later sign-in does not move it.
// Without a database the manager still exists as the instance, but its references stay invalid and
// no day is ever named.
DailyWeeklyChallengeManager::DailyWeeklyChallengeManager(plat::Engine& engine, plat::Analytics* analytics, RemoteSettings* remote)
    : engine_(engine), analytics_(analytics ? analytics : &quietAnalytics()), remote_(remote) {
    instance = this;
    for (int i = 0; i < 10; ++i) gemsForWin[static_cast<size_t>(i)] = 1;
    plat::Database* db = engine_.services.database;
    databaseReference = plat::DatabaseReference(db, "");
    if (!db) {
        plat::Log::write("X*X: no database: the challenge day stays unknown");
        return;
    }
    std::string id = getUserUID();
    // Signed out, the database knows this device by its identifier.
    if (id == engine_.settings().getString(guid_key, "")) db->setDeviceId(id);
    dailyChallengeReference = databaseReference.Child(daily_key).Child(id);
    // Subscribed before the refresh below, so that the answer to this write finds a listener. The
    // callback holds `this`, which is why the destructor must unsubscribe.
    subscription_ = db->subscribeChildren(dailyChallengeReference.path(), [this](const plat::ChildEvent& ev) {
        if (ev.type != plat::ChildEventType::Removed) onTimestampEvent(ev);
    });
    refreshTimestamp();
}

// Clears `instance` only when it still points here, so destroying an older manager leaves a newer
// one in place.
DailyWeeklyChallengeManager::~DailyWeeklyChallengeManager() {
    if (subscription_ >= 0 && databaseReference.database()) databaseReference.database()->unsubscribe(subscription_);
    if (instance == this) instance = nullptr;
}

// The constructor sets `instance` itself; owned_ only holds the lifetime. A manager constructed
// directly beforehand is returned as it is, and owned_ stays empty.
DailyWeeklyChallengeManager* DailyWeeklyChallengeManager::Instance() {
    if (!instance && GameScript::instance) {
        GameScript* gs = GameScript::instance;
        owned_ = std::make_unique<DailyWeeklyChallengeManager>(gs->engine, gs->analytics, gs->remoteSettings);
        // The table's outlet may be attached after the manager is made.
        owned_->analyticsOf = [gs] { return gs->analytics; };
    }
    return instance;
}

// Ends only a manager made by Instance(). The destructor clears `instance`, so a later Instance()
// builds a new one if there is a table.
void DailyWeeklyChallengeManager::Release() { owned_.reset(); }

// Asks analyticsOf at each event instead of keeping its answer, and falls back to the
// constructor's outlet when it is unset or returns null.
plat::Analytics& DailyWeeklyChallengeManager::events() const {
    plat::Analytics* a = analyticsOf ? analyticsOf() : nullptr;
    return a ? *a : *analytics_;
}

int64_t DailyWeeklyChallengeManager::now() const { return engine_.clock().nowTicks(); }

// Changes no state here: the continuation just logs a failure, and the new time comes in through
// the subscription. Does nothing without a database.
void DailyWeeklyChallengeManager::refreshTimestamp() {
    if (!dailyChallengeReference.valid()) return;
    dailyChallengeReference.Child("timestamp").SetServerTimestampAsync().continueWith([](const plat::Task<void>& t) {
        if (!t.isCompleted()) plat::Log::write("X*X: writing the challenge time stamp failed: " + std::to_string(t.error().code));
    });
}

void DailyWeeklyChallengeManager::onTimestampEvent(const plat::ChildEvent& ev) {
    if (ev.error != plat::DatabaseErrorNone) {
        plat::Log::write("X*X: challenge time stamp error: " + ev.errorMessage);
        return;
    }
    if (!ev.snapshot.hasValue()) return;
    // Text that is no number and a number that is no moment both end as nullopt, and the handler
    // leaves before touching the day, so the previous day stays in force.
    auto ms = plat::ticksFromText(ev.snapshot.value());
    std::optional<int64_t> serverTime = ms ? plat::ticksFromUnixMs(*ms) : std::nullopt;
    if (!serverTime) {
        plat::Log::write("X*X: challenge time stamp is not a moment: " + ev.snapshot.value());
        return;
    }
    fetchedServerTime = *serverTime;
    // Adds a day, then cuts back to midnight. A stamp of 22:30 gives 22:30 tomorrow, then 00:00
    // tomorrow, a span of 01:30:00. A stamp of exactly midnight gives the full 24 hours.
    int64_t next = fetchedServerTime + plat::kTicksPerDay;
    tomorrowFromServerTime = next - next % plat::kTicksPerDay;
    int64_t span = tomorrowFromServerTime - fetchedServerTime;
    // The span is laid on the device's own clock, so a device that runs an hour wrong still counts
    // down the right length. Later checks compare now() with this value, not with the server's
    // time.
    normalizedForToday = now() + span;
    plat::Log::write("compareToTomorrow : " + spanText(span));
    ReadyToShowDailyChallenge();
}

// For 5 March 2024 this gives "2024/03/05_v2.1-". The text is the prefix of the stored keys, so a
// change of format makes the day's saved progress unreachable.
std::string DailyWeeklyChallengeManager::GetChallengeDayYearUniqueString() const {
    plat::CivilTime c = plat::civilFromTicks(fetchedServerTime);
    char b[40];
    std::snprintf(b, sizeof b, "%04d/%02d/%02d_v2.1-", c.year, c.month, c.day);
    return b;
}

bool DailyWeeklyChallengeManager::ReadyToShowDailyChallenge() {
    // The name comes first, because WonToday and the collected checks below build their keys from
    // it.
    dailyChallengeName = GetChallengeDayYearUniqueString();
    for (int i = 0; i < 5; ++i) winNames[static_cast<size_t>(i)] = dailyChallengeName + std::to_string(i + 1);
    for (int i = 0; i < 10; ++i)
        gemsForWin[static_cast<size_t>(i)] = remote_ ? remote_->numGemsDailyFive(i + 1) : kDefaultGems[i];

    int won = WonToday();
    std::string label = std::to_string(won) + " of 5";
    // The second set overrides the first one's label: 5 wins with the gems collected read
    // "COMPLETE", but once the player goes on the same 5 wins read "5 of 10".
    if (won > 4) label = HasCollectedPhase1Gems() ? "COMPLETE" : "Collect!";
    if (IsPlaying5More()) {
        label = std::to_string(won) + " of 10";
        if (won > 9) label = HasCollectedPhase2Gems() ? "COMPLETE" : "Collect!";
    }
    if (hooks.setChallengeLabel) hooks.setChallengeLabel(label);
    SetTimeOfStartOfInvalidateDailyChallengePrompt();
    return true;
}

// Depends on the server date and index alone, so a challenge has the same game each time it is
// started that day. On 1 February, index 3 gives 32 * 15 + 3 * (1 + 10) = 513.
int DailyWeeklyChallengeManager::SeedFromFetchedServerDate(int index) {
    plat::CivilTime c = plat::civilFromTicks(fetchedServerTime);
    int doy = dayOfYear(c);
    plat::Log::write("DATE : " + std::to_string(doy) + " : " + std::to_string(index * c.day));
    return doy * 15 + index * (c.day + 10);
}

// `index` counts from 0, the won count from 1, so index == won is the next unplayed challenge and
// lower ones may be replayed. With 2 wins, 0 to 2 start and 3 is refused.
bool DailyWeeklyChallengeManager::StartChallenge(int index) {
    int won = WonToday();
    // The second five open only once the first five were collected and the
    // player chose to play on.
    bool allowed = !dailyChallengeName.empty() && index >= 0 && index <= 9 && index <= won && (index < 5 || IsPlaying5More());
    if (!allowed) {
        plat::Log::write("CANNOT::: lastWonIndex: " + std::to_string(won) + " index: " + std::to_string(index));
        return false;
    }
    // The game belongs to this day: a win after the day's end is not booked.
    SecurePlayerPrefs::SetString(stored_day_key, dailyChallengeName);
    SecurePlayerPrefs::Save();
    if (hooks.hideDialog) hooks.hideDialog();
    if (hooks.prepareGameOfSelectedIndex) hooks.prepareGameOfSelectedIndex(SeedFromFetchedServerDate(index), index, true);
    events().logEvent("play_daily_challenge", "level", "level_" + std::to_string(index + 1));
    return true;
}

// Here `index` is the challenge's number from 1. The stored count only grows, so a replayed win
// returns early: no new gems and no isFreshWin.
void DailyWeeklyChallengeManager::UnlockThroughIndex(int index) {
    if (dailyChallengeName.empty()) return;
    std::string key = dailyChallengeName + last_won_appendage;
    if (SecurePlayerPrefs::GetInt(key, 0) >= index) return;
    SecurePlayerPrefs::SetInt(key, index);
    SecurePlayerPrefs::Save();
    UnlockGemsForLevel(dailyChallengeName + std::to_string(index), index);
    isFreshWin = true;
}

// True means the win belongs to the running day, even when it was a replay that unlocked nothing.
// A game with no stored day is accepted.
bool DailyWeeklyChallengeManager::RecordChallengeWin(int currentWeeklyChallengeIndex) {
    // A game from a day that has ended (or was started on another day) would
    // be booked on the new day under its old number.
    std::string startedOn = SecurePlayerPrefs::GetString(stored_day_key, "");
    if (dailyChallengeName.empty() || now() >= normalizedForToday || (!startedOn.empty() && startedOn != dailyChallengeName)) {
        plat::Log::write("X*X: challenge win of a day that has ended (" + startedOn + "), not booked on " + dailyChallengeName);
        return false;
    }
    int w = currentWeeklyChallengeIndex;
    int stored = SecurePlayerPrefs::GetInt(stored_index_key, 0);
    // NextLevelToUnlock() - 1 is the won count, which is also the index of the next challenge.
    // With 3 wins and a stored 3, a reported 0 becomes 3 and challenge 4 is unlocked.
    if (w == 0 && stored == NextLevelToUnlock() - 1) w = stored;
    UnlockThroughIndex(w + 1);
    return true;
}

int DailyWeeklyChallengeManager::LastWonIndex(const std::string& challengeWinName) {
    if (challengeWinName.empty()) return 0;
    return SecurePlayerPrefs::GetInt(challengeWinName, 0);
}

int DailyWeeklyChallengeManager::GemsForLevel(int level) const {
    if (level < 1 || level > 10) return 0;
    return gemsForWin[static_cast<size_t>(level - 1)];
}

// Writes only over 0, so an amount already doubled is not set back. The name and level are
// remembered for a following DoubleGemsForLastLevelWon.
void DailyWeeklyChallengeManager::UnlockGemsForLevel(const std::string& win_name, int level) {
    if (SecurePlayerPrefs::GetInt(win_name, 0) == 0) {
        SecurePlayerPrefs::SetInt(win_name, GemsForLevel(level));
        lastWinName = win_name;
        lastWinLevel = level;
    }
    SecurePlayerPrefs::Save();
}

void DailyWeeklyChallengeManager::UnlockDoubleGemsForLevel(const std::string& win_name, int level) {
    int amount = GemsForLevel(level);
    // Doubles only while the plain amount is stored: 3 becomes 6, and a second call finds 6
    // instead of 3 and changes nothing.
    if (SecurePlayerPrefs::GetInt(win_name, 0) == amount) SecurePlayerPrefs::SetInt(win_name, amount * 2);
    SecurePlayerPrefs::Save();
}

void DailyWeeklyChallengeManager::DoubleGemsForLastLevelWon() {
    if (lastWinName.empty()) return;
    UnlockDoubleGemsForLevel(lastWinName, lastWinLevel);
    // Forgetting the win uses up the doubling; further calls do nothing until another win is
    // unlocked.
    lastWinName.clear();
    lastWinLevel = 0;
}

std::string DailyWeeklyChallengeManager::GetTimeRemainingAsString() {
    int64_t t = now();
    if (t >= normalizedForToday) {
        // Callers poll this, so `count` spaces the requests: one goes out at 0, then the counter
        // runs up to 1800 and wraps, giving one request per 1801 calls until a new stamp moves the
        // day's end.
        if (count == 0) refreshTimestamp();
        if (++count > kRefreshEvery) count = 0;
        return "00:00:00";
    }
    // Formatted once a second: the text shows whole seconds.
    int64_t left = normalizedForToday - t, seconds = left / plat::kTicksPerSecond;
    if (seconds != remainingSeconds_ || remainingText_.empty()) {
        remainingSeconds_ = seconds;
        remainingText_ = spanText(left);
    }
    return remainingText_;
}

double DailyWeeklyChallengeManager::TimeRemainingAsDouble() const {
    return static_cast<double>(now() - normalizedForToday) / static_cast<double>(plat::kTicksPerSecond);
}

// In these three settings 5 is a mark written by CollectGems or Play5More, not a number of wins or
// gems.
bool DailyWeeklyChallengeManager::HasCollectedPhase1Gems() { return SecurePlayerPrefs::GetInt(GetPhase1ChallengePrefName(), 0) == 5; }
bool DailyWeeklyChallengeManager::HasCollectedPhase2Gems() { return SecurePlayerPrefs::GetInt(GetPhase2ChallengePrefName(), 0) == 5; }
bool DailyWeeklyChallengeManager::IsPlaying5More() { return SecurePlayerPrefs::GetInt(Play5MorePrefName(), 0) == 5; }

bool DailyWeeklyChallengeManager::CanCollectPhase1() {
    return !dailyChallengeName.empty() && WonToday() >= 5 && !HasCollectedPhase1Gems();
}
// Needs no check of the first set: challenges 6 to 10 start only after Play5More, which requires
// the first set to be collected.
bool DailyWeeklyChallengeManager::CanCollectPhase2() {
    return !dailyChallengeName.empty() && WonToday() >= 10 && !HasCollectedPhase2Gems();
}

int DailyWeeklyChallengeManager::GemsEarnedInCurrentSet() {
    if (dailyChallengeName.empty()) return 0;
    // Playing on switches the sum from challenges 1 to 5 to 6 to 10. Doubled wins count with their
    // doubled amount, since the stored values are added.
    int p = IsPlaying5More() ? 5 : 0;
    int sum = 0;
    for (int n = p + 1; n <= p + 5; ++n) sum += SecurePlayerPrefs::GetInt(dailyChallengeName + std::to_string(n), 0);
    return sum;
}

int DailyWeeklyChallengeManager::CollectGems() {
    bool first = CanCollectPhase1();
    if (!first && !CanCollectPhase2()) return 0;
    int amount = GemsEarnedInCurrentSet();
    // The set is marked and saved before the wallet is credited, so a repeated call, even from
    // within the hook, finds nothing to collect and returns 0.
    SecurePlayerPrefs::SetInt(first ? GetPhase1ChallengePrefName() : GetPhase2ChallengePrefName(), 5);
    SecurePlayerPrefs::Save();
    if (hooks.addGemsSyncToServer) hooks.addGemsSyncToServer(amount);
    std::string suffix = first ? "" : "_2";
    events().logEvent("collect_daily_challenge_gems" + suffix);
    events().logEvent("add_more_gems" + suffix, "purpose", "collect_daily_challenge_gems" + suffix);
    return amount;
}

bool DailyWeeklyChallengeManager::Play5More() {
    if (dailyChallengeName.empty() || !HasCollectedPhase1Gems()) return false;
    SecurePlayerPrefs::SetInt(Play5MorePrefName(), 5);
    SecurePlayerPrefs::Save();
    return true;
}

// May be called repeatedly: a marker per day and set keeps the day from counting twice. Ten wins
// leave a marker of their own but do not raise full_win_count again.
void DailyWeeklyChallengeManager::CountFullDays() {
    if (dailyChallengeName.empty()) return;
    int won = WonToday();
    if (won > 4 && SecurePlayerPrefs::GetInt(dailyChallengeName + "win_happened", 0) == 0) {
        // Not saved here because AddToWinCount saves right after.
        SecurePlayerPrefs::SetInt(dailyChallengeName + "win_happened", 1);
        AddToWinCount();
    }
    if (won > 9 && SecurePlayerPrefs::GetInt(dailyChallengeName + "win_happened_2", 0) == 0) {
        SecurePlayerPrefs::SetInt(dailyChallengeName + "win_happened_2", 1);
        SecurePlayerPrefs::Save();
    }
}

void DailyWeeklyChallengeManager::AddToWinCount() {
    // Raised and saved before the hook runs, so a handler that reads the count sees the new one.
    SecurePlayerPrefs::SetInt(daily_challeng_win_string, SecurePlayerPrefs::GetInt(daily_challeng_win_string, 0) + 1);
    SecurePlayerPrefs::Save();
    if (hooks.rewardUserForDailyChallengeCount) hooks.rewardUserForDailyChallengeCount();
}

bool DailyWeeklyChallengeManager::HasUsedFreeSpinOfTheDay() {
    // An unknown day answers "used", so no free spin is offered before its use could be recorded.
    if (dailyChallengeName.empty()) return true;
    FreeSpinUsed& f = freeSpinUsed_;
    uint64_t revision = SecurePlayerPrefs::revision();
    if (f.read && f.revision == revision && f.name == dailyChallengeName) return f.used;
    // The revision was taken before this read. The setter below leaves the cache alone; the
    // changed revision makes the next call read again.
    f = {true, SecurePlayerPrefs::GetBool(dailyChallengeName + "free_of_the_day", false), revision, dailyChallengeName};
    return f.used;
}

void DailyWeeklyChallengeManager::SetTHatHasUsedFreeSpinOfTheDay() {
    if (dailyChallengeName.empty()) return;
    SecurePlayerPrefs::SetBool(dailyChallengeName + "free_of_the_day", true);
    SecurePlayerPrefs::Save();
}

int DailyWeeklyChallengeManager::GetGemsForTwentyOneWinIndex(const std::string& name) { return SecurePlayerPrefs::GetInt(name, 0); }

void DailyWeeklyChallengeManager::SetGemsForTwentyOneForName(const std::string& name, int gems) {
    SecurePlayerPrefs::SetInt(name, gems);
    SecurePlayerPrefs::Save();
}

// Whole days from the stored moment to the start of today, above `moreThan`.
bool DailyWeeklyChallengeManager::daysPassed(const char* key, int64_t moreThan) {
    std::string text = engine_.settings().getString(key, "");
    if (text.empty()) return true;
    auto stored = plat::ticksFromText(text);
    if (!stored) return true;
    int64_t t = now();
    // The stored moment keeps its time of day while today is cut to midnight, so part of the first
    // day is lost. Stored on the 1st at 10:00, the 6th gives 4 whole days and the 7th gives 5.
    int64_t today = t - t % plat::kTicksPerDay;
    return (today - *stored) / plat::kTicksPerDay > moreThan;
}

void DailyWeeklyChallengeManager::setMoment(const char* key) {
    engine_.settings().setString(key, plat::ticksToText(now()));
    engine_.settings().save();
}

// Needs at least 5 whole days, and the review check below at least 20. A moment never stored, or
// one that does not read, counts as long enough ago.
bool DailyWeeklyChallengeManager::ShouldShowHasBeenAskedInLast3Days() { return daysPassed(several_days_key, 4); }
void DailyWeeklyChallengeManager::SetHasBeenAskedInLast3Days() { setMoment(several_days_key); }
bool DailyWeeklyChallengeManager::ShouldShowHasBeenAskedForReviewInSeveralDays() { return daysPassed(review_several_days_key, 19); }
void DailyWeeklyChallengeManager::SetHasBeenAskedForReviewInManyDays() { setMoment(review_several_days_key); }

// Keeps the deadline in the settings, where IsDailyChallengeAndItHasDailyChallengeExpired can read
// it before a time stamp has arrived in a new run.
void DailyWeeklyChallengeManager::SetTimeOfStartOfInvalidateDailyChallengePrompt() {
    // The end of the challenge day while it runs (now - remaining), else two
    // hours from now.
    int64_t t = now();
    int64_t moment = t < normalizedForToday ? normalizedForToday : t + 7200 * plat::kTicksPerSecond;
    // The dialog checks every frame: the store is written when the moment
    // moved by a second or more, not sixty times a second.
    auto stored = plat::ticksFromText(engine_.settings().getString(invalidate_challenge_time_key, ""));
    if (stored && std::llabs(*stored - moment) < plat::kTicksPerSecond) return;
    engine_.settings().setString(invalidate_challenge_time_key, plat::ticksToText(moment));
    engine_.settings().save();
}

bool DailyWeeklyChallengeManager::IsDailyChallengeAndItHasDailyChallengeExpired(bool isWeeklyChallenge) {
    // No stored moment means not expired, unlike an unreadable one below.
    if (!isWeeklyChallenge || !engine_.settings().hasKey(invalidate_challenge_time_key)) return false;
    auto stored = plat::ticksFromText(engine_.settings().getString(invalidate_challenge_time_key, ""));
    // A moment that does not read cannot vouch for the game: it has expired.
    if (!stored) return true;
    return now() >= *stored;
}

// A signed-in user's id takes precedence but does not erase the device's identifier, which is used
// again after signing out.
std::string DailyWeeklyChallengeManager::getUserUID() {
    if (plat::Auth* auth = engine_.services.auth)
        if (auto user = auth->currentUser(); user && !user->userId.empty()) return user->userId;
    std::string id = engine_.settings().getString(guid_key, "");
    // The identifier becomes a path segment of the record: anything but a
    // GUID of our own is replaced.
    if (!isGuidText(id)) {
        id = newGuid();
        engine_.settings().setString(guid_key, id);
        engine_.settings().save();
    }
    return id;
}

std::string DailyWeeklyChallengeManager::newGuid() {
    std::random_device rd;
    unsigned char b[16];
    // Four 32-bit draws fill the 16 bytes, low byte first.
    for (int i = 0; i < 16; i += 4) {
        uint32_t v = rd();
        for (int k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // variant 1
    // 32 hex digits, 4 hyphens and the terminating zero.
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4],
                  b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

// Checks the 8-4-4-4-12 shape and the hex digits in either case, not the version or variant bits.
bool DailyWeeklyChallengeManager::isGuidText(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}
