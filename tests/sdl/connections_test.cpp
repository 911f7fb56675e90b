// An owner that set hooks on the table, the map or the social link leaves
// them unset when it goes, so a later call finds no hook instead of a
// destroyed owner.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/accounts.h"
#include "analytics/outreach.h"
#include "challenges/challenges.h"
#include "shell/celebrations.h"
#include "shell/shell.h"
#include "world_test.h"

namespace {

// Adds to the test world a social link with its own backend, so that owners which set hooks on the
// link can be tried beside those of the table and the map.
class OwnerConnections : public WorldTest {
protected:
    OwnerConnections() : WorldTest("sol_connections_") {}
    void SetUp() override {
        WorldTest::SetUp();
        // The world has to be open first, because the social link is built on its engine.
        openWorld();
        backend = std::make_unique<Backend>();
        facebook = std::make_unique<FacebookInterface>(*engine, engine->services.socialLogin, backend.get());
    }
    void closeWorld() override {
        // Taken down in reverse: the link holds a plain pointer to the backend and a reference to
        // the engine, so it goes first and the world last.
        facebook.reset();
        backend.reset();
        WorldTest::closeWorld();
    }
    std::unique_ptr<Backend> backend;
    std::unique_ptr<FacebookInterface> facebook;
};

// What an owner is attached to.
struct Sides {
    GameScript* gs;
    calendarScript* cs;
    FacebookInterface* facebook;
};

struct Owner {
    const char* name;
    // The owners' types differ, so each is handed back as a shared_ptr to void and one table can
    // hold them all.
    std::function<std::shared_ptr<void>(const Sides&)> make;
    // Whether each hook it sets on another object is set, by name.
    std::vector<std::pair<const char*, std::function<bool(const Sides&)>>> hooks;
};

template <class T>
std::shared_ptr<void> keep(std::unique_ptr<T> p) {
    // The pointer is made as a shared_ptr of T before it turns into one of void. It therefore
    // remembers how to delete a T, and the owner's own destructor runs, which is what unsets the
    // hooks.
    return std::shared_ptr<T>(std::move(p));
}

TEST_F(OwnerConnections, AnOwnerGoneLeavesTheHooksItSetUnset) {
    // gs.onWinDialogShow is listed under both WinDialog and Challenges. That works because each
    // owner is gone before the next is made.
    const Owner owners[] = {
        {"Celebrations", [](const Sides& t) { return keep(std::make_unique<Celebrations>(*t.gs)); },
         {{"gs.onClearCardsFromTable", [](const Sides& t) { return bool(t.gs->hooks.onClearCardsFromTable); }}}},
        {"WinDialog", [](const Sides& t) { return keep(std::make_unique<WinDialog>(*t.gs)); },
         {{"gs.onWinDialogShow", [](const Sides& t) { return bool(t.gs->hooks.onWinDialogShow); }}}},
        {"Challenges", [](const Sides& t) { return keep(std::make_unique<Challenges>(*t.gs)); },
         {{"gs.IsDailyChallengeAndItHasDailyChallengeExpired",
           [](const Sides& t) { return bool(t.gs->hooks.IsDailyChallengeAndItHasDailyChallengeExpired); }},
          {"gs.onWinDialogShow", [](const Sides& t) { return bool(t.gs->hooks.onWinDialogShow); }}}},
        {"Outreach", [](const Sides& t) { return keep(std::make_unique<Outreach>(*t.gs)); },
         {{"gs.onStoreReview", [](const Sides& t) { return bool(t.gs->hooks.onStoreReview); }}}},
        {"Accounts", [](const Sides& t) { return keep(std::make_unique<Accounts>(*t.gs, t.cs, [] { return nullptr; })); },
         {{"gs.onLogOut", [](const Sides& t) { return bool(t.gs->hooks.onLogOut); }},
          {"cs.UpdateAsLoggedIn", [](const Sides& t) { return bool(t.cs->hooks.UpdateAsLoggedIn); }},
          {"cs.UpdateAsLoggedOut", [](const Sides& t) { return bool(t.cs->hooks.UpdateAsLoggedOut); }}}},
        {"FacebookHud", [](const Sides& t) { return keep(std::make_unique<FacebookHud>(*t.gs, *t.facebook)); },
         {{"facebook.showProfilePicture", [](const Sides& t) { return bool(t.facebook->hooks.showProfilePicture); }},
          {"facebook.onRefreshLoggedIn", [](const Sides& t) { return bool(t.facebook->hooks.onRefreshLoggedIn); }}}},
        {"Shell", [](const Sides& t) { return keep(std::make_unique<Shell>(*t.gs)); },
         {{"gs.onShowGameResetMenu", [](const Sides& t) { return bool(t.gs->hooks.onShowGameResetMenu); }},
          {"gs.onShowTutorialFirstRun", [](const Sides& t) { return bool(t.gs->hooks.onShowTutorialFirstRun); }}}},
    };
    const Sides sides{gs.get(), cs.get(), facebook.get()};
    for (const Owner& o : owners) {
        SCOPED_TRACE(o.name);
        std::shared_ptr<void> owner = o.make(sides);
        // Checked while the owner lives; without this, a hook that was never set would pass the
        // second check for nothing.
        for (const auto& [hook, isSet] : o.hooks) EXPECT_TRUE(isSet(sides)) << hook << " not set by its owner";
        // This is the last reference, so the owner is destroyed here and now.
        owner.reset();
        for (const auto& [hook, isSet] : o.hooks) EXPECT_FALSE(isSet(sides)) << hook << " still set after its owner went";
    }
    // The table's callers find nothing to call and go their own way.
    gs->nextGameState = GameScript::GameState::gamewon;
    // With no hook left to take over, the table moves on to nextGameState itself, within this
    // call.
    gs->clearCardsFromTable();
    EXPECT_EQ(gs->gameState, GameScript::GameState::gamewon);
    // A few frames more, so that anything an owner left behind on the engine would get its turn to
    // run.
    engine->steps(3);
}

} // namespace
