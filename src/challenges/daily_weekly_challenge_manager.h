#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/database.h"
#include "platform/engine.h"
#include "platform/hooks.h"

namespace plat {
class Analytics;
}
class RemoteSettings;

// The day's challenge set on the realtime database's clock: the day's name
// that prefixes every per-day setting, the countdown to the day's end, the
// game index of each challenge, the won count and the gems each win unlocks.
// Main thread only; the database delivers its child events there.
class DailyWeeklyChallengeManager {
public:
    // What the manager asks of the subsystems above and beside it; unset
    // hooks do nothing (or answer 0 / false).
    // The manager's calls out, set by the challenges and the assembly.
    struct Hooks {
        plat::HookSet set;
        // Map: run a challenge game like a level (lives check, start prompt).
        plat::Hook<void(int gameIndex, int challengeIndex, bool weekly)> prepareGameOfSelectedIndex{set, "prepareGameOfSelectedIndex"};
        // Map: its challenge label ("2 of 5", "Collect!", "COMPLETE").
        plat::Hook<void(const std::string&)> setChallengeLabel{set, "setChallengeLabel"};
        // Wallet: credit gems with the server copy.
        plat::Hook<void(int)> addGemsSyncToServer{set, "addGemsSyncToServer"};
        // Wallet: the gem balance.
        plat::Hook<int()> numGemsAvailable{set, "numGemsAvailable"};
        // Economy: a completed day raises the daily rewards' count.
        plat::Hook<void()> rewardUserForDailyChallengeCount{set, "rewardUserForDailyChallengeCount"};
        // Challenges: the challenge dialog closes when a challenge starts.
        plat::Hook<void()> hideDialog{set, "hideDialog"};
    };

    static constexpr const char* daily_key = "daily_challenge_timestamp";
    static constexpr const char* last_won_appendage = "last_won";
    static constexpr const char* last_twenty_one_appendage = "last_won_twenty_one";
    static constexpr const char* collected_appendage = "collected";
    static constexpr const char* collected_next_5_appendage = "collected_next_5_coins_appendage";
    static constexpr const char* play_next_5_appendage = "play_next_5_appendage";
    static constexpr const char* daily_challeng_win_string = "full_win_count";
    static constexpr const char* several_days_key = "several_days";
    static constexpr const char* review_several_days_key = "review_ask_several_days";
    static constexpr const char* guid_key = "timestame_guid";
    static constexpr const char* invalidate_challenge_time_key = "time_last_played_challenge";
    static constexpr int kRefreshEvery = 1800;

    // Subscribes to this device's time-stamp record and asks for a fresh
    // time stamp. `remote` may be null (the built-in amounts apply).
    DailyWeeklyChallengeManager(plat::Engine& engine, plat::Analytics* analytics, RemoteSettings* remote);
    ~DailyWeeklyChallengeManager();
    DailyWeeklyChallengeManager(const DailyWeeklyChallengeManager&) = delete;
    DailyWeeklyChallengeManager& operator=(const DailyWeeklyChallengeManager&) = delete;

    // The one manager of the run: created on first access from the table's
    // engine (null while there is no table). Release ends it.
    static DailyWeeklyChallengeManager* instance;
    static DailyWeeklyChallengeManager* Instance();
    static void Release();
    void Warm() {}

    Hooks hooks;
    // Where events go when the outlet may change (else the one given).
    std::function<plat::Analytics*()> analyticsOf;

    plat::DatabaseReference databaseReference, dailyChallengeReference;
    std::string dailyChallengeName;
    std::array<std::string, 5> winNames; // win1_name … win5_name
    std::array<int, 10> gemsForWin{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}; // gems_for_1_win … gems_for_10_win
    std::string lastWinName;
    int lastWinLevel = 0;
    bool isFreshWin = false;
    int64_t fetchedServerTime = 0;      // ticks; the earliest date until a time stamp arrives
    int64_t tomorrowFromServerTime = 0; // ticks
    int64_t normalizedForToday = 0;     // device ticks at which the challenge day ends
    int count = 0;

