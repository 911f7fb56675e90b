/*
 * Runs the challenge dialog with a real challenge manager over a fake database and checks what the
 * player sees at each stage of a day. The manager keeps the wins, the coins and the current day;
 * the dialog draws them and passes the player's clicks back. Hooks on both sides end in the
 * fixture, where wallet, started and reviews record the effects. The database's time has to be
 * delivered before the manager knows the day, and frames have to be stepped before fades and
 * counters finish.
 */
#include "challenges/daily_weekly_challenge_dialog.h"

#include "fake_database.h"
#include "platform/datetime.h"
#include "table_fixture.h"

using D = DailyWeeklyChallengeDialog;

class ChallengeDialogTest : public TableWorld {
protected:
    void SetUp() override {
        TableWorld::SetUp();
        // The database and its time must be set before the manager is built, and deliver hands it
        // the answer. The dialog made afterwards thus begins with a known day.
        engine->services.database = &db;
        db.serverMs = FakeDatabase::msOf(2027, 3, 17, 12);
        mgr = std::make_unique<DailyWeeklyChallengeManager>(*engine, &analytics, nullptr);
        db.deliver();
        mgr->hooks.addGemsSyncToServer = [this](int g) { wallet += g; };
        // Only records the zero-based index, so no game is dealt when a challenge starts.
        mgr->hooks.prepareGameOfSelectedIndex = [this](int, int challenge, bool) { started.push_back(challenge); };
        dialog = std::make_unique<D>(*gs, *mgr);
        // Added after the dialog exists because the hook calls into it; starting a challenge hides
        // the panel this way.
        mgr->hooks.hideDialog = [this] { dialog->HideDailyWeeklyChallengeDialog(false); };
        dialog->hooks.numGemsAvailable = [this] { return wallet; };
        dialog->hooks.doubleGemsVideoAvailable = [this] { return videoReady; };
        // The video pays out at once, granted as the ad controller does.
        dialog->hooks.showDoubleGemsVideo = [this] {
            // The manager's amount is doubled first, as the refresh draws what the manager holds.
            mgr->DoubleGemsForLastLevelWon();
            dialog->RefreshGems();
        };
        dialog->hooks.showNativeAppReview = [this] { ++reviews; };
    }
    void TearDown() override {
        // The dialog refers to the manager and both refer to the world below, so they go before
        // the base class takes it down.
        dialog.reset();
        mgr.reset();
        TableWorld::TearDown();
    }
    void win(int through) {
        // Begins after the last win, so win(10) following win(5) adds only 6 to 10, and a number
        // already reached adds nothing.
        for (int i = mgr->WonToday() + 1; i <= through; ++i) mgr->UnlockThroughIndex(i);
    }
    void open() {
        dialog->ShowDailyWeeklyChallengeDialog(false);
        // Twenty frames are enough for the panel to grow to its full size.
        engine->steps(20);
    }
    std::string text(plat::SceneObject* o) { return o->text->text; }
    // Tests count challenges from 1 as the player does, while the arrays start at 0.
    std::string buttonText(int k) { return text(dialog->itemButtons[static_cast<size_t>(k - 1)]->find("Text")); }
    std::string picture(int k) { return dialog->itemButtons[static_cast<size_t>(k - 1)]->image->texture; }
    // The one main button shown.
    std::string mainButton() {
        // Joins the names of all visible main buttons, so a second one shown by mistake makes the
        // comparison fail. A button that is visible but disabled is marked "(off)".
        std::string out;
        for (auto* b : {dialog->collectGemsButton, dialog->playNextButton, dialog->loadNext5Button})
            if (b->active) out += b->name + (b->button->interactable ? "" : "(off)") + ";";
        return out;
    }

    FakeDatabase db;
    std::unique_ptr<DailyWeeklyChallengeManager> mgr;
    std::unique_ptr<D> dialog;
    int wallet = 0;
    bool videoReady = false;
    int reviews = 0;
    std::vector<int> started;
};

TEST_F(ChallengeDialogTest, TwoOfFiveWon) {
    win(2);
    open();
    EXPECT_TRUE(dialog->panel->active);
    EXPECT_EQ(gs->gameState, GameScript::GameState::gameSelect);
    EXPECT_EQ(engine->clock().timeScale, 0);
    EXPECT_EQ(dialog->panel->scale, (plat::Vec3{1, 1, 1}));
    EXPECT_EQ(buttonText(3), "3");
    EXPECT_EQ(picture(3), D::notSelectedName);
    for (int k : {1, 2}) {
        EXPECT_EQ(picture(k), D::wonSpriteName) << k;
        EXPECT_EQ(buttonText(k), "") << k;
    }
    for (int k : {4, 5}) {
        EXPECT_EQ(picture(k), D::lockedSpriteName) << k;
        EXPECT_EQ(buttonText(k), "") << k;
    }
    EXPECT_EQ(text(dialog->progressText), "2/5 COMPLETE");
    // The first two challenges are worth one gem each.
    EXPECT_EQ(text(dialog->GemsEarned), "2");
    EXPECT_EQ(dialog->lockedGems[1]->image->texture, D::wonGemsName);
    EXPECT_EQ(dialog->lockedGems[2]->image->texture, D::notWonGemsName);
    EXPECT_EQ(text(dialog->gemsItemLabels[4]), "4");
    EXPECT_EQ(mainButton(), "PlayNextButton;");
    EXPECT_EQ(text(dialog->timeRemainingText), "11:59:59"); // a third of a second after noon

    // Button 5 is locked: nothing starts. Button 3 and play start challenge 3.
    dialog->itemButtons[4]->button->click();
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(dialog->panel->active);
    dialog->itemButtons[0]->button->click(); // a won one may be replayed
    dialog->playNextButton->button->click();
    // Button 1 gives index 0, and the play button gives index 2, the first challenge not yet won.
    EXPECT_EQ(started, (std::vector<int>{0, 2}));
    // Starting a challenge also sets the flag that drops a review request still waiting for its
    // delay.
    EXPECT_TRUE(gs->hasMovedOnDontShowAppRate);
    engine->steps(30);
    EXPECT_FALSE(dialog->panel->active); // starting hides the panel
}

