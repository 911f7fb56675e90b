/*
 * Gives each test its own folder, engine, clock and services, and helpers that turn asynchronous
 * tasks into plain calls. A test starts the services it needs, auth before the database, since the
 * database is handed the auth object. The helpers step the engine until a task is done and record
 * a test failure if it ends the wrong way.
 */
#pragma once
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_engine.h"
#include "platform/local/cloud_store.h"
#include "platform/local/local_auth.h"
#include "platform/local/local_database.h"
#include "platform/log.h"

namespace cloudtest {

namespace fs = std::filesystem;

// A fresh folder, a headless engine whose virtual timers are the services'
// worker, a settable service clock, and the embedded auth and database.
class CloudFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("sol_cloud_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name holds the process id and the test name, so tests running side by side stay
        // apart. A folder left by an earlier run is cleared first.
        fs::remove_all(root);
        fs::create_directories(root / "data");
        dataDir = (root / "data").string();
        cloud = (root / "cloud").string();
        engine = std::make_unique<plat::HeadlessEngine>(dataDir);
        clockMs = std::make_shared<std::atomic<int64_t>>(1'700'000'000'000);
    }
    void TearDown() override {
        // The database may point at auth, and both hold the engine, so they go in this order. The
        // folder is removed once they are closed.
        db.reset();
        auth.reset();
        engine.reset();
        // Ends a capture that a test left running when a failed ASSERT made it return early.
        plat::Log::stopCapture();
        fs::remove_all(root);
    }

    plat::local::LocalAuth::Options authOptions() {
        plat::local::LocalAuth::Options o;
        // The lowest cost libsodium accepts, to keep the many password hashes in these tests
        // quick.
        o.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
        o.memLimit = crypto_pwhash_MEMLIMIT_MIN;
        // Holds its own share of the clock, which moves only when a test changes it.
        o.nowMs = [c = clockMs] { return c->load(); };
        return o;
    }
    plat::local::LocalDatabase::Options dbOptions() {
        plat::local::LocalDatabase::Options o;
        o.nowMs = [c = clockMs] { return c->load(); };
        return o;
    }
    void startAuth(const std::string& data = "") {
        // The new service is built before the old one is destroyed; reset auth first when
        // restarting on the same folders.
        auth = std::make_unique<plat::local::LocalAuth>(*engine, data.empty() ? dataDir : data, cloud, engine->timers(),
                                                        authOptions());
    }
    void startDb(const plat::Auth* who = nullptr) {
        // Without a given Auth it takes the fixture's pointer, so startAuth has to come first.
        db = std::make_unique<plat::local::LocalDatabase>(*engine, cloud, engine->timers(), who ? who : auth.get(),
                                                          dbOptions());
    }
    void startBoth() {
        startAuth();
        startDb();
    }

    // Steps virtual time until the task is done (at most 10 s).
    template <class T> void finish(const plat::Task<T>& t) {
        // A failed ASSERT leaves this helper but not its caller, which carries on with an
        // unfinished task.
        ASSERT_TRUE(engine->stepUntil([&] { return t.isDone(); }, 600));
    }
    template <class T> int faultOf(const plat::Task<T>& t) {
        finish(t);
        EXPECT_TRUE(t.isFaulted());
        return t.error().code;
    }
    plat::AuthUser signUp(const std::string& email, const std::string& password = "secret-pass") {
        auto t = auth->createUserWithEmailAndPassword(email, password);
        finish(t);
        EXPECT_TRUE(t.isCompleted()) << t.error().message;
        return t.result();
    }
    plat::DataSnapshot read(const std::string& path) {
        auto t = db->getValue(path);
        finish(t);
        EXPECT_TRUE(t.isCompleted()) << path << ": " << t.error().message;
        return t.result();
    }
    void write(const std::string& path, const std::string& value) {
        auto t = db->setValue(path, value);
        finish(t);
        EXPECT_TRUE(t.isCompleted()) << path << ": " << t.error().message;
    }
    std::string fileText(const std::string& path) {
        // No file and an empty file look the same to the caller.
        auto t = plat::Files::readText(path);
        return t ? *t : std::string();
    }

    fs::path root;
    std::string dataDir, cloud;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::shared_ptr<std::atomic<int64_t>> clockMs;
    std::unique_ptr<plat::local::LocalAuth> auth;
    std::unique_ptr<plat::local::LocalDatabase> db;
};

// Records child events with the order they came in.
struct EventLog {
    struct Entry {
        plat::ChildEventType type;
        std::string key, value;
        int error;
    };
    std::vector<Entry> entries;
    std::function<void(const plat::ChildEvent&)> handler() {
        // Captures this, so the log must stay in place for as long as the subscription lives.
        return [this](const plat::ChildEvent& e) {
            entries.push_back({e.type, e.snapshot.key(), e.snapshot.value(), e.error});
        };
    }
};

constexpr const char* kDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kOtherDevice = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

} // namespace cloudtest
