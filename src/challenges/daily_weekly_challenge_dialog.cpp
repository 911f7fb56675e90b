/*
 * Builds and drives the panel of the day's challenges: five buttons, the gems earned, one main
 * button and an overlay for a fresh win. The manager holds the day's state and
 * RefreshCurrentWinState redraws the panel from it, so an action changes the manager first and
 * refreshes afterwards. A day has two sets of five, and the second reuses the same widgets with an
 * offset of 5. Showing the panel stops the engine's clock and hiding it starts the clock again.
 * While the panel is up, Update keeps the time, the day and the gem count-up current.
 */
#include "challenges/daily_weekly_challenge_dialog.h"

#include <algorithm>

#include "challenges/dialog_parts.h"
#include "challenges/popups.h"
#include "platform/log.h"
#include "prefs/secure_player_prefs.h"

using dialog::kDim;
using dialog::kGold;
using dialog::kWhite;
using plat::Vec3;

namespace {
// Fill colours of the pictures where the front end has no texture.
plat::Color fillOf(const std::string& texture) {
    if (texture == DailyWeeklyChallengeDialog::wonSpriteName) return {0.95f, 0.75f, 0.2f, 1};
    if (texture == DailyWeeklyChallengeDialog::notSelectedName) return {0.95f, 0.95f, 0.97f, 1};
    if (texture == DailyWeeklyChallengeDialog::wonGemsName) return {0.25f, 0.75f, 0.4f, 1};
    if (texture == DailyWeeklyChallengeDialog::notWonGemsName) return {0.4f, 0.42f, 0.5f, 1};
    return {0.3f, 0.32f, 0.4f, 1};
}
} // namespace

// A picture that exists is drawn as it is; otherwise its colour stands in.
plat::Color DailyWeeklyChallengeDialog::colourOf(const std::string& texture) const {
    // White as the tint leaves the texture's own colours unchanged.
    if (!texture.empty() && gs_.engine.resources.hasTexture(texture)) return {1, 1, 1, 1};
    return fillOf(texture);
}

DailyWeeklyChallengeDialog::DailyWeeklyChallengeDialog(GameScript& gs, DailyWeeklyChallengeManager& manager) : gs_(gs), mgr_(manager) {
    // The order matters: RefreshCurrentWinState writes into the widgets that build() makes and
    // uses the picture names set below, and Update needs both.
    build();
    // At start: the pictures, then the state of the day.
    lockedSprite = lockedSpriteName;
    wonSprite = wonSpriteName;
    notSelected = notSelectedName;
    wonGems = wonGemsName;
    notWonGems = notWonGemsName;
    RefreshCurrentWinState();
    updateId_ = gs_.engine.addUpdate([this] { Update(); });
}

DailyWeeklyChallengeDialog::~DailyWeeklyChallengeDialog() {
    gs_.engine.removeCallback(updateId_);
    // Nothing that calls back into this panel outlives it.
    gs_.engine.tweens.killAll(panel);
    gs_.engine.scene.destroy(panel);
}

