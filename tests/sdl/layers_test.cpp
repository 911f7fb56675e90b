// The program's layers put together as the window program does, looked at
// through the window's own interface hit test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "accounts/accounts.h"
#include "challenges/challenges.h"
#include "economy/economy.h"
#include "map/calendar_script.h"
#include "platform/datetime.h"
#include "platform/headless/headless_engine.h"
#include "platform/sdl/scene_renderer.h"
#include "prefs/secure_player_prefs.h"
#include "shell/shell.h"
#include "shell_wiring.h"
#include "table/game_script.h"
#include "twentyone/twenty_one_dir.h"
#include "twentyone/twenty_one_tutorial.h"

using namespace plat;

class Layers : public ::testing::Test {
protected:
    using GS = GameScript::GameState;
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / ("sol_layers_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine = std::make_unique<HeadlessEngine>(dir_.string(), (dir_ / "settings.db").string());
        engine->virtualClock().startTicks = ticksFromCivil({2026, 3, 2, 10, 0, 0, 0});
        engine->setScreenSize(1080, 1920);
        SecurePlayerPrefs::Release();
        SecurePlayerPrefs::Init(engine->settings());
        // In the program's order.
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &events;
        engine->addUpdate([this] { gs->Update(); });
        economy = std::make_unique<Economy>(*gs);
        challenges = std::make_unique<Challenges>(*gs);
        economy->attachMap(*cs);
        cs->initializeData();
        shell = std::make_unique<Shell>(*gs);
        shell->isBlockingTrophies = [this] { return cs->startPromptShown() || cs->skipPromptShown(); };
        wireShell(*shell, *economy, *challenges);
        shell->Start();
        economy->Start();
        cs->Start();
        seconds(0.5f);
        shell->privacyPolicyView.acceptToggle->toggle->set(true);
        shell->privacyPolicyView.ContinueButton();
        if (shell->introTutorialView.view->active) shell->introTutorialView.DoneWithTutorial();
        engine->settings().setInt(gs->tutorialKey, 5);
        seconds(0.5f);
    }
    void TearDown() override {
        shell.reset();
        challenges.reset();
        economy.reset();
        gs.reset();
        cs.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
        std::filesystem::remove_all(dir_);
    }
    void seconds(float s) { engine->steps(static_cast<int>(s * 60 + 0.5f)); }
    // A level on the table, the map hidden, as the start prompt leaves it.
    void playLevel() {
        cs->currentVelmarkIndex = 0;
        cs->currentLevelIndex = 0;
        cs->hideCalendarControl();
        gs->calendarGameState = GS::playing;
        gs->playDailyChallenge(0, "VELMARK 1 : 1");
        seconds(2);
        ASSERT_EQ(gs->gameState, GS::playing);
    }
    void resize(int w, int h) {
        engine->setScreenSize(w, h);
        seconds(0.1f);
    }
    Rect rectOf(const SceneObject* o) const {
        for (const UiItem& i : uiItems(engine->scene, UiLayout::fit(engine->screenWidth(), engine->screenHeight())))
            if (i.object == o) return i.rect;
        ADD_FAILURE() << "not drawn: " << (o ? o->name : "none");
        return {};
    }
    UiHit press(Vec2 px) const {
        return uiHitTest(uiItems(engine->scene, UiLayout::fit(engine->screenWidth(), engine->screenHeight())), px);
    }
    static Vec2 centre(Rect r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
    SceneObject* barButton(const char* name) const { return gs->portraitMenu->find(name); }

    std::filesystem::path dir_;
    std::unique_ptr<HeadlessEngine> engine;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<Economy> economy;
    std::unique_ptr<Challenges> challenges;
    std::unique_ptr<Shell> shell;
    RecordingAnalytics events;
};

const std::pair<int, int> kSizes[] = {{540, 960}, {1080, 1920}, {1280, 720}, {1080, 2400}};

// The allowance badges sit on the corner of their own buttons, whatever the
// window's size, and a press on them is a press on that button.
TEST_F(Layers, TheCountBadgesSitOnTheHintAndUndoButtons) {
    playLevel();
    for (auto [w, h] : kSizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        resize(w, h);
        struct Pair { SceneObject* badge; const char* own; };
        for (Pair p : {Pair{economy->counters.hintCounterContainer, "HintButton"}, Pair{economy->counters.undoCounterContainer, "UndoButton"}}) {
            SCOPED_TRACE(p.own);
            ASSERT_TRUE(p.badge->activeInHierarchy());
            Vec2 c = centre(rectOf(p.badge));
            EXPECT_TRUE(rectOf(barButton(p.own)).contains(c));
            for (const char* other : {"OptionsButton", "MenuButton", "HintButton", "UndoButton"})
                if (std::string(other) != p.own) {
                    EXPECT_FALSE(rectOf(barButton(other)).contains(c)) << other;
                }
            EXPECT_EQ(press(c).target, barButton(p.own));
        }
    }
}

// A dialog of any layer over the table takes every press on the menu bar,
// also where the bar shows beside it, and the table's keys wait for it.
TEST_F(Layers, ADialogOverTheTableTakesThePressesOverTheMenuBar) {
    playLevel();
    struct Case {
        const char* name;
        std::function<void()> open, close;
        std::function<bool()> shown;
    };
    const Case cases[] = {
        {"challenge dialog", [&] { challenges->dialog.ShowDailyWeeklyChallengeDialog(false); },
         [&] {
             challenges->dialog.HideDailyWeeklyChallengeDialog(true);
             // The game-select state under the dialog called the retry menu.
             shell->hideRetryMenu();
         },
         [&] { return challenges->dialog.visible(); }},
        {"win dialog", [&] { gs->gameState = GS::gamewon; }, [&] { shell->deactivateWinDialog(); }, [&] { return gs->winDialog->active; }},
        {"rewards progress", [&] { challenges->rewards.ShowRewardsProgressDialog(); },
         [&] {
             challenges->rewards.HideRewardsProgressDialog();
             shell->hideRetryMenu();
         },
         [&] { return challenges->rewards.visible(); }},
        {"gem shop", [&] { economy->buyMoreGems->ShowBuyMoreGemsDialog(false); }, [&] { economy->buyMoreGems->HideBuyMoreGemsDialog(true); },
         [&] { return economy->buyMoreGems->root->active; }},
        {"out of hints", [&] { economy->hintsUndoDialog->ShowOutOfHintsDialog(); }, [&] { economy->hintsUndoDialog->HideHintsUndoDialog(); },
         [&] { return economy->hintsUndoDialog->root->active; }},
    };
    const char* bar[] = {"OptionsButton", "MenuButton", "HintButton", "UndoButton"};
    for (const Case& c : cases) {
        for (auto [w, h] : kSizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            resize(w, h);
            for (const char* n : bar) EXPECT_EQ(press(centre(rectOf(barButton(n)))).target, barButton(n)) << n;
            c.open();
            seconds(0.5f);
            ASSERT_TRUE(c.shown());
            for (const char* n : bar) {
                UiHit hit = press(centre(rectOf(barButton(n))));
                for (const char* m : bar) EXPECT_NE(hit.target, barButton(m)) << "a press on " << n << " reaches " << m << " under the dialog";
            }
            size_t waste = gs->wastePile->count();
            engine->keyPress('D');
            seconds(0.2f);
            EXPECT_EQ(gs->wastePile->count(), waste) << "a draw by key under the dialog";
            c.close();
            gs->gameState = GS::playing;
            engine->clock().timeScale = 1;
            seconds(1);
            ASSERT_FALSE(c.shown());
            ASSERT_FALSE(shell->dialogOverTable());
        }
    }
}

// A dialog over the map takes every press on the map's own buttons, also
// those that show beside it and, on a tall window, beside its backdrop.
TEST_F(Layers, ADialogOverTheMapTakesThePressesOnTheMapsButtons) {
    ASSERT_TRUE(cs->isShown());
    struct Case {
        const char* name;
        std::function<void()> open, close;
        std::function<bool()> shown;
    };
    const Case cases[] = {
        {"daily dialog", [&] { economy->dailyRewardDialog->showDailyCrownRewardDialog(); },
         [&] { economy->dailyRewardDialog->NoThanksJustClose(); }, [&] { return economy->dailyRewardDialog->isShown(); }},
        {"prize wheel", [&] { economy->prizeWheel->ShowPrizeWheel(); }, [&] { economy->prizeWheel->HidePrizeWheel(); },
         [&] { return economy->prizeWheel->isShown(); }},
        {"gem shop", [&] { economy->buyMoreGems->ShowBuyMoreGemsDialog(true); }, [&] { economy->buyMoreGems->HideBuyMoreGemsDialog(false); },
         [&] { return economy->buyMoreGems->root->active; }},
        {"start prompt", [&] { cs->showStartGamePrompt(0, 0); }, [&] { cs->closeStartGamePrompt(true); }, [&] { return cs->startPromptShown(); }},
        {"info view", [&] { shell->showInfoView("Title", "Text"); }, [&] { shell->hideInfoView(); },
         [&] { return shell->infoView && shell->infoView->active; }},
    };
    plat::SceneObject* status = cs->calendarControl->find("Status");
    ASSERT_NE(status, nullptr);
    std::vector<plat::SceneObject*> buttons;
    for (const char* n : {"TwentyOneButton", "RewardsButton", "LoginButton", "DailyChallengeButton", "HeartsButton"}) buttons.push_back(status->find(n));
    buttons.push_back(cs->left);
    buttons.push_back(cs->right);
    for (auto* b : buttons) ASSERT_NE(b, nullptr);
    for (const Case& c : cases) {
        for (auto [w, h] : kSizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            resize(w, h);
            for (auto* b : buttons) {
                if (!b->activeInHierarchy() || !b->button->interactable) continue;
                EXPECT_EQ(press(centre(rectOf(b))).target, b) << b->name;
            }
            c.open();
            seconds(0.5f);
            ASSERT_TRUE(c.shown());
            for (auto* b : buttons) {
                if (!b->activeInHierarchy()) continue;
                UiHit hit = press(centre(rectOf(b)));
                for (auto* m : buttons) EXPECT_NE(hit.target, m) << "a press on " << b->name << " reaches " << m->name << " under the dialog";
            }
            c.close();
            gs->gameState = GS::gameSelect;
            engine->clock().timeScale = 1;
            seconds(1);
            ASSERT_FALSE(c.shown());
        }
    }
}

// The trophies opened from the rewards progress panel close back to it:
// the map stays faded under the panel.
TEST_F(Layers, TrophiesFromTheRewardsProgressCloseBackToIt) {
    ASSERT_TRUE(cs->isShown());
    challenges->rewards.ShowRewardsProgressDialog();
    seconds(1);
    ASSERT_TRUE(challenges->rewards.visible());
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 0);
    challenges->rewards.ShowTrophyScreen();
    seconds(0.5f);
    ASSERT_TRUE(shell->trophyShown());
    shell->hideTrophyScreen();
    seconds(0.5f);
    EXPECT_FALSE(shell->trophyShown());
    EXPECT_TRUE(challenges->rewards.visible());
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 0);
    // Without the panel the map comes back.
    challenges->rewards.HideRewardsProgressDialog();
    seconds(1);
    shell->showTrophyScreen();
    seconds(0.5f);
    ASSERT_TRUE(shell->trophyShown());
    shell->hideTrophyScreen();
    seconds(0.5f);
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 1);
}

