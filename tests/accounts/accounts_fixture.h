#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "accounts/accounts.h"
#include "economy/economy.h"
#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "platform/local/local_auth.h"
#include "platform/local/local_database.h"
#include "platform/local/local_identity.h"
#include "platform/log.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

namespace fs = std::filesystem;

// An authentication service whose every request faults with a chosen code
// a frame later (or stays pending), for the forms' error texts.
class ScriptedAuth : public plat::Auth {
public:
    explicit ScriptedAuth(plat::Timers& t) : timers(t) {}
    // Held by reference, so the engine that owns the timers must outlive this object; dropWorld
    // releases them in that order.
    plat::Timers& timers;
    // Read when a request is made, so a change affects later requests and not one already waiting.
    int faultCode = plat::AuthErrorUnavailable;
    bool never = false;
    // Counts the requests made, including those that stay pending because never is set.
    int requests = 0;
    std::optional<plat::AuthUser> currentUser() const override { return std::nullopt; }
    std::string currentToken() const override { return ""; }
    // The callback is dropped, so listeners hear of no sign-in change from this service.
    int subscribeStateChanged(std::function<void()>) override { return 1; }
    void unsubscribeStateChanged(int) override {}
    template <class T> plat::Task<T> fail() {
        ++requests;
        plat::TaskSource<T> s;
        // The lambda keeps its own copy of the source, which settles the task returned below after
        // this function has ended. It is mutable because setError is called on that captured copy.
        if (!never) timers.runAfter(0.01f, [s, code = faultCode]() mutable { s.setError({code, "scripted"}); });
        return s.task();
    }
    plat::Task<plat::AuthUser> createUserWithEmailAndPassword(const std::string&, const std::string&) override { return fail<plat::AuthUser>(); }
    plat::Task<plat::AuthUser> signInWithEmailAndPassword(const std::string&, const std::string&) override { return fail<plat::AuthUser>(); }
    plat::Task<void> sendPasswordResetEmail(const std::string&) override { return fail<void>(); }
    plat::Task<plat::AuthUser> signInWithCredential(const plat::AuthCredential&) override { return fail<plat::AuthUser>(); }
    void signOut() override {}
};

