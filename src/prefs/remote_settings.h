#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/hooks.h"
#include "platform/lifetime.h"
#include "platform/main_queue.h"
#include "platform/remote_config.h"
#include "platform/task.h"

// The economy's tunable numbers: every remote key with its built-in default,
// the one fetch per start, activation, and the main-thread refresh of the
// readers that copy values. Readers ask here each time they need a value;
// the service answers with the activated value or the default.
class RemoteSettings {
public:
    // 2 h 1 min 30 s.
    static constexpr int64_t kCacheExpirationSeconds = 7290;

    // What the fetch hands to the main thread waits in `mainQueue`'s main
    // lane (the engine's, drained by the table's frame loop).
    RemoteSettings(plat::RemoteConfig& service, plat::MainQueue& mainQueue);
    ~RemoteSettings();

    // The readers that copy values, set by the economy; an unset hook is skipped.
    // The first three run on the main thread, in this order, after a successful fetch.
    struct Hooks {
        plat::HookSet set;
        // Economy: the allowance takes the new hint and undo counts.
        plat::Hook<void()> updateDefaults{set, "updateDefaults"};
        // Economy: the table's hint and undo counts shown again.
        plat::Hook<void()> updateTextForHintUndoButton{set, "updateTextForHintUndoButton"};
        // Economy: the lives take the new refill time (set while they exist, so the refresh never makes them).
        plat::Hook<void()> updateRefillTimer{set, "updateRefillTimer"};
        // Economy: the daily reward dialog if its time has come, after every fetch outcome (last).
        plat::Hook<void()> shouldShowDailyRewardIfTimeHasPassed{set, "shouldShowDailyRewardIfTimeHasPassed"};
    } hooks;

    // Registers the defaults, logs the interval, starts the fetch. The
    // returned task completes once FetchComplete has run.
    plat::Task<void> InitializeRemoteConfig();
    // The fetch's continuation; runs on the service's worker thread and
    // touches nothing but the log, the service and the main-thread queue.
    void FetchComplete(const plat::Task<void>& fetchTask);

    // Every registered key with its default, in registration order.
    const plat::ConfigDefaults& defaults() const { return defaults_; }

    // Typed reads. A remote text that does not read as the wanted type
    // gives the registered default (0, false or "" for unregistered keys).
    int getInt(const std::string& key) const;
    double getDouble(const std::string& key) const;
    bool getBool(const std::string& key) const;
    std::string getString(const std::string& key) const;

    // Minutes per life: the remote number rounded, halves to the even one.
    int lifeRefillTimerAmount() const;
    // Logged after a fetch only: the lives maximum itself is fixed.
    int maxNumLives() const { return getInt("max_num_lives"); }
    std::string showFbForVersionAndBelow() const { return getString("show_fb_for_version_and_below"); }
    int numGemsDaily1b() const { return getInt("num_gems_daily_1b"); }
    int numGemsDaily2b() const { return getInt("num_gems_daily_2b"); }
    int numGemsDaily3b() const { return getInt("num_gems_daily_3b"); }
    // n = 1 … 10: gems for the n-th win of the day's challenge set.
    int numGemsDailyFive(int n) const;
    int velmarkForFiveLives() const { return getInt("velmark_for_five_lives"); }
    int velmarkForUnlimitedHints() const { return getInt("velmark_for_unlimited_hints"); }
    int velmarkForUnlimitedUndos() const { return getInt("velmark_for_unlimited_undos"); }
    int numDailyChallengesForGems() const { return getInt("num_daily_challenges_for_gems"); }
    int numGemsToAwardForDailyChallenges() const { return getInt("num_gems_to_award_for_daily_challenges"); }
    int gemsCostLives() const { return getInt("gems_cost_lives"); }
    int gemsCostSilverSkip() const { return getInt("gems_cost_silver_skip"); }
    int gemsCostGoldSkip() const { return getInt("gems_cost_gold_skip"); }
    int gemsCostChallengeSkip() const { return getInt("gems_cost_challenge_skip"); }
    int numGemsToRefillUndo() const { return getInt("num_gems_to_refill_undo"); }
    int numGemsToRefillHints() const { return getInt("num_gems_to_refill_hints"); }
    int numGemsToRefillUndoHintsInf() const { return getInt("num_gems_to_refill_undo_hints_INF"); }
    int numGemsToRefillLivesInf() const { return getInt("num_gems_to_refill_lives_INF"); }
    int maxNumHints() const { return getInt("max_num_hints"); }
    int maxNumUndos() const { return getInt("max_num_undos"); }
    int maxTwentyoneLevels() const { return getInt("max_twentyone_levels"); }
    bool shouldShowReviewRating() const { return getBool("should_show_review_rating"); }
    std::string privacyPolicy() const { return getString("privacy_policy"); }

    static int roundHalfToEven(double v);
    // "2026-03-02 09:00:00" for a UTC tick count.
    static std::string momentText(int64_t ticks);

private:
    const plat::ConfigDefault* defaultOf(const std::string& key) const;
    void refresh();

    plat::RemoteConfig& service_;
    plat::MainQueue& main_;
    plat::ConfigDefaults defaults_;
    // The fetch's continuations run on the worker inside `life_`'s guard, so
    // the destructor (which ends it first) waits for one that is running and
    // any later one does nothing; what they post is dropped once it ended.
    plat::Lifetime life_;
};