void DailyWeeklyChallengeDialog::build() {
    auto& sc = gs_.engine.scene;
    panel = dialog::mapPanel(sc, "DailyWeeklyChallengeDialog", 60);

    const dialog::Parts ui{sc, 0.4f, 20, 48};

    ui.text(panel, "Title", {0, 660, 0}, 64, kGold, "DAILY CHALLENGE");
    closeButton = ui.button(panel, "CloseButton", "X", {410, 680, 0}, {100, 100}, {0.6f, 0.2f, 0.25f, 1}, [this] { Close(); });
    timeRemainingTitleText = ui.text(panel, "TimeRemainingTitle", {0, 560, 0}, 36, kDim, "Time remaining");
    timeRemainingText = ui.text(panel, "TimeRemaining", {0, 500, 0}, 56, kWhite, "00:00:00");
    progressText = ui.text(panel, "ProgressText", {0, 410, 0}, 44, kGold);

    for (int k = 0; k < 5; ++k) {
        // Five columns 180 apart: x is -360, -180, 0, 180 and 360.
        float x = -360.0f + 180.0f * static_cast<float>(k);
        auto b = ui.make(panel, std::to_string(k + 1), {x, 250, 0});
        b->size = {160, 160};
        b->image = plat::Image{lockedSpriteName, colourOf(lockedSpriteName)};
        // k is copied into the handler and counts from 0, while the object names count from 1: the
        // button named 3 passes index 2.
        b->button = plat::Button{true, [this, k] { PlayItemAtIndex(k); }};
        auto t = ui.text(b, "Text", {0, 0, 0}, 72, {0.1f, 0.14f, 0.27f, 1});
        t->size = {160, 160};
        itemButtons[static_cast<size_t>(k)] = b;
        itemLabels[static_cast<size_t>(k)] = ui.text(panel, "item" + std::to_string(k + 1) + "Label", {x, 140, 0}, 34, kDim);
        auto g = ui.make(panel, "lockedGems0" + std::to_string(k + 1), {x - 30, 70, 0});
        g->size = {56, 56};
        g->image = plat::Image{notWonGemsName, colourOf(notWonGemsName)};
        lockedGems[static_cast<size_t>(k)] = g;
        gemsItemLabels[static_cast<size_t>(k)] = ui.text(panel, "gemsItem" + std::to_string(k + 1) + "Label", {x + 30, 70, 0}, 40, kWhite);
    }

    bigLockIcon = ui.make(panel, "BigLockIcon", {-150, -60, 0});
    bigLockIcon->size = {120, 120};
    bigLockIcon->image = plat::Image{notWonGemsName, colourOf(notWonGemsName)};
    ui.text(panel, "GemsEarnedTitle", {90, -30, 0}, 32, kDim, "GEMS EARNED");
    GemsEarned = ui.text(panel, "GemsEarned", {90, -90, 0}, 60, kGold, "0");
    unlockMessageText = ui.text(panel, "UnlockMessage", {0, -200, 0}, 44, kWhite);
    collectDescLabel = ui.text(panel, "CollectDesc", {0, -270, 0}, 32, kDim); // room for two lines
    collectDescLabel->size = {880, 60};

    // COLLECT, PLAY and PLAY 5 MORE share one place; UpdateVisibleButtons shows one of them at a
    // time.
    collectGemsButton = ui.button(panel, "CollectGemsButton", "COLLECT", {0, -400, 0}, {600, 130}, {0.16f, 0.62f, 0.3f, 1}, [this] { CollectGems(); });
    playNextButton = ui.button(panel, "PlayNextButton", "PLAY", {0, -400, 0}, {600, 130}, {0.2f, 0.45f, 0.8f, 1}, [this] { PlayNextItem(); });
    videoIcon = ui.make(playNextButton, "VideoIcon", {250, 0, 0});
    videoIcon->size = {60, 60};
    videoIcon->image = plat::Image{"", {1, 1, 1, 0.8f}};
    videoIcon->active = false;
    loadNext5Button = ui.button(panel, "LoadNext5Button", "PLAY 5 MORE", {0, -400, 0}, {600, 130}, {0.85f, 0.5f, 0.12f, 1}, [this] { Play5More(); });
    gemInventoryCount = ui.text(panel, "GemInventoryCount", {0, -530, 0}, 40, kWhite);
    shareButton = ui.button(panel, "ShareButton", "SHARE", {0, -650, 0}, {300, 90}, {0.23f, 0.35f, 0.6f, 1}, [this] { ShareToFacebook(); });
    // Return: the one of COLLECT, PLAY and PLAY 5 MORE that is shown.
    panel->dialogKeys = plat::buttonKeys(closeButton);
    // The shown button is looked for at each press, because the choice changes while the panel is
    // open.
    panel->dialogKeys->main = [this] {
        for (plat::SceneObject* b : {collectGemsButton, playNextButton, loadNext5Button})
            if (b->activeInHierarchy()) return plat::pressButton(b);
    };

    // The overlay of a fresh win.
    gemsWonScreen = ui.make(panel, "GemsWonScreen", {0, 0, 0});
    gemsWonScreen->size = {960, 1500};
    gemsWonScreen->image = plat::Image{"", {0.05f, 0.08f, 0.16f, 1}};
    gemsWonScreen->active = false;
    ui.text(gemsWonScreen, "WonTitle", {0, 420, 0}, 56, kDim, "CHALLENGE");
    winScreenLevelLabel = ui.text(gemsWonScreen, "WinScreenLevelLabel", {0, 300, 0}, 140, kGold);
    ui.text(gemsWonScreen, "WonSubtitle", {0, 180, 0}, 48, kDim, "WON! YOU UNLOCKED");
    winScreenGemLabel = ui.text(gemsWonScreen, "WinScreenGemLabel", {0, 40, 0}, 150, kWhite);
    normalCoinAmountLabel = ui.text(gemsWonScreen, "NormalCoinAmountLabel", {0, -90, 0}, 44, kDim);
    // RefreshButtons shows either this centred button alone, or the next two side by side when a
    // video can be offered.
    centerContinue = ui.button(gemsWonScreen, "CenterContinue", "CONTINUE", {0, -420, 0}, {460, 130}, {0.2f, 0.45f, 0.8f, 1}, [this] { CloseWinScreen(); });
    rightContinue = ui.button(gemsWonScreen, "RightContinue", "CONTINUE", {-220, -420, 0}, {400, 130}, {0.2f, 0.45f, 0.8f, 1}, [this] { CloseWinScreen(); });
    doubleGems = ui.button(gemsWonScreen, "DoubleGems", "DOUBLE IT!", {220, -420, 0}, {400, 130}, {0.85f, 0.5f, 0.12f, 1}, [this] { DoubleGemsClicked(); });
    // The doubled amount is offered with the button that doubles it.
    doubleCoinAmountLabel = ui.text(doubleGems, "DoubleCoinAmountLabel", {0, 95, 0}, 34, kWhite);
}