    bool ReadyToShowDailyChallenge();
    // The day is known (its name is set).
    bool SimpleReadyToShowCheck() const { return !dailyChallengeName.empty(); }
    int SeedFromFetchedServerDate(int index);
    // Starts challenge `index` (0-9) when it may be played; false otherwise.
    bool StartChallenge(int index);
    void UnlockThroughIndex(int index);
    // The map's report of a won challenge game: index w of the game just
    // played, except that a 0 (a game restored from an older record) yields
    // to the stored index when that is the challenge being played. False,
    // and nothing booked, when the game's challenge day has ended.
    bool RecordChallengeWin(int currentWeeklyChallengeIndex);
    static constexpr const char* stored_index_key = "storedWeeklyChallengeIndex";
    // The day whose challenge is being played (set when it starts).
    static constexpr const char* stored_day_key = "storedWeeklyChallengeDay";
    int NextLevelToUnlock() { return LastWonIndex(dailyChallengeName + last_won_appendage) + 1; }
    int LastWonIndex(const std::string& challengeWinName);
    int WonToday() { return LastWonIndex(dailyChallengeName.empty() ? "" : dailyChallengeName + last_won_appendage); }
    int GemsForLevel(int level) const;
    void UnlockGemsForLevel(const std::string& win_name, int level);
    void UnlockDoubleGemsForLevel(const std::string& win_name, int level);
    void DoubleGemsForLastLevelWon();

    std::string GetTimeRemainingAsString();
    double TimeRemainingAsDouble() const;
    std::string GetChallengeDayYearUniqueString() const;

    bool HasCollectedPhase1Gems();
    bool HasCollectedPhase2Gems();
    bool IsPlaying5More();
    std::string GetPhase1ChallengePrefName() const { return dailyChallengeName + collected_appendage; }
    std::string GetPhase2ChallengePrefName() const { return dailyChallengeName + collected_next_5_appendage; }
    std::string Play5MorePrefName() const { return dailyChallengeName + play_next_5_appendage; }

    // Collecting: which set can be collected now, the gems of the current
    // set, and the collection itself (marks the set, credits the wallet,
    // sends the events); returns the gems credited (0: nothing to collect).
    bool CanCollectPhase1();
    bool CanCollectPhase2();
    int GemsEarnedInCurrentSet();
    int CollectGems();
    // Five more: only once the first five were collected. False otherwise.
    bool Play5More();
    // The first time a day's first five (or all ten) are seen won: the day
    // counts (full_win_count + 1, the daily rewards are told).
    void CountFullDays();
    void AddToWinCount();

    bool HasUsedFreeSpinOfTheDay();
    void SetTHatHasUsedFreeSpinOfTheDay();
    // The map asks every frame: the answer read again only when the
    // challenge's name or the stored preferences change.
    struct FreeSpinUsed {
        bool read = false, used = false;
        uint64_t revision = 0;
        std::string name;
    } freeSpinUsed_;
    bool CanShowFreeSpin() const { return !dailyChallengeName.empty(); }
    int GetGemsForTwentyOneWinIndex(const std::string& name);
    void SetGemsForTwentyOneForName(const std::string& name, int gems);

    bool ShouldShowHasBeenAskedInLast3Days();
    void SetHasBeenAskedInLast3Days();
    bool ShouldShowHasBeenAskedForReviewInSeveralDays();
    void SetHasBeenAskedForReviewInManyDays();

    void SetTimeOfStartOfInvalidateDailyChallengePrompt();
    bool IsDailyChallengeAndItHasDailyChallengeExpired(bool isWeeklyChallenge);

    // The signed-in user's id, else this device's identifier (created once).
    std::string getUserUID();
    static std::string newGuid();
    static bool isGuidText(const std::string& s);

    // Handles one child event of the time-stamp record.
    void onTimestampEvent(const plat::ChildEvent& ev);
    // Writes the server time stamp into the record (answered by a
    // child-changed event).
    void refreshTimestamp();

private:
    int64_t now() const;
    plat::Analytics& events() const;
    bool daysPassed(const char* key, int64_t moreThan);
    void setMoment(const char* key);

    plat::Engine& engine_;
    plat::Analytics* analytics_;
    RemoteSettings* remote_;
    int subscription_ = -1;
    // The countdown's text and the whole seconds it shows.
    int64_t remainingSeconds_ = -1;
    std::string remainingText_;
    static std::unique_ptr<DailyWeeklyChallengeManager> owned_;
};
