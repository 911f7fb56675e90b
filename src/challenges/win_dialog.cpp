/*
 * Fills the panel shown after a win, runs its looping animation and leads on to the next screen.
 * The table's onWinDialogShow hook calls OnShown(), which writes the results and picks a heading
 * and a prompt unless SetWinText() or ShowIncentiveType() has already done so for this win.
 * Update() then runs per frame, counts needAnimate down to start Animate(), and stops the loops
 * when it finds the panel hidden. The buttons that leave the dialog first call
 * deactivateWinDialog(), which also rearms the countdown for the next show, and then call out
 * through a hook.
 */
#include "challenges/win_dialog.h"

#include <cmath>

#include "challenges/dialog_parts.h"
#include "platform/canvas.h"
#include "platform/log.h"

using dialog::kDim;
using dialog::kGold;
using dialog::kWhite;
using plat::Vec3;

// These points are local to the "Stars" object at y = 380, as is kStarStart: its y of 220 is 600
// in the panel, the height of the badge's centre. Entry i here belongs with entry i of
// kStarDurations. When kStarCount grows, both tables need a new entry, since a missing duration
// would be 0 and Animate() divides by it.
const std::array<Vec3, WinDialog::kStarCount> WinDialog::kStarTargets{{
    {-464, 579, 0}, {411, 539, 0}, {-287, 639, 0}, {300, 640, 0}, {-5, 672, 0}, {470, 397, 0}, {-457, 382, 0}, {143, 667, 0}}};
const std::array<float, WinDialog::kStarCount> WinDialog::kStarDurations{{0.7f, 0.72f, 0.65f, 0.65f, 0.65f, 0.65f, 0.8f, 0.8f}};

namespace {
const plat::Color kSilver{0.82f, 0.85f, 0.9f, 1};
} // namespace

WinDialog::WinDialog(GameScript& gs) : gs_(gs) {
    // The objects must exist before the hook and the update are connected, because both callbacks
    // write to them.
    build();
    links_.set(gs_.hooks.onWinDialogShow, [this] { OnShown(); });
    updateId_ = gs_.engine.addUpdate([this] { Update(); });
}

// The callbacks into this object are cut first. StopAnimation() still writes to the beams, so it
// has to run before the children are destroyed. The loop walks a copy of the child list, since
// destroying a child may change the list itself.
WinDialog::~WinDialog() {
    gs_.engine.removeCallback(updateId_);
    links_.disconnect();
    StopAnimation();
    // The panel is the table's; what was built into it goes with this.
    if (panel)
        for (const auto& child : std::vector<plat::ObjectRef>(panel->children())) gs_.engine.scene.destroy(child.get());
}

