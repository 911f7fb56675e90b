/*
 * Builds a small world for the map tests: a headless engine, the table, the level map and a fake
 * sign-in and database in place of the cloud. makeWorld() wires these together for one device, and
 * start() then brings the program up on it. The record store outlives the world, so a test can
 * drop one device, make another and find the same records. Requests to the fake complete on the
 * engine's timers, so no answer arrives until the engine is stepped, as settle() does.
 */
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "map/calendar_script.h"
#include "platform/auth.h"
#include "platform/database.h"
#include "platform/headless/headless_engine.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

// A cloud of records shared by several devices: each device's client
// completes its requests on that device's timers, as a worker would.
struct FakeCloudStore {
    std::mutex mu;
    std::map<std::string, std::string> values;
    int writes = 0;
    bool failReads = false;
    // Takes the lock itself, and the mutex is not recursive, so it must not be called with mu
    // held. A missing path reads as an empty string, the same as an empty record.
    std::string get(const std::string& path) {
        std::lock_guard<std::mutex> l(mu);
        auto it = values.find(path);
        return it == values.end() ? "" : it->second;
    }
};

class FakeCloudClient : public plat::Auth, public plat::Database {
public:
    FakeCloudClient(std::shared_ptr<FakeCloudStore> store, plat::Timers& worker) : store_(std::move(store)), worker_(worker) {}

    std::optional<plat::AuthUser> user;
    std::optional<plat::AuthUser> currentUser() const override { return user; }
    std::string currentToken() const override { return user ? "t" : ""; }
    int subscribeStateChanged(std::function<void()>) override { return 1; }
    void unsubscribeStateChanged(int) override {}
    plat::Task<plat::AuthUser> createUserWithEmailAndPassword(const std::string&, const std::string&) override { return {}; }
    plat::Task<plat::AuthUser> signInWithEmailAndPassword(const std::string&, const std::string&) override { return {}; }
    plat::Task<void> sendPasswordResetEmail(const std::string&) override { return {}; }
    plat::Task<plat::AuthUser> signInWithCredential(const plat::AuthCredential&) override { return {}; }
    void signOut() override { user.reset(); }

    plat::Task<plat::DataSnapshot> getValue(const std::string& path) override {
        plat::TaskSource<plat::DataSnapshot> src;
        auto store = store_;
        // The lambda holds its own reference to the store and a copy of the source, not this, so a
        // pending request does not touch a client that is gone. The failure flag and the value are
        // looked up when the timer fires: a write finished in between is seen.
        worker_.runAfter(1, [src, store, path]() mutable {
            std::lock_guard<std::mutex> l(store->mu);
            if (store->failReads) {
                src.setError({plat::DatabaseErrorUnavailable, "unavailable"});
                return;
            }
            auto it = store->values.find(path);
            // player_progress/u1 gives the key u1; a path without a slash is kept whole, as npos +
            // 1 is 0.
            std::string key = path.substr(path.rfind('/') + 1);
            if (it == store->values.end()) src.setResult(plat::DataSnapshot(key, std::nullopt));
            else src.setResult(plat::DataSnapshot(key, it->second));
        });
        return src.task();
    }
    plat::Task<void> setValue(const std::string& path, const std::string& text) override {
        plat::TaskSource<void> src;
        auto store = store_;
        worker_.runAfter(1, [src, store, path, text]() mutable {
            std::lock_guard<std::mutex> l(store->mu);
            store->values[path] = text;
            ++store->writes;
            src.setResult();
        });
        return src.task();
    }
    plat::Task<void> setServerTimestamp(const std::string&) override { return {}; }
    int subscribeChildren(const std::string&, std::function<void(const plat::ChildEvent&)>) override { return 1; }
    void unsubscribe(int) override {}

private:
    std::shared_ptr<FakeCloudStore> store_;
    plat::Timers& worker_;
};

// A fresh world per test: headless engine, table, level map and its screen.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterised tests have slashes in their names, which would turn into nested folders.
        for (char& ch : name)
            if (ch == '/') ch = '_';
        root_ = std::filesystem::temp_directory_path() / ("sol_map_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(root_);
        cloud = std::make_shared<FakeCloudStore>();
        makeWorld("device1");
    }
    void TearDown() override {
        dropWorld();
        std::filesystem::remove_all(root_);
    }
    // The order matters: the table points at the map screen, the client holds a reference to the
    // engine's timers, and the preferences were set up on the engine's settings, so the engine
    // goes last. No step may run in between, as the update it calls uses gs.
    void dropWorld() {
        gs.reset();
        cs.reset();
        client.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
    }
    // One device: its own data folder, the shared cloud.
    void makeWorld(const std::string& device, int w = 1080, int h = 1920) {
        // The data folder stays in place, so the same device name again is a restart of that
        // device, while a new name starts without files.
        dropWorld();
        dir_ = root_ / device;
        engine = std::make_unique<plat::HeadlessEngine>(dir_.string());
        engine->setScreenSize(w, h);
        SecurePlayerPrefs::Init(engine->settings());
        client = std::make_unique<FakeCloudClient>(cloud, engine->timers());
        engine->services.auth = client.get();
        engine->services.database = client.get();
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &events;
        engine->addUpdate([this] { gs->Update(); });
    }
    // Start-up as the program does it: the record, the table, the map screen.
    void start(const std::string& seedList = "") {
        cs->initializeData();
        gs->createPiles();
        // Without a list, deal n gets seed 1000 + n, for 3000 deals.
        std::string list = seedList;
        if (list.empty())
            for (int i = 0; i < 3000; ++i) list += std::to_string(1000 + i) + ",0,10\n";
        gs->loadWinningGamesFrom(list);
        gs->initGame();
        cs->Start();
        engine->steps(30);
    }
    void signIn(const std::string& uid = "u1") {
        // The user is set on the client first, so that currentUser() already agrees with what the
        // map is told next.
        client->user = plat::AuthUser{uid, uid + "@example.com", "", "password"};
        cs->UpdateSignedInState(true, client->user);
        cs->SetDatabaseReferencesForCalendar();
    }
    // Lets requests, their continuations and the main-thread queue run.
    void settle() { engine->steps(5); }
    std::string cloudText(const std::string& uid = "u1") { return cloud->get("player_progress/" + uid); }
    std::string file() const { return dir_.string() + "/calendar.dat"; }
    // k counts velmarks from 0: k = 1 fills words 2 and 3. This changes memory, not the file, and
    // belongs after start(), which brings the record to 100 words; the index is not checked.
    void setBits(int k, uint64_t gold, uint64_t silver) {
        cs->calendarData.flags[static_cast<size_t>(2 * k)] = gold;
        cs->calendarData.flags[static_cast<size_t>(2 * k + 1)] = silver;
    }

    std::filesystem::path root_, dir_;
    std::shared_ptr<FakeCloudStore> cloud;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<FakeCloudClient> client;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    plat::RecordingAnalytics events;
};