// One device of a player: its data folder, the shared cloud folder, the
// embedded services, the table, the map with its screen, the wallet and the
// accounts, started as the program does.
class AccountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep test programs that run side by side out of each other's
        // folders. Whatever an earlier run left under the same name is removed next.
        root = fs::temp_directory_path() / ("sol_accounts_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(root);
        cloud = (root / "cloud").string();
        clockMs = std::make_shared<std::atomic<int64_t>>(1'767'000'000'000);
    }
    void TearDown() override {
        // The world goes first, so nothing is still using the folder when it is deleted.
        dropWorld();
        plat::Log::stopCapture();
        fs::remove_all(root);
    }
    // Releases users before what they use: the accounts and the wallet refer to the table, the
    // table points to the map, and the services were built on the engine, which goes last.
    // Pointers that are still empty are no problem, so makeWorld can call this on its first run.
    void dropWorld() {
        accounts.reset();
        economy.reset();
        gs.reset();
        cs.reset();
        social.reset();
        platformSignIn.reset();
        db.reset();
        auth.reset();
        scripted.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
    }
    // scriptedAuth: the forms talk to a ScriptedAuth instead of the cloud.
    void makeWorld(const std::string& device = "device1", bool scriptedAuth = false) {
        dropWorld();
        dataDir = (root / device).string();
        fs::create_directories(dataDir);
        engine = std::make_unique<plat::HeadlessEngine>(dataDir);
        engine->setScreenSize(1080, 1920);
        SecurePlayerPrefs::Init(engine->settings());
        plat::local::LocalAuth::Options ao;
        ao.opsLimit = 1;
        ao.memLimit = 8192;
        // The lambdas hold the shared clock itself, so a test that moves clockMs moves the time
        // seen by the services already running.
        ao.nowMs = [c = clockMs] { return c->load(); };
        auth = std::make_unique<plat::local::LocalAuth>(*engine, dataDir, cloud, engine->timers(), ao);
        auto now = [c = clockMs] { return c->load(); };
        social = std::make_unique<plat::local::LocalSocialLogin>(*engine, dataDir, cloud, now);
        platformSignIn = std::make_unique<plat::local::LocalPlatformSignIn>(*engine, cloud, "pat", now);
        auth->addProvider(plat::local::LocalSocialLogin::kProviderId, social->verifier());
        auth->addProvider(plat::local::LocalPlatformSignIn::kProviderId, platformSignIn->verifier());
        plat::local::LocalDatabase::Options dbo;
        // Each reading moves the clock on by one millisecond and returns the new value: from 1000
        // the database sees 1001, then 1002. No two of its readings are equal, and the time the
        // other services see moves along.
        dbo.nowMs = [c = clockMs] { return c->fetch_add(1) + 1; };
        db = std::make_unique<plat::local::LocalDatabase>(*engine, cloud, engine->timers(), auth.get(), dbo);
        if (scriptedAuth) scripted = std::make_unique<ScriptedAuth>(engine->timers());
        // The real auth is built in both cases because the database and the provider registrations
        // use it; just the service the forms see is swapped. The cast gives both arms of the
        // conditional a common pointer type.
        engine->services.auth = scriptedAuth ? static_cast<plat::Auth*>(scripted.get()) : auth.get();
        engine->services.database = db.get();
        engine->services.socialLogin = social.get();
        engine->services.platformSignIn = platformSignIn.get();

        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &events;
        // Looks gs up anew on each frame, so the engine must not step while gs is empty.
        engine->addUpdate([this] { gs->Update(); });
        economy = std::make_unique<Economy>(*gs);
        cs->initializeData();
        gs->createPiles();
        std::string list;
        // Gives the table 3000 made-up games, "1000,0,10" to "3999,0,10", so no data file is
        // needed.
        for (int i = 0; i < 3000; ++i) list += std::to_string(1000 + i) + ",0,10\n";
        gs->loadWinningGamesFrom(list);
        gs->initGame();
        cs->Start();
        economy->attachMap(*cs);
        economy->Start();
        // The wallet is fetched through a call and not stored as a pointer, which yields null when
        // there is no economy.
        accounts = std::make_unique<Accounts>(*gs, cs.get(), [this] { return economy ? economy->inventory.get() : nullptr; });
        engine->steps(2);
    }
    bool runUntil(const std::function<bool()>& cond, int frames = 1200) { return engine->stepUntil(cond, frames); }
    void settle(int frames = 60) { engine->steps(frames); }

    SignInContainer& box() { return *accounts->signInContainer; }
    // Pat's account, made through the service (and signed in by it).
    void registerPat(std::string* uid = nullptr) {
        auto t = auth->createUserWithEmailAndPassword("pat@example.com", "secret-pass");
        ASSERT_TRUE(runUntil([&] { return t.isDone(); }));
        if (uid) *uid = t.result().userId;
    }
    // Pat's account exists, nobody is signed in, the sign-in popup is open.
    void patSignedOutAtTheSignIn() {
        ASSERT_NO_FATAL_FAILURE(registerPat());
        auth->signOut();
        settle(5);
        ASSERT_NO_FATAL_FAILURE(openSignIn());
    }
    void openSignIn() {
        cs->ShowLoginOptions();
        settle(30);
        ASSERT_TRUE(box().shown());
    }
    static void type(plat::SceneObject* field, const std::string& text) { field->inputField->setText(text); }
    // Takes null as not shown, and looks at the parents too: an active object under a hidden
    // dialog does not count.
    static bool shown(const plat::SceneObject* o) { return o && o->activeInHierarchy(); }
    // Calls the handler directly, without checking that the button is visible; a missing object or
    // button fails the test.
    static void click(plat::SceneObject* o) {
        ASSERT_TRUE(o && o->button);
        o->button->onClick();
    }
    std::string loginTitle() const { return cs->loginButton->find("Text")->text->text; }

    fs::path root;
    std::string cloud, dataDir;
    std::shared_ptr<std::atomic<int64_t>> clockMs;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<plat::local::LocalAuth> auth;
    std::unique_ptr<ScriptedAuth> scripted;
    std::unique_ptr<plat::local::LocalDatabase> db;
    std::unique_ptr<plat::local::LocalSocialLogin> social;
    std::unique_ptr<plat::local::LocalPlatformSignIn> platformSignIn;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<Economy> economy;
    std::unique_ptr<Accounts> accounts;
    // Not cleared by makeWorld, so counts add up over all the worlds of one test. The table holds
    // a pointer to it.
    plat::RecordingAnalytics events;
};