TEST_F(ChallengeDialogTest, FromTheFifthWinToCollectingAndFiveMore) {
    win(5);
    open();
    EXPECT_EQ(mainButton(), "CollectGemsButton;");
    EXPECT_EQ(text(dialog->progressText), "COMPLETE");
    EXPECT_EQ(text(dialog->unlockMessageText), "Collect your coins!");
    EXPECT_EQ(SecurePlayerPrefs::GetInt("full_win_count"), 1);
    wallet = 7;
    // The wallet was changed behind the dialog's back. OnEnable makes it take 7 as the balance
    // from which the count starts.
    dialog->OnEnable();
    dialog->collectGemsButton->button->click();
    // The first five challenges are worth 11 together: 7 + 11 = 18. The label still shows 7, since
    // it follows the wallet only step by step.
    EXPECT_EQ(wallet, 18);
    EXPECT_EQ(reviews, 1);
    EXPECT_EQ(mainButton(), "LoadNext5Button;");
    EXPECT_EQ(text(dialog->progressText), "COINS COLLECTED");
    EXPECT_EQ(text(dialog->unlockMessageText), "Win more coins!");
    EXPECT_EQ(text(dialog->collectDescLabel), "Play 5 more?");
    // The balance counts up one gem every fourth frame.
    EXPECT_EQ(text(dialog->gemInventoryCount), "You have 7 gems");
    engine->steps(4);
    EXPECT_EQ(text(dialog->gemInventoryCount), "You have 8 gems");
    // 48 frames would allow twelve more gems, but only ten are left from 8 to 18, so this also
    // shows that the count stops at the balance.
    engine->steps(4 * 12);
    EXPECT_EQ(text(dialog->gemInventoryCount), "You have 18 gems");
    EXPECT_FALSE(dialog->shouldAnimateCollectionOfGems);
    dialog->collectGemsButton->button->click(); // hidden, and nothing left to collect
    EXPECT_EQ(wallet, 18);

    dialog->loadNext5Button->button->click();
    EXPECT_EQ(analytics.count("play_five_more"), 1);
    // Index 5 is the sixth challenge: asking for five more starts the first of them directly.
    EXPECT_EQ(started, (std::vector<int>{5}));
    // The same five buttons are used again for the second set, now numbered 6 to 10.
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(text(dialog->itemLabels[static_cast<size_t>(k - 1)]), std::to_string(k + 5));
    EXPECT_EQ(text(dialog->progressText), "5/10 COMPLETE");
    EXPECT_EQ(buttonText(1), "6");
    EXPECT_EQ(mainButton(), "PlayNextButton;");

    win(10);
    dialog->RefreshCurrentWinState();
    EXPECT_EQ(mainButton(), "CollectGemsButton;");
    EXPECT_EQ(text(dialog->timeRemainingTitleText), "Next challenge in");
    EXPECT_EQ(text(dialog->collectDescLabel), "COLLECT YOUR COINS NOW!");
    dialog->CollectGems();
    // Challenges 6 to 10 add 14, and only they are paid here because the first five were collected
    // before.
    EXPECT_EQ(wallet, 18 + 14);
    EXPECT_EQ(mainButton(), "CollectGemsButton(off);");
    EXPECT_EQ(text(dialog->unlockMessageText), "ALL of today's coins collected!");
    // Completing the second set does not raise the count of full wins; it leaves a mark of its own
    // under the day's name.
    EXPECT_EQ(SecurePlayerPrefs::GetInt("full_win_count"), 1);
    EXPECT_EQ(SecurePlayerPrefs::GetInt(mgr->dailyChallengeName + "win_happened_2"), 1);
}

