/*
 * Builds the table, map, economy, ad network and ads for one test and takes them apart again.
 * SetUp only prepares an empty folder, so a test can store the operator's setup through writeSetup
 * before makeWorld starts the network that reads it. A test may call makeWorld again to imitate a
 * restart: the game objects are rebuilt, while the engine, its data folder and its clock stay. The
 * recorded events and notices also carry over, because a rebuild does not clear them.
 */
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "economy/economy.h"
#include "map/calendar_script.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/headless/headless_engine.h"
#include "platform/local/local_ad_network.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

// A fresh world per test: the table, map and economy on the headless engine,
// the embedded ad network in a cloud folder of the test's own, and the ads
// attached to the economy's dialogs. The gems-added notices are recorded.
class AdsTest : public ::testing::Test {
protected:
    static int64_t startTicks() { return plat::ticksFromCivil({2026, 5, 4, 10, 0, 0, 0}); }

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Names of parameterised tests contain slashes, which would turn the folder name into
        // nested folders.
        for (char& ch : name)
            if (ch == '/') ch = '_';
        dir_ = std::filesystem::temp_directory_path() / ("sol_ads_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(cloudDir());
    }
    void TearDown() override {
        dropWorld();
        engine.reset();
        // The preferences are reached through static calls, so no member's destructor ends them
        // and they must be released by hand.
        SecurePlayerPrefs::Release();
        std::filesystem::remove_all(dir_);
    }
    std::string cloudDir() const { return (dir_ / "cloud").string(); }
    // The operator's setup, before the network starts.
    void writeSetup(const plat::local::LocalAdNetwork::Setup& s) {
        // A failed fatal assertion leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(plat::Files::writeAtomic(cloudDir() + "/" + plat::local::LocalAdNetwork::kSetupFile,
                                             plat::local::LocalAdNetwork::setupText(s)));
    }
    static plat::local::LocalAdNetwork::Setup defaults() { return plat::local::LocalAdNetwork::defaultSetup(AdHandler::appKey); }

    void makeWorld() {
        dropWorld();
        // Only the first call creates the engine; later calls find the saved data and the advanced
        // clock of the world before.
        if (!engine) {
            engine = std::make_unique<plat::HeadlessEngine>((dir_ / "data").string());
            engine->setScreenSize(1080, 1920);
            engine->virtualClock().startTicks = startTicks();
        }
        network = std::make_unique<plat::local::LocalAdNetwork>(*engine, cloudDir(), AdHandler::appKey);
        engine->services.adNetwork = network.get();
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &events;
        // The callback reads gs on each step, so its handle is kept for dropWorld to remove before
        // gs is destroyed.
        tableUpdate = engine->addUpdate([this] { gs->Update(); });
        gs->createPiles();
        gs->loadWinningGamesFrom("0,0,10\n1,0,10\n2,0,10\n");
        gs->initGame();
        economy = std::make_unique<Economy>(*gs);
        economy->Start();
        ads = std::make_unique<Ads>(*gs);
        ads->attachEconomy(*economy);
        ads->attachMap(*cs);
        // The hook already in place is taken first and called from the wrapper, so recording an
        // amount does not replace what the hook did.
        auto shown = ads->handler.hooks.ShowGemsAddedButton.function();
        ads->handler.hooks.ShowGemsAddedButton = [this, shown](int amount) {
            notices.push_back(amount);
            if (shown) shown(amount);
        };
        engine->steps(2); // the network's start reaches the controller
    }
    void dropWorld() {
        // The callback goes first because it uses gs. The objects then go in reverse order of
        // creation, since the later ones were built on references to the earlier ones.
        if (tableUpdate) engine->removeCallback(tableUpdate);
        tableUpdate = 0;
        ads.reset();
        economy.reset();
        gs.reset();
        cs.reset();
        network.reset();
    }
    // Counts 60 frames to the second and rounds to the nearest frame: 1.99 gives 119.4, plus 0.5
    // is 119.9, cut to 119.
    void seconds(float s) { engine->steps(static_cast<int>(s * 60 + 0.5f)); }
    int gems() const { return economy->inventory->NumGemsAvailable(); }
    int count(const std::string& name) const { return events.count(name); }
    bool sent(const std::string& name, const std::string& param, const std::string& value) const {
        for (auto& e : events.events)
            if (e.name == name && e.param == param && e.value == value) return true;
        return false;
    }
    AdHandler& handler() { return ads->handler; }

    std::filesystem::path dir_;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<plat::local::LocalAdNetwork> network;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<Economy> economy;
    std::unique_ptr<Ads> ads;
    plat::RecordingAnalytics events;
    std::vector<int> notices;
    int tableUpdate = 0;
};