// A null object, or one without text, is skipped, so the result of find() can be passed straight
// in.
void DailyWeeklyChallengeDialog::setText(plat::SceneObject* o, const std::string& s) {
    if (o && o->text) o->text->text = s;
}

void DailyWeeklyChallengeDialog::showGemCount(int n) { setText(gemInventoryCount, "You have " + std::to_string(n) + " gems"); }

void DailyWeeklyChallengeDialog::fadeMap(float to, float seconds) {
    dialog::fadeMap(gs_, to, seconds);
}

// The argument is unused. The panel is activated before OnEnable fills it, and a call while it is
// already visible changes nothing. The clock stopped in the last step is started again by the
// callback in HideDailyWeeklyChallengeDialog.
void DailyWeeklyChallengeDialog::ShowDailyWeeklyChallengeDialog(bool) {
    if (visible()) return;
    panel->active = true;
    OnEnable();
    ShowWinGemsOveraly();
    fadeMap(0, 0.05f);
    gs_.gameState = GameScript::GameState::gameSelect;
    popups::showPopup(gs_.engine, panel);
    gs_.engine.clock().timeScale = 0;
}

void DailyWeeklyChallengeDialog::HideDailyWeeklyChallengeDialog(bool fade) {
    // Set before the visibility test, so a hide call cancels a waiting review request even when
    // the panel is not up.
    gs_.hasMovedOnDontShowAppRate = true;
    if (!visible()) return;
    if (fade) fadeMap(1, 0.15f);
    // The time the panel stopped runs again: the map's own animations (a
    // win's slide to the next velmark) wait for it.
    popups::hidePopup(gs_.engine, panel, [this] { gs_.engine.clock().timeScale = 1; });
}

void DailyWeeklyChallengeDialog::OnEnable() {
    // Drops a count-up left over from an earlier opening and shows the real balance at once.
    shouldAnimateCollectionOfGems = false;
    currentInventoryAmount = balance();
    showGemCount(currentInventoryAmount);
    RefreshCurrentWinState();
    UpdateVisibleButtons();
}

