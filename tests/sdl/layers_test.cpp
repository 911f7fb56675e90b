// The program's layers put together as the window program does, looked at
// through the window's own interface hit test.
#include <algorithm>
#include <functional>

#include "accounts/accounts.h"
#include "program_world.h"
#include "twentyone/twenty_one_dir.h"
#include "twentyone/twenty_one_tutorial.h"

using namespace plat;

class Layers : public ProgramWorld {
protected:
    Layers() : ProgramWorld("sol_layers_") {}
    void resize(int w, int h) {
        engine->setScreenSize(w, h);
        seconds(0.1f);
    }
    Rect rectOf(const SceneObject* o) const {
        for (const UiItem& i : drawn())
            if (i.object == o) return i.rect;
        ADD_FAILURE() << "not drawn: " << (o ? o->name : "none");
        return {};
    }
    UiHit press(Vec2 px) const { return uiHitTest(drawn(), px); }
    static Vec2 centre(Rect r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
    // The bar under the table in portrait, at the side on a wide window.
    SceneObject* barButton(const char* name) const {
        for (SceneObject* bar : {gs->portraitMenu, gs->landscapeMenu, gs->landscapeMenuRight})
            if (SceneObject* b = bar->find(name)) return b;
        return nullptr;
    }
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
    Accounts accounts(*gs, cs, [this] { return economy->inventory.get(); });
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

// The lives dialogs' dim covers the whole window too, over the map and over
// the table.
TEST_F(Layers, TheLivesDialogsDimTheWholeWindow) {
    LivesFlowDialogs& lives = *economy->livesFlowDialogs;
    for (bool overMap : {true, false}) {
        SCOPED_TRACE(overMap ? "over the map" : "over the table");
        if (overMap) {
            ASSERT_TRUE(cs->isShown());
            lives.ShowOutOfLivesMenu(false);
        } else {
            playLevel();
            lives.showingOutOfLivesMenu(false);
        }
        seconds(1);
        SceneObject* dim = lives.container;
        ASSERT_TRUE(dim->activeInHierarchy());
        const std::pair<int, int> sizes[] = {{540, 960}, {1080, 1920}, {1080, 2400}, {1536, 2048}};
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            resize(w, h);
            Rect r = rectOf(dim);
            EXPECT_TRUE(r.x <= 0 && r.y <= 0 && r.x + r.width >= w && r.y + r.height >= h);
        }
        if (!overMap) continue;
        lives.HideOutOfLivesMenu(false);
        seconds(1);
        ASSERT_FALSE(lives.isShown());
    }
}

// Over the table the gems, the lives and the social network's square keep
// clear of the foundations, the stock and the waste at every window shape:
// on a tall phone the cards start from the screen's top edge, and so do they.
TEST_F(Layers, TheTopBoxesKeepClearOfTheTablesTopRow) {
    Accounts accounts(*gs, cs, [this] { return economy->inventory.get(); });
    playLevel();
    std::vector<SceneObject*> piles{gs->deckPile->gameobject.get(), gs->wastePile->gameobject.get()};
    for (auto& p : gs->suitPile) piles.push_back(p->gameobject.get());
    std::vector<SceneObject*> boxes{economy->counters.hud->find("GemCounter"), economy->counters.hud->find("LivesCounter"),
                                    accounts.facebookHud->facebookProfilePicture};
    for (auto* b : boxes) ASSERT_NE(b, nullptr);
    const std::pair<int, int> sizes[] = {{540, 960}, {1080, 1920}, {1080, 2400}, {1536, 2048}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        resize(w, h);
        std::vector<Rect> cards;
        for (const WorldQuad& q : worldQuads(engine->scene, engine->camera))
            if (std::find(piles.begin(), piles.end(), q.object) != piles.end()) cards.push_back({q.cx - q.w / 2, q.cy - q.h / 2, q.w, q.h});
        ASSERT_EQ(cards.size(), piles.size()) << "every pile of the top row is drawn";
        for (SceneObject* b : boxes) {
            ASSERT_TRUE(b->activeInHierarchy()) << b->path();
            Rect r = rectOf(b);
            EXPECT_GE(r.y, 0) << b->path() << " leaves the screen";
            for (const Rect& c : cards) {
                bool apart = r.x + r.width <= c.x || c.x + c.width <= r.x || r.y + r.height <= c.y || c.y + c.height <= r.y;
                EXPECT_TRUE(apart) << b->path() << " covers a pile at " << c.x << "," << c.y;
            }
        }
    }
}