void WinDialog::build() {
    auto& sc = gs_.engine.scene;
    // A panel the table already has is reused; otherwise one is created hidden and handed to the
    // table, so both sides hold the same object.
    panel = gs_.winDialog;
    if (!panel) {
        auto canvas = sc.find("Canvas");
        panel = sc.create("WinDialog", canvas).get();
        panel->active = false;
        gs_.winDialog = panel;
    }
    // A backdrop over the whole table, so nothing of the cleared table shows.
    panel->size = plat::kWholeWindow;
    panel->image = plat::Image{"", {0.02f, 0.05f, 0.1f, 0.9f}};
    panel->sortOrder = 50;
    panel->modal = true;

    // Labels are 0.36 of their button's height and 20 narrower than it: a prompt of 820 by 90 gets
    // a label of size 32.4 and width 800.
    const dialog::Parts ui{sc, 0.36f, 20};

    // The light behind the badge, the badge and the stars sit above the body.
    auto body = ui.make(panel, "Body", {0, -60, 0});
    body->size = {960, 1360};
    body->image = plat::Image{"", {0.09f, 0.13f, 0.24f, 1}};
    beams = ui.make(panel, "Beams", {0, 600, 0});
    beams->size = {20, 20};
    beams->scale = {0, 0, 1};
    beams->image = plat::Image{"Textures/WinGraphics/beams", {1, 0.93f, 0.6f, 0}};
    auto starRoot = ui.make(panel, "Stars", {0, 380, 0});
    for (int i = 0; i < kStarCount; ++i) {
        auto s = ui.make(starRoot, "star" + std::to_string(i + 1), kStarStart);
        s->size = {56, 56};
        s->image = plat::Image{"Textures/WinGraphics/star", kGold};
        stars[static_cast<size_t>(i)] = s;
    }
    badge = ui.make(panel, "Badge", {0, 600, 0});
    badge->size = {300, 260};
    badge->image = plat::Image{"Textures/WinGraphics/win_top_badge", kWhite};

    winText = ui.text(panel, "WinText", {0, 400, 0}, 96, kGold, "YOU WIN");
    gameTypeText = ui.text(panel, "GameTypeText", {0, 300, 0}, 40, kDim);

    ui.text(panel, "ThisGameLabel", {60, 210, 0}, 34, kDim, "THIS GAME");
    ui.text(panel, "BestLabel", {300, 210, 0}, 34, kDim, "BEST");
    // Each row carries the addresses of the two member pointers it fills, so the loop can build
    // the texts and OnShown() can later write to them by name. The rows land at y = 120, 25 and
    // -70.
    struct Row { const char* label; const char* name; plat::SceneObject** value; plat::SceneObject** best; };
    const Row rows[] = {{"SCORE", "Score", &scoreText, &bestScoreText},
                        {"TIME", "Time", &timeText, &bestTimeText},
                        {"MOVES", "Moves", &movesText, &bestMovesText}};
    float y = 120;
    for (const Row& r : rows) {
        auto row = ui.make(panel, std::string(r.label) + "Row", {0, y, 0});
        row->size = {860, 80};
        row->image = plat::Image{"", {1, 1, 1, 0.06f}};
        auto l = ui.text(row, "Label", {-250, 0, 0}, 40, kDim, r.label);
        l->size = {300, 80};
        l->text->alignment = -1;
        *r.value = ui.text(row, std::string(r.name) + "Text", {60, 0, 0}, 48, kWhite);
        *r.best = ui.text(row, std::string("Best") + r.name + "Text", {300, 0, 0}, 40, kGold);
        y -= 95;
    }

    gemsAvailable_1 = ui.text(panel, "GemsAvailable1", {300, 650, 0}, 40, kWhite);
    gemsAvailable_2 = ui.text(panel, "GemsAvailable2", {0, -160, 0}, 40, kWhite);

    // Both prompts take the same place, which works because ShowIncentiveType() makes at most one
    // of them active.
    shareToFacebookPrompt = ui.button(panel, "ShareToFacebookPrompt", "Share your win with your friends!", {0, -260, 0}, {820, 90},
                                   {0.23f, 0.35f, 0.6f, 1}, [this] { ShareToFacebook(); });
    shareToFacebookPrompt->active = false;
    rewardProgressPrompt = ui.button(panel, "RewardProgressPrompt", "See how close your next rewards are!", {0, -260, 0}, {820, 90},
                                  {0.45f, 0.3f, 0.62f, 1}, [this] { ShowRewardProgressDialog(); });
    rewardProgressPrompt->active = false;

    dailyChallengeButton = ui.button(panel, "DailyChallengeButton", "DAILY CHALLENGE: WIN UP TO", {0, -400, 0}, {820, 120}, {0.85f, 0.5f, 0.12f, 1},
                                  [this] { ShowDailyChallenge(); });
    // The button's own label moves up by 14 to make room for the amount line below it.
    dailyChallengeButton->find("Text")->position = {0, 14, 0};
    gemsLabelForDailyChallenge = ui.text(dailyChallengeButton, "GemsLabel", {0, -34, 0}, 34, kWhite);

    continueButton = ui.button(panel, "ContinueButton", "MAP", {-215, -580, 0}, {390, 130}, {0.2f, 0.45f, 0.8f, 1}, [this] { ContinueToMap(); });
    nextGameButton = ui.button(panel, "NextGameButton", "NEXT GAME", {215, -580, 0}, {390, 130}, {0.16f, 0.62f, 0.3f, 1}, [this] { NextGame(); });
    // Esc goes to the map, Return to the next game.
    panel->dialogKeys = plat::buttonKeys(continueButton, nextGameButton);
}

// An object that is null or has no text is skipped.
void WinDialog::setText(plat::SceneObject* o, const std::string& s) {
    if (o && o->text) o->text->text = s;
}

void WinDialog::SetWinText(bool isSilver, bool isChallenge) {
    // Tells OnShown() that the heading is already chosen, so its own rule does not overwrite it.
    winTextSet_ = true;
    // A challenge is tested first, so it reads "YOU WIN" in gold even when isSilver is true.
    if (isChallenge) {
        setText(winText, "YOU WIN");
        winText->text->color = kGold;
    } else if (isSilver) {
        setText(winText, "SILVER WIN");
        winText->text->color = kSilver;
    } else {
        setText(winText, "GOLD WIN");
        winText->text->color = kGold;
    }
}

void WinDialog::UpdateGemsCountText() {
    int gems = hooks.numGemsAvailable ? hooks.numGemsAvailable() : 0;
    setText(gemsAvailable_1, std::to_string(gems) + " GEMS");
    setText(gemsAvailable_2, "You have " + std::to_string(gems) + " gems");
}