void DailyWeeklyChallengeDialog::Update() {
    if (!panel->activeInHierarchy()) return;
    mgr_.ReadyToShowDailyChallenge();
    // A panel opened before the day had a name shows the day once it has one.
    if (mgr_.dailyChallengeName != shownDay_) RefreshCurrentWinState();
    std::string t = mgr_.GetTimeRemainingAsString();
    if (t != lastTimeString) {
        lastTimeString = t;
        setText(timeRemainingText, t);
        // On every 101st change of the time text, a full redraw picks up state that changed
        // without a call to this panel.
        if (++refreshCount % 101 == 0) RefreshCurrentWinState();
    }
    // The frame count advances only while the animation runs, and every fourth frame adds one gem.
    // From 100 to 130 takes 30 steps, which is 120 frames after the reset in CollectGems. With
    // nothing to add, the first step just ends the animation.
    if (shouldAnimateCollectionOfGems && ++numGemFrameCount % 4 == 0) {
        if (currentInventoryAmount < inventoryEndGemCount) showGemCount(++currentInventoryAmount);
        if (currentInventoryAmount >= inventoryEndGemCount) shouldAnimateCollectionOfGems = false;
    }
}

void DailyWeeklyChallengeDialog::RefreshCurrentWinState() {
    // Without a day's name the panel keeps what it shows; Update calls again when the name
    // arrives.
    if (mgr_.dailyChallengeName.empty()) return;
    shownDay_ = mgr_.dailyChallengeName;
    int won = mgr_.WonToday();
    bool more = mgr_.IsPlaying5More();
    int p = more ? 5 : 0;

    setText(GemsEarned, std::to_string(mgr_.GemsEarnedInCurrentSet()));
    for (int k = 1; k <= 5; ++k) {
        size_t i = static_cast<size_t>(k - 1);
        setText(itemLabels[i], std::to_string(p + k));
        setText(gemsItemLabels[i], std::to_string(mgr_.GemsForLevel(p + k)));
        // c is the zero-based index of the challenge behind button k, and won is the index of the
        // next one to play. With won = 2 in the first set, buttons 1 and 2 show the won picture,
        // button 3 shows its number, and 4 and 5 are locked. With won = 7 in the second set, c
        // runs from 5 to 9, so the first two buttons are won and the third shows 8.
        int c = p + k - 1;
        plat::SceneObject* b = itemButtons[i];
        std::string picture = won < c ? lockedSprite : won == c ? notSelected : wonSprite;
        setText(b->find("Text"), won == c ? std::to_string(c + 1) : "");
        b->image->texture = picture;
        b->image->color = colourOf(picture);
    }
    // Everything is locked first and the branches below only unlock, so a new day or a new set
    // leaves no gem lit from before.
    auto lockAll = [&] {
        for (auto* g : lockedGems) {
            g->image->texture = notWonGems;
            g->image->color = colourOf(notWonGems);
        }
        bigLockIcon->image->texture = notWonGems;
        bigLockIcon->image->color = colourOf(notWonGems);
    };
    auto unlock = [&](plat::SceneObject* g) {
        g->image->texture = wonGems;
        g->image->color = colourOf(wonGems);
    };

    // Defaults for a set still in play; the branches below replace them once the set is full.
    collectGemsButton->button->interactable = false;
    setText(timeRemainingTitleText, "Time remaining");
    setText(unlockMessageText, "Play to unlock ALL Coins!");
    setText(collectDescLabel, "Once all are unlocked, you can collect and use them");
    lockAll();
    if (!more) {
        setText(progressText, std::to_string(won) + "/5 COMPLETE");
        // The fifth gem is left to the full-set branch. With won = 3, gems 0 to 2 light up and the
        // text reads 3/5.
        for (int k = 0; k < std::min(won, 4); ++k) unlock(lockedGems[static_cast<size_t>(k)]);
        if (won > 4) {
            bool can = mgr_.CanCollectPhase1();
            setText(progressText, can ? "COMPLETE" : "COINS COLLECTED");
            collectGemsButton->button->interactable = can;
            unlock(lockedGems[4]);
            setText(unlockMessageText, "Collect your coins!");
            setText(collectDescLabel, "TAP \"COLLECT\" to add the coins to your inventory");
            // Called on each refresh while the set stays full, not just once when it fills.
            mgr_.CountFullDays();
            unlock(bigLockIcon);
            // Comes after the collect texts because it replaces them once the gems are taken.
            if (mgr_.HasCollectedPhase1Gems()) {
                setText(unlockMessageText, "Win more coins!");
                setText(collectDescLabel, "Play 5 more?");
            }
        }
    } else {
        setText(progressText, std::to_string(won) + "/10 COMPLETE");
        // Challenges 6 to 9 belong to gems 0 to 3: won = 8 lights 0, 1 and 2. With won = 5 the
        // loop does not run.
        for (int c = 6; c <= std::min(won, 9); ++c) unlock(lockedGems[static_cast<size_t>(c - 6)]);
        if (won > 9) {
            unlock(lockedGems[4]);
            setText(timeRemainingTitleText, "Next challenge in");
            setText(unlockMessageText, "ALL of today's coins unlocked!");
            setText(collectDescLabel, "TAP \"COLLECT\" to add the coins to your inventory");
            mgr_.CountFullDays();
            unlock(bigLockIcon);
            if (mgr_.HasCollectedPhase2Gems()) {
                setText(unlockMessageText, "ALL of today's coins collected!");
                setText(collectDescLabel, "Come back later to win more coins!");
            } else {
                setText(collectDescLabel, "COLLECT YOUR COINS NOW!");
            }
            bool can = mgr_.CanCollectPhase2();
            setText(progressText, can ? "COMPLETE" : "COINS COLLECTED");
            collectGemsButton->button->interactable = can;
        }
    }
    // UpdateVisibleButtons may still disable COLLECT, so it runs after the branches above have set
    // its interactable state.
    UpdateVisibleButtons();
    SecurePlayerPrefs::Save();
}

