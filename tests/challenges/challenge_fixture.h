#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "challenges/daily_weekly_challenge_manager.h"
#include "fake_database.h"
#include "platform/analytics.h"
#include "platform/datetime.h"
#include "platform/headless/headless_engine.h"
#include "prefs/secure_player_prefs.h"
#include "world_test.h"

// A fresh world per test: headless engine with a fake database, the
// protected store, and a challenge manager on the database's clock.
class ChallengeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = freshTestDir("sol_chal_");
        engine = std::make_unique<plat::HeadlessEngine>(dir_.string());
        engine->services.database = &db;
        SecurePlayerPrefs::Release();
        SecurePlayerPrefs::Init(engine->settings());
    }
    void TearDown() override {
        mgr.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
        std::filesystem::remove_all(dir_);
    }
    // A manager whose first time stamp reads the given server moment.
    DailyWeeklyChallengeManager& startAt(int64_t serverMs) {
        db.serverMs = serverMs;
        mgr = std::make_unique<DailyWeeklyChallengeManager>(*engine, &analytics, nullptr);
        wire(*mgr);
        db.deliver();
        return *mgr;
    }
    void wire(DailyWeeklyChallengeManager& m) {
        m.hooks.addGemsSyncToServer = [this](int g) { wallet += g; };
        m.hooks.numGemsAvailable = [this] { return wallet; };
        m.hooks.prepareGameOfSelectedIndex = [this](int game, int challenge, bool weekly) {
            started.push_back({game, challenge, weekly});
        };
        m.hooks.rewardUserForDailyChallengeCount = [this] { ++rewardCalls; };
        m.hooks.setChallengeLabel = [this](const std::string& s) { label = s; };
    }
    // Wins challenges from+1 … to in order, as the map reports them.
    void winThrough(int from, int to) {
        for (int i = from + 1; i <= to; ++i) mgr->UnlockThroughIndex(i);
    }
    // The device clock runs on by `seconds` (no frame callbacks).
    void advance(double seconds) { engine->virtualClock().realtime += seconds; }
    std::string dayKey(const std::string& suffix) const { return mgr->dailyChallengeName + suffix; }

    struct Start { int game, challenge; bool weekly; };
    std::filesystem::path dir_;
    FakeDatabase db;
    plat::RecordingAnalytics analytics;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<DailyWeeklyChallengeManager> mgr;
    int wallet = 0;
    int rewardCalls = 0;
    std::string label;
    std::vector<Start> started;
};