void WinDialog::ShowIncentiveType(bool isChallenge) {
    incentiveSet_ = true;
    UpdateGemsCountText();
    // Both prompts are cleared first, so one left from an earlier win does not stay up when the
    // balance or the kind of game has changed.
    shareToFacebookPrompt->active = false;
    rewardProgressPrompt->active = false;
    int gems = hooks.numGemsAvailable ? hooks.numGemsAvailable() : 0;
    // The limit itself counts as enough: 19 gems show no prompt, 20 show one.
    if (gems < kPromptGemThreshold) return;
    if (isChallenge) {
        rewardProgressPrompt->active = true;
        gs_.analytics->logEvent("win_showing_reward_progress_PU");
    } else {
        shareToFacebookPrompt->active = true;
        gs_.analytics->logEvent("win_showing_share_fb_PU");
    }
}

// Adds the amounts of three remote keys. With the remoteInt hook unset the defaults give 2 + 4 +
// 8, so the text is "14 COINS".
std::string WinDialog::GemAmountForDailyChallenge() const {
    auto get = [&](const char* key, int def) { return hooks.remoteInt ? hooks.remoteInt(key) : def; };
    int sum = get("num_gems_daily_1b", 2) + get("num_gems_daily_2b", 4) + get("num_gems_daily_3b", 8);
    return std::to_string(sum) + " COINS";
}

// Unlike the other ways out of this panel, sharing leaves the dialog open. The event is logged
// even when no share hook is set.
void WinDialog::ShareToFacebook() {
    if (hooks.shareToFacebook) hooks.shareToFacebook();
    gs_.analytics->logEvent("share_to_fb_from_win_screen");
}

void WinDialog::ShowDailyChallenge() {
    gs_.hasMovedOnDontShowAppRate = true;
    gs_.analytics->logEvent("launch_challenge_from_win_screen");
    // The dialog is hidden before the hooks run, so the screens they open do not come up under a
    // modal panel.
    deactivateWinDialog();
    if (hooks.showDailyChallengeAndCalendarFromWinScreen) hooks.showDailyChallengeAndCalendarFromWinScreen();
    gs_.calendarGameState = GameScript::GameState::gameSelect;
    if (hooks.showDailyWeeklyChallengeDialog) hooks.showDailyWeeklyChallengeDialog(false);
}

void WinDialog::ShowRewardProgressDialog() {
    gs_.hasMovedOnDontShowAppRate = true;
    gs_.analytics->logEvent("launch_progress_view_from_win");
    deactivateWinDialog();
    // The same hook as in ContinueToMap(), but true asks for the rewards progress.
    if (hooks.showCalendarFromWinScreen) hooks.showCalendarFromWinScreen(true);
}

void WinDialog::ContinueToMap() {
    deactivateWinDialog();
    if (hooks.showCalendarFromWinScreen) hooks.showCalendarFromWinScreen(false);
}

void WinDialog::NextGame() {
    deactivateWinDialog();
    if (hooks.playNextGame) hooks.playNextGame();
}

void WinDialog::OnShown() {
    // What the table knows of the game just won.
    const GameStatsInfo& s = gs_.hasDraw1 ? gs_.gameStatsDraw1 : gs_.gameStatsDraw3;
    setText(gameTypeText, gs_.hasDraw1 ? "DRAW 1" : "DRAW 3");
    setText(scoreText, std::to_string(static_cast<int>(gs_.winDialogScore)));
    // A negative time is shown as zero, and fractions of a second are cut off.
    setText(timeText, GameScript::timeString(static_cast<int32_t>(std::max(0.0f, gs_.actualTime))));
    setText(movesText, std::to_string(gs_.moves));
    setText(bestScoreText, std::to_string(s.myHighStandardScore));
    setText(bestTimeText, GameScript::timeString(s.myShortestTime));
    setText(bestMovesText, std::to_string(s.myFewestMoves));
    setText(gemsLabelForDailyChallenge, GemAmountForDailyChallenge());
    // The level map names the crown when it records the win; a table without
    // a map (or before it reports) takes the rule from the level's target.
    if (!winTextSet_) {
        // Silver needs a target above zero and more moves than it. With a target of 100, 100 moves
        // are gold and 101 silver; without a level or a target the win is gold.
        bool silver = gs_.cs && gs_.cs->movesToWinGold > 0 && gs_.moves > gs_.cs->movesToWinGold;
        SetWinText(silver, gs_.isWeeklyChallenge);
        if (badge && badge->image)
            badge->image->texture = silver ? "Textures/WinGraphics/win_top_badge_silver" : "Textures/WinGraphics/win_top_badge";
    }
    // ShowIncentiveType() refreshes the gem texts itself. When the prompt was chosen earlier, only
    // the balance is read again, so it is current as the panel appears.
    if (!incentiveSet_) ShowIncentiveType(gs_.isWeeklyChallenge);
    else UpdateGemsCountText();
    // The flags are cleared last because the two calls above set them too. Cleared any earlier,
    // they would stay set, and the next win would keep this one's heading and prompt.
    winTextSet_ = false;
    incentiveSet_ = false;
    shownThisFrame_ = true;
    wasActive_ = true;
}

