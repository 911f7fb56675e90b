#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "challenges/daily_weekly_challenge_manager.h"
#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"
#include "twentyone/twenty_one_dir.h"
#include "twentyone/twenty_one_tutorial.h"
#include "world_test.h"

using TS = TwentyOneDir::GameStates;

// A fresh world per test: headless engine, table and the Twenty One
// controller, with a wallet, a day name and a video offer of the test's own.
class TwentyOneTest : public WorldTest {
protected:
    TwentyOneTest() : WorldTest("sol_21_") {}
    void SetUp() override {
        WorldTest::SetUp();
        makeWorld();
    }
    void makeWorld(int64_t clockMs = 0) {
        closeWorld();
        openWorld(false, clockMs);
        gs->analytics = &events;
        // A table under the screen, as the game has one.
        dealFirst();
        t21 = std::make_unique<TwentyOneDir>(*gs);
        t21->attachToMap(*cs);
        t21->hooks.dailyChallengeName = [this] { return day; };
        t21->hooks.AddGemsSyncToServer = [this](int n) { wallet += n; };
        t21->hooks.NumGemsAvailable = [this] { return wallet; };
        t21->hooks.SetGemsForTwentyOneForName = [this](const std::string& n, int g) { challengeRecord = {n, g}; };
        t21->hooks.CanShowDoubleGemsForTwentyOneRewardedVideo = [this] { return videoAvailable; };
        t21->hooks.ShowDoubleGemsForTwentyOneRewardedAd = [this] { ++videosShown; };
    }
    void closeWorld() override {
        t21.reset();
        DailyWeeklyChallengeManager::Release();
        WorldTest::closeWorld();
    }

    void markTutorialDone() { engine->settings().setInt(TwentyOneDir::tutorialKey, 7); }
    // Into the screen and past its first frames.
    void enter() {
        cs->PlayTwentyOneChallenge();
        engine->steps(31);
    }
    // Waits until the stock is laid and the hand has begun, then puts the
    // given cards ("As", "Td", ...) on top of the stock in that order.
    void stackNextHand(const std::vector<std::string>& top) {
        ASSERT_TRUE(engine->stepUntil([&] { return t21->gameState == TS::GameStatePlaying; }, 600));
        stack(top);
    }
    void stack(const std::vector<std::string>& top) {
        auto& stock = t21->cards;
        for (size_t i = 0; i < top.size(); ++i) {
            auto it = std::find_if(stock.begin(), stock.end(), [&](BJCard* c) { return c->notation() == top[i]; });
            ASSERT_NE(it, stock.end()) << top[i];
            BJCard* c = *it;
            stock.erase(it);
            stock.insert(stock.begin() + static_cast<long>(i), c);
        }
    }
    // The two opening cards are up and the buttons have settled.
    bool waitForChoice() {
        return engine->stepUntil(
            [&] {
                return t21->hasFinishedDealingTwoCards && !t21->cardsAreAnimating() && !t21->animatingShowHide && !t21->animatingHide &&
                       engine->mainQueue.pending(t21->mainLane) == 0;
            },
            600);
    }
    // Lets queued work and card turns finish.
    void settle(float seconds = 1.0f) { engine->steps(static_cast<int>(seconds * 60) + 1); }
    void letsGo() {
        markTutorialDone();
        enter();
        t21->LetsGO();
    }
    // Plays opening cards then an optional Stay with the dealer's card.
    void playHand(const std::vector<std::string>& opening, const std::string& dealerCard) {
        std::vector<std::string> top = opening;
        if (!dealerCard.empty()) top.push_back(dealerCard);
        stackNextHand(top);
        ASSERT_TRUE(waitForChoice());
        if (!dealerCard.empty()) {
            t21->TapDealerHit();
            settle(0.2f);
        }
    }
    std::string resultText() const { return t21->lastResult; }
    std::string label(plat::SceneObject* o) const { return o && o->text ? o->text->text : std::string("<none>"); }
    std::string dayKey(const std::string& suffix) const { return day + suffix; }
    // Next hand after a result: Continue once its button is up.
    void continueHand() {
        ASSERT_TRUE(engine->stepUntil([&] { return t21->dealText->active && !t21->cardsAreAnimating(); }, 600));
        t21->TapDeal();
    }

    std::unique_ptr<TwentyOneDir> t21;
    plat::RecordingAnalytics events;
    std::string day = "2026/12/23_v2.1-";
    int wallet = 100;
    std::pair<std::string, int> challengeRecord{"", -1};
    bool videoAvailable = false;
    int videosShown = 0;
};
