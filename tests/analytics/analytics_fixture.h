/*
 * Gives analytics and outreach tests a world whose outward effects stay in memory: opened
 * addresses are kept by the engine, events by the recorder, and remote values come from a plain
 * map. SetUp builds the objects in order of dependence but does not deal the table; tests that
 * need a game in progress call start first. After that a test sets the map position, moves the
 * clock with days and runs engine steps to let delayed work happen.
 */
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analytics/outreach.h"
#include "challenges/daily_weekly_challenge_manager.h"
#include "map/calendar_script.h"
#include "platform/datetime.h"
#include "platform/headless/headless_engine.h"
#include "platform/local/local_store.h"
#include "platform/remote_config.h"
#include "prefs/remote_settings.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

// Remote values the test sets; everything else reads as its default.
class FixedRemoteConfig : public plat::RemoteConfig {
public:
    std::map<std::string, std::string> values;
    plat::Task<void> setDefaults(const plat::ConfigDefaults&) override { return plat::Task<void>::fromResult(); }
    // Fetching finishes at once and activation reports no change, because getValue reads the map
    // directly. A value set by a test therefore counts from the next read, with no fetch in
    // between.
    plat::Task<void> fetch(int64_t) override { return plat::Task<void>::fromResult(); }
    plat::Task<bool> activate() override { return plat::Task<bool>::fromResult(false); }
    plat::ConfigInfo info() const override { return {}; }
    plat::ConfigValue getValue(const std::string& key) const override {
        auto it = values.find(key);
        // The source tells the two cases apart: a key in the map is marked Remote, while a missing
        // key gives an empty value and leaves the default to the caller.
        return it == values.end() ? plat::ConfigValue() : plat::ConfigValue(it->second, plat::ValueSource::Remote);
    }
};

// An engine that keeps the addresses it was asked to open.
class UrlEngine : public plat::HeadlessEngine {
public:
    using HeadlessEngine::HeadlessEngine;
    // Repeated addresses are appended too, so comparing the whole list also proves that a page was
    // opened just once.
    std::vector<std::string> opened;
    void openUrl(const std::string& url) override { opened.push_back(url); }
};

// A fresh world per test: table and map on the headless engine (local clock
// at 10:00 on a fixed day), the day's challenge manager (it keeps the review
// moments), remote settings, the embedded store and the outreach.
class AnalyticsTest : public ::testing::Test {
protected:
    static int64_t startTicks() { return plat::ticksFromCivil({2026, 6, 1, 10, 0, 0, 0}); }

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        dir_ = std::filesystem::temp_directory_path() / ("sol_analytics_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir_);
        engine = std::make_unique<UrlEngine>(dir_.string());
        engine->setScreenSize(1080, 1920);
        engine->virtualClock().startTicks = startTicks();
        // The store puts an application id behind this prefix, so tests can compare the complete
        // address without a browser.
        store = std::make_unique<plat::local::LocalStore>(*engine, "https://store.test/app?id=");
        engine->services.store = store.get();
        remote = std::make_unique<RemoteSettings>(remoteService, engine->mainQueue);
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &events;
        gs->remoteSettings = remote.get();
        // The handle is not kept, so no engine step may run after gs is reset in TearDown.
        engine->addUpdate([this] { gs->Update(); });
        manager = std::make_unique<DailyWeeklyChallengeManager>(*engine, &events, remote.get());
        // Each game gets a different id, so an opened address shows which one was meant.
        OutreachConfig config;
        config.attributionAppId = "test.solitaire";
        config.lexitrekId = "test.lexitrek";
        config.towerloomId = "test.towerloom";
        config.starbrineId = "test.starbrine";
        outreach = std::make_unique<Outreach>(*gs, config);
    }
    void TearDown() override {
        // Reverse order of creation: the outreach was built on gs, and the manager holds pointers
        // to the events and remote settings. The engine goes after all that refer to it.
        outreach.reset();
        manager.reset();
        gs.reset();
        cs.reset();
        remote.reset();
        store.reset();
        engine.reset();
        SecurePlayerPrefs::Release();
        std::filesystem::remove_all(dir_);
    }
    void start() {
        gs->createPiles();
        gs->loadWinningGamesFrom("0,0,10\n1,0,10\n2,0,10\n");
        gs->initGame();
    }
    // A level of the given velmark won on the table (a skip: no play needed).
    void winLevel(int velmark, int level, bool weekly = false) {
        cs->currentVelmarkIndex = velmark;
        cs->currentLevelIndex = level;
        gs->isWeeklyChallenge = weekly;
        gs->resetGame(1, true);
        // Set after resetGame so that nothing the reset does to the flag can undo it. The two
        // steps then let gs->Update see it.
        gs->rewardWithCrownUnlock = true;
        engine->steps(2);
    }
    // Moves the clock's starting point without running a frame, so no delayed work fires in
    // between. A negative count goes back in time.
    void days(int n) { engine->virtualClock().startTicks += n * plat::kTicksPerDay; }
    int count(const std::string& name) const { return events.count(name); }
    int count(const std::string& outlet, const std::string& name) const { return events.count(outlet, name); }

    std::filesystem::path dir_;
    std::unique_ptr<UrlEngine> engine;
    std::unique_ptr<plat::local::LocalStore> store;
    FixedRemoteConfig remoteService;
    std::unique_ptr<RemoteSettings> remote;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<DailyWeeklyChallengeManager> manager;
    std::unique_ptr<Outreach> outreach;
    plat::RecordingAnalytics events;
};