void WinDialog::Update() {
    // Checks the whole parent chain, so hiding an ancestor stops the animation as well.
    bool active = panel && panel->activeInHierarchy();
    if (!active) {
        // Runs only on the change from shown to hidden, not on each hidden frame.
        if (wasActive_) StopAnimation();
        wasActive_ = false;
        return;
    }
    wasActive_ = true;
    // The panel came up this frame: its first own frame is the next one.
    if (shownThisFrame_) {
        shownThisFrame_ = false;
        return;
    }
    // Zero means the animation has already started, so Animate() runs once per show. From the
    // initial 1 it starts on the first frame counted here; after StopAnimation() has set 2, it
    // starts on the second.
    if (needAnimate > 0) {
        --needAnimate;
        if (needAnimate == 0) Animate();
    }
}

void WinDialog::Animate() {
    auto& tw = gs_.engine.tweens;
    auto& sc = gs_.engine.scene;
    tw.killAll(beams);
    tw.fade(sc.refOf(beams), 1, 0.01f)->unscaled();
    beams->scale = {0, 0, 1};
    // One loop: grow to 75 with an in-quint ease, then back to nothing.
    beamsSequence = tw.value(0, 1, 1.5f, [b = sc.refOf(beams)](float v) {
                          // The in-quint curve keeps the light small for most of the loop:
                          // halfway, 0.5 to the fifth power is about 0.031, a scale of about 2.3.
                          // At the end the 20-unit image is 1500 units wide.
                          float s = 75.0f * plat::easeValue(plat::Ease::InQuint, v);
                          b->scale = {s, s, 1};
                      })
                        ->ease(plat::Ease::Linear)
                        ->loops(-1)
                        ->unscaled();

    tw.killAll(badge);
    // The badge starts from nothing, and the out-back ease carries it a little past full size
    // before it settles.
    badge->scale = {0, 0, 1};
    tw.scaleTo(sc.refOf(badge), {1, 1, 1}, 2.0f)->delay(0.1f)->ease(plat::Ease::OutBack)->unscaled();

    for (int i = 0; i < kStarCount; ++i) {
        auto& seq = starSequence[static_cast<size_t>(i)];
        // A loop from an earlier call would go on without end and move the same star, so it is
        // killed before its ref is replaced.
        if (seq) seq->kill();
        auto star = sc.refOf(stars[static_cast<size_t>(i)]);
        Vec3 target = kStarTargets[static_cast<size_t>(i)];
        float dur = kStarDurations[static_cast<size_t>(i)];
        // For the first star one loop lasts 0.01 + 0.25 + 0.7 = 0.96 seconds.
        const float jump = 0.01f, wait = 0.25f;
        // One loop: jump to the start, wait, fly to the target.
        seq = tw.value(0, jump + wait + dur, jump + wait + dur,
                       [star, target, dur, jump, wait](float t) {
                           if (t < jump + wait) {
                               star->position = kStarStart;
                               return;
                           }
                           // u runs from 0 to 1 over the flight, and the cap keeps rounding from
                           // carrying it past the target. For the first star at t = 0.61, u is 0.5
                           // and the out-quad ease gives 0.75, so the star is three quarters of
                           // the way, at about (-348, 489).
                           float u = std::min(1.0f, (t - jump - wait) / dur);
                           star->position = Vec3::lerp(kStarStart, target, plat::easeValue(plat::Ease::OutQuad, u));
                       })
                  ->ease(plat::Ease::Linear)
                  ->loops(-1)
                  ->unscaled();
        // Puts the star at its start at once, without waiting for the tween's first step.
        star.get()->position = kStarStart;
    }
}

// Ends the endless loops through their kept refs and sets the countdown again for the next show.
// It can be called when nothing is running, since empty refs are skipped.
void WinDialog::StopAnimation() {
    needAnimate = 2;
    if (beamsSequence) beamsSequence->kill();
    beamsSequence.reset();
    if (beams) beams->scale = {0, 0, 1};
    for (auto& s : starSequence) {
        if (s) s->kill();
        s.reset();
    }
}

void WinDialog::deactivateWinDialog() {
    if (panel) panel->active = false;
    StopAnimation();
    // The animation has just been stopped here, so Update() must not see a change to hidden and
    // stop it a second time.
    wasActive_ = false;
}