// The trophies wait while the prize wheel turns.
TEST_F(Layers, NoTrophiesOverThePrizeWheel) {
    economy->prizeWheel->ShowPrizeWheel();
    seconds(0.5f);
    ASSERT_TRUE(economy->prizeWheel->isShown());
    shell->showTrophyScreen();
    seconds(0.5f);
    EXPECT_FALSE(shell->trophyShown());
}

// With the accounts' looks on the map (the two-line sign-in button and the
// social network's square), every map button sits on the parchment clear of
// its shaded rim, at every window size.
TEST_F(Layers, TheMapsButtonsKeepOnTheParchment) {
    Accounts accounts(*gs, cs.get(), [this] { return economy->inventory.get(); });
    seconds(0.5f);
    ASSERT_TRUE(cs->isShown());
    ASSERT_TRUE(cs->loginButton->activeInHierarchy());
    ASSERT_NE(cs->loginButton->find("Subtitle"), nullptr);
    SceneObject* parchment = cs->calendarControl->find("Parchment");
    ASSERT_NE(parchment, nullptr);
    std::vector<SceneObject*> buttons{accounts.facebookHud->facebookProfilePicture};
    engine->scene.forEach([&](SceneObject& o) {
        if (o.button && o.activeInHierarchy() && o.parent() && o.parent()->name == "Status") buttons.push_back(&o);
    });
    for (SceneObject* b : {cs->loginButton, cs->trophiesButton}) ASSERT_NE(std::find(buttons.begin(), buttons.end(), b), buttons.end()) << b->name;
    const std::pair<int, int> sizes[] = {{540, 960}, {1080, 1920}, {1080, 2400}, {1536, 2048}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        resize(w, h);
        float rim = 20 * UiLayout::fit(w, h).scale;
        Rect sheet = rectOf(parchment);
        sheet = {sheet.x + rim, sheet.y + rim, sheet.width - 2 * rim, sheet.height - 2 * rim};
        for (SceneObject* b : buttons) {
            Rect r = rectOf(b);
            EXPECT_TRUE(r.x >= sheet.x - 0.5f && r.y >= sheet.y - 0.5f && r.x + r.width <= sheet.x + sheet.width + 0.5f &&
                        r.y + r.height <= sheet.y + sheet.height + 0.5f)
                << b->path();
        }
    }
}

// The Twenty One screen and its tutorial's dim cover the whole window at
// every shape: no strip of the map shows beside them.
TEST_F(Layers, TwentyOneCoversTheWholeWindow) {
    TwentyOneDir twentyOne(*gs);
    twentyOne.Show();
    twentyOne.ShowTutorial();
    seconds(1);
    ASSERT_TRUE(twentyOne.twentOneContainer->activeInHierarchy());
    ASSERT_TRUE(twentyOne.twentyOneIntroTutorial && twentyOne.twentyOneIntroTutorial->root->activeInHierarchy());
    const std::pair<int, int> sizes[] = {{540, 960}, {1080, 1920}, {1080, 2400}, {1536, 2048}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        resize(w, h);
        for (SceneObject* o : {twentyOne.twentOneContainer, twentyOne.twentyOneIntroTutorial->root}) {
            Rect r = rectOf(o);
            EXPECT_TRUE(r.x <= 0 && r.y <= 0 && r.x + r.width >= w && r.y + r.height >= h) << o->path();
        }
    }
}