void DailyWeeklyChallengeDialog::UpdateVisibleButtons() {
    collectGemsButton->active = false;
    playNextButton->active = false;
    loadNext5Button->active = false;
    // Collecting comes first, so gems waiting to be taken hide the way onward. Otherwise a
    // collected first set offers five more, two collected sets leave COLLECT visible but disabled,
    // and the remaining states, a second set under way among them, get PLAY.
    bool canCollect = mgr_.CanCollectPhase1() || mgr_.CanCollectPhase2();
    bool first = mgr_.HasCollectedPhase1Gems(), second = mgr_.HasCollectedPhase2Gems();
    if (canCollect) {
        collectGemsButton->active = true;
    } else if (first && !second && !mgr_.IsPlaying5More()) {
        loadNext5Button->active = true;
    } else if (first && second) {
        collectGemsButton->active = true;
        collectGemsButton->button->interactable = false;
    } else {
        playNextButton->active = true;
        videoIcon->active = false;
    }
}

void DailyWeeklyChallengeDialog::PlayItemAtIndex(int index) {
    // index is the button's place, 0 to 4; in the second set place 2 becomes challenge index 7.
    int p = mgr_.IsPlaying5More() ? 5 : 0;
    mgr_.StartChallenge(p + index);
}

void DailyWeeklyChallengeDialog::PlayNextItem() {
    gs_.hasMovedOnDontShowAppRate = true;
    // Challenges are indexed from 0, so the number won is also the index of the next one: after 3
    // wins, index 3 starts the fourth challenge.
    mgr_.StartChallenge(mgr_.WonToday());
}

void DailyWeeklyChallengeDialog::Play5More() {
    gs_.hasMovedOnDontShowAppRate = true;
    // When the manager refuses, nothing is logged or started and the panel stays as it was.
    if (!mgr_.Play5More()) return;
    ContinueFromPlay5More();
}

void DailyWeeklyChallengeDialog::ContinueFromPlay5More() {
    gs_.analytics->logEvent("play_five_more");
    RefreshCurrentWinState();
    PlayNextItem();
}