TEST_F(ChallengeDialogTest, AFreshWinShowsItsOverlayOnce) {
    struct Case { bool video; const char* buttons; };
    const Case cases[] = {{false, "CenterContinue;"}, {true, "RightContinue;DoubleGems;"}};
    int level = 0;
    for (const Case& c : cases) {
        videoReady = c.video;
        // Raises level on each turn, so the first turn wins through challenge 5 and the second
        // goes for 6.
        win(++level == 1 ? 5 : 6);
        if (level == 2) { // the next win of the day: play five more first
            ASSERT_TRUE(mgr->CollectGems() > 0);
            ASSERT_TRUE(mgr->Play5More());
            mgr->UnlockThroughIndex(6);
        }
        open();
        ASSERT_TRUE(dialog->gemsWonScreen->active);
        std::string shown;
        // Without a video a single continue button stands in the centre; with one it moves to the
        // right to make room for the doubling button.
        for (auto* b : {dialog->centerContinue, dialog->rightContinue, dialog->doubleGems})
            if (b->active) shown += b->name + ";";
        EXPECT_EQ(shown, c.buttons);
        dialog->CloseWinScreen();
        dialog->HideDailyWeeklyChallengeDialog(true);
        engine->steps(30);
        ASSERT_FALSE(dialog->panel->active);
        // Opened again with no new win in between, so the overlay must stay away.
        open();
        EXPECT_FALSE(dialog->gemsWonScreen->active) << "shown twice for one win";
        dialog->HideDailyWeeklyChallengeDialog(true);
        engine->steps(30);
    }
    // The overlay is closed by now, but its labels keep the text of the last win: challenge 6,
    // worth 2 coins or 4 when doubled.
    EXPECT_EQ(text(dialog->winScreenLevelLabel), "6");
    EXPECT_EQ(text(dialog->normalCoinAmountLabel), "2 COINS");
    EXPECT_EQ(text(dialog->doubleCoinAmountLabel), "4 COINS");
}

TEST_F(ChallengeDialogTest, DoublingAFreshWinFromTheOverlay) {
    videoReady = true;
    win(1);
    open();
    EXPECT_EQ(text(dialog->normalCoinAmountLabel), "1 COIN");
    dialog->doubleGems->button->click();
    EXPECT_EQ(analytics.count("double_challenge_gems"), 1);
    // The doubled amount is stored for the challenge itself, 1 becoming 2, so collecting later
    // pays the higher sum.
    EXPECT_EQ(SecurePlayerPrefs::GetInt(mgr->dailyChallengeName + "1"), 2);
    EXPECT_EQ(text(dialog->winScreenGemLabel), "2");
    EXPECT_TRUE(dialog->centerContinue->active);
    // The doubling button disappears after use, so one win cannot be doubled again from here.
    EXPECT_FALSE(dialog->doubleGems->active);
    dialog->centerContinue->button->click();
    EXPECT_FALSE(dialog->gemsWonScreen->active);
}

TEST_F(ChallengeDialogTest, APanelOpenedBeforeTheDayIsKnownShowsItOnceKnown) {
    // A second manager whose time stamp has not come back yet.
    dialog.reset();
    mgr.reset();
    // With writes failing and the stored values gone, no time stamp comes back and the manager
    // cannot tell the day. This new pair gets none of the fixture's hooks, which is enough for
    // reading labels.
    db.failWrites = true;
    db.values.clear();
    mgr = std::make_unique<DailyWeeklyChallengeManager>(*engine, &analytics, nullptr);
    db.deliver();
    dialog = std::make_unique<D>(*gs, *mgr);
    // One win is stored under the day's key in advance. It can be found only once the day is
    // known, so the progress text stays empty until then.
    SecurePlayerPrefs::SetInt("2027/03/17_v2.1-last_won", 1);
    dialog->ShowDailyWeeklyChallengeDialog(false);
    EXPECT_EQ(text(dialog->progressText), "");
    db.failWrites = false;
    mgr->refreshTimestamp();
    db.deliver();
    // Nobody calls a refresh: the open panel must notice the day by itself within one frame.
    engine->step();
    EXPECT_EQ(text(dialog->progressText), "1/5 COMPLETE");
    EXPECT_EQ(picture(2), D::notSelectedName);
}

TEST_F(ChallengeDialogTest, AnOpenPanelDoesNotCommitTheSettingsEveryFrame) {
    auto* store = dynamic_cast<plat::MemorySettings*>(&engine->settings());
    ASSERT_NE(store, nullptr);
    open();
    int before = store->saveCount();
    engine->steps(120);
    // A save on each frame would add 120; the three allowed leave room for an occasional one.
    EXPECT_LE(store->saveCount() - before, 3);
    // The expiry moment is still the end of the challenge day.
    EXPECT_EQ(*plat::ticksFromText(engine->settings().getString(DailyWeeklyChallengeManager::invalidate_challenge_time_key)),
              mgr->normalizedForToday);
}

TEST_F(ChallengeDialogTest, ClosingFadesTheMapBack) {
    open();
    // The map is hidden while the panel is open, and the 30 frames after closing must be enough to
    // bring it back fully.
    EXPECT_EQ(gs->calendarAlpha, 0);
    dialog->closeButton->button->click();
    EXPECT_TRUE(gs->hasMovedOnDontShowAppRate);
    engine->steps(30);
    EXPECT_FALSE(dialog->panel->active);
    EXPECT_EQ(gs->calendarAlpha, 1);
}