void DailyWeeklyChallengeDialog::CollectGems() {
    if (!mgr_.CanCollectPhase1() && !mgr_.CanCollectPhase2()) return;
    // The balance and the amount are read before the manager collects, since the count-up needs
    // the values from before: a balance of 100 and a set worth 30 count from 100 to 130. The
    // count-up changes only the text, not the wallet.
    int start = balance();
    int amount = mgr_.GemsEarnedInCurrentSet();
    currentInventoryAmount = start;
    inventoryEndGemCount = start + amount;
    mgr_.CollectGems();
    shouldAnimateCollectionOfGems = true;
    numGemFrameCount = 0;
    RefreshCurrentWinState();
    SecurePlayerPrefs::Save();
    // The review prompt behind this hook waits two seconds, and closing the panel in that time
    // cancels it.
    if (hooks.showNativeAppReview) hooks.showNativeAppReview();
    UpdateVisibleButtons();
}

void DailyWeeklyChallengeDialog::ShowWinGemsOveraly() {
    // The flag is used up here, so one win opens the overlay once, although both the show call and
    // the map's way back come through this method.
    if (!mgr_.isFreshWin) return;
    gemsWonScreen->active = true;
    mgr_.isFreshWin = false;
    RefreshButtons();
}

void DailyWeeklyChallengeDialog::RefreshButtons() {
    centerContinue->active = false;
    rightContinue->active = false;
    doubleGems->active = false;
    // Without the hook, or with no video available, the overlay offers only the centred CONTINUE.
    if (hooks.doubleGemsVideoAvailable && hooks.doubleGemsVideoAvailable()) {
        rightContinue->active = true;
        doubleGems->active = true;
    } else {
        centerContinue->active = true;
    }
    RefreshUI();
}

void DailyWeeklyChallengeDialog::RefreshUI() {
    int won = mgr_.WonToday();
    // A win's gems are stored under the day's name followed by the win count, so the third win's
    // key ends in 3. A missing entry reads as 0.
    int gems = mgr_.dailyChallengeName.empty() ? 0 : SecurePlayerPrefs::GetInt(mgr_.dailyChallengeName + std::to_string(won), 0);
    setText(winScreenLevelLabel, std::to_string(won));
    setText(winScreenGemLabel, std::to_string(gems));
    setText(normalCoinAmountLabel, std::to_string(gems) + (gems == 1 ? " COIN" : " COINS"));
    // With 20 gems stored, the overlay reads 20 COINS and the double button 40 COINS; nothing is
    // granted here.
    setText(doubleCoinAmountLabel, std::to_string(gems * 2) + " COINS");
    RefreshCurrentWinState();
}

void DailyWeeklyChallengeDialog::DoubleGemsClicked() {
    // Availability is asked again because a video that was there when the overlay was drawn may be
    // gone by the click. The event counts clicks, not videos shown.
    if (hooks.doubleGemsVideoAvailable && hooks.doubleGemsVideoAvailable() && hooks.showDoubleGemsVideo) hooks.showDoubleGemsVideo();
    gs_.analytics->logEvent("double_challenge_gems");
}

// Rereads the stored gems, so a changed amount shows once it has been saved. Only the centred
// CONTINUE comes back, which ends the doubling offer on this overlay.
void DailyWeeklyChallengeDialog::RefreshGems() {
    centerContinue->active = false;
    rightContinue->active = false;
    doubleGems->active = false;
    RefreshUI();
    centerContinue->active = true;
}

// Only the overlay goes: the panel beneath stays open and the clock stays stopped.
void DailyWeeklyChallengeDialog::CloseWinScreen() { gemsWonScreen->active = false; }

// Fades the map back in, unlike the manager's hideDialog hook, which passes false.
void DailyWeeklyChallengeDialog::Close() { HideDailyWeeklyChallengeDialog(true); }

void DailyWeeklyChallengeDialog::ShareToFacebook() {
    if (hooks.shareToFacebook) hooks.shareToFacebook();
    gs_.analytics->logEvent("share_to_fb_from_daily_screen");
}
