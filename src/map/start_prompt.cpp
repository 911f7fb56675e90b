// The level start prompt and the two skip prompts.
#include "map/calendar_script.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "table/game_script.h"

using GS = GameScript::GameState;
using MM = GameScript::MouseMode;

namespace {
// Does nothing when the object or its text component is absent, so callers can pass optional
// labels unchecked.
void setText(plat::SceneObject* o, const std::string& s) {
    if (o && o->text) o->text->text = s;
}
} // namespace

// Fills in and opens the prompt for a level or a weekly challenge. Both indexes are zero-based and
// shown plus one; the weekly branch reads only dailyChallengeIndex, the level branch only index. A
// call while the prompt is already up returns before any text changes.
void calendarScript::showStartGamePrompt(int32_t index, int32_t dailyChallengeIndex) {
    GameScript* g = game();
    if (!g || startPromptShown()) return;
    if (signInButtonOnStartGameScreen) {
        // Both buttons go off first, then exactly one comes back on: the synced one with a current
        // user (if it exists), otherwise the sign-in one. Without a sign-in button the synced
        // button is left as it was.
        signInButtonOnStartGameScreen->active = false;
        if (dataSyncedButtonOnStartGameScreen) dataSyncedButtonOnStartGameScreen->active = false;
        if (hasCurrentUser()) {
            if (dataSyncedButtonOnStartGameScreen) dataSyncedButtonOnStartGameScreen->active = true;
        } else {
            signInButtonOnStartGameScreen->active = true;
        }
    }
    g->refreshDrawToggles();
    if (g->isWeeklyChallenge) {
        // The total is 10 only when the hook is set and returns true; a missing hook counts as 5.
        // With dailyChallengeIndex 6 and a true hook the title reads "CHALLENGE 7 OF 10".
        int n = hooks.IsPlaying5More && hooks.IsPlaying5More() ? 10 : 5;
        setText(gamePromptDesc, n == 10 ? "Complete the remaining challenges to collect more coins. Crush it!"
                                        : "Play all 5 challenges to collect the coins. Have fun!");
        setText(gamePromptLevel, "CHALLENGE " + std::to_string(dailyChallengeIndex + 1) + " OF " + std::to_string(n));
        setText(gamePromptMoves, "UNLIMITED MOVES");
    } else {
        setText(gamePromptLevel, "Level " + std::to_string(index + 1));
        // The target comes from the movesToWinGold member, not from index, so it must already
        // belong to this level when the prompt opens.
        setText(gamePromptMoves, std::to_string(movesToWinGold) + " MOVES OR LESS");
        setText(gamePromptDesc, "PLAY level " + std::to_string(index + 1) + " in " + std::to_string(movesToWinGold) +
                                    " moves or less for a golden crown!");
    }
    g->gameState = GS::overlaid;
    showPopup(startGamePrompt);
    tweenCalendarAlpha(0, 0.15f);
    dailyChallengePromptState = static_cast<int32_t>(g->gameState);
    g->analytics->logEvent("show_start_game_prompt", "show_start", 1);
}

// Safe to call with no prompt open: the calendar fade, the hiding and the state change are then
// skipped, and only the moves overlay is updated.
void calendarScript::closeStartGamePrompt(bool shouldShowCal) {
    GameScript* g = game();
    if (startPromptShown()) {
        plat::Log::write("close start game prompt");
        if (shouldShowCal) tweenCalendarAlpha(1, 0.25f);
        hidePopup(startGamePrompt);
        if (g) g->gameState = static_cast<GS>(dailyChallengePromptState);
    }
    // Runs whether or not a prompt was closed, so the overlay follows the current mode: on for a
    // weekly challenge, off for a level.
    if (g && g->movesOverlay) g->movesOverlay->active = g->isWeeklyChallenge;
}

void calendarScript::playGameFromStartGamePrompt() {
    if (hooks.SetTimeOfStartOfGameToShowReturnPrompt) hooks.SetTimeOfStartOfGameToShowReturnPrompt();
    closeStartGamePrompt(true);
    continueToGameAfterShowingMenu();
}

// ---- Skipping a level.

void calendarScript::refreshSkipPrices() {
    // Without the hook the three prices keep their previous values, and the labels below show
    // those.
    if (hooks.priceOf) {
        silverSkipPrice = hooks.priceOf(SkipItem::SilverSkip);
        goldSkipPrice = hooks.priceOf(SkipItem::GoldSkip);
        challengeSkipPrice = hooks.priceOf(SkipItem::ChallengeSkip);
    }
    // A missing hook shows as 0 gems. Labels of both skip prompts are written here, so either one
    // can call this before it is used.
    int gems = hooks.gemsOwned ? hooks.gemsOwned() : 0;
    setText(gemTitleForSkipDialog, "You have " + std::to_string(gems) + " gems");
    setText(gemCostForSilverSkipDialog, std::to_string(silverSkipPrice) + " gems");
    setText(gemCostForGoldSkipDialog, std::to_string(goldSkipPrice) + " gems");
    setText(numGemsAvailableLabel, "You have " + std::to_string(gems) + " gems");
    setText(challengeGemPrice, std::to_string(challengeSkipPrice) + " gems");
}

void calendarScript::showSkipVideoPrompt() {
    plat::Log::write("show skip video");
    GameScript* g = game();
    if (!g || shown) return;
    if (g->retryMenu) g->retryMenu->active = false;
    // A second call must stop here: it would otherwise save overlaid as the state to return to,
    // and closing would leave the game overlaid.
    if (skipPromptShown()) return;
    g->refreshDrawToggles();
    refreshSkipPrices();
    if (skipLevelWithVideoPrompt) {
        skipLevelWithVideoPrompt->scale = {1, 1, 1};
        skipLevelWithVideoPrompt->active = true;
    }
    // Saved before the switch to overlaid, because closeSkipVideoPrompt puts this value back.
    dailyChallengePromptState = static_cast<int32_t>(g->gameState);
    g->gameState = GS::overlaid;
    g->analytics->logEvent("show_skip_level_prompt", "show_skip_prompt", 1);
}

void calendarScript::closeSkipVideoPrompt() {
    GameScript* g = game();
    if (!g) return;
    g->mouseMode = MM::MouseModeDisabled;
    if (skipPromptShown()) {
        hidePopup(skipLevelWithVideoPrompt);
        g->gameState = static_cast<GS>(dailyChallengePromptState);
        // Puts the button's caption back to its default for the next time the prompt opens.
        setText(rewardedVideoPlayButtonText, "SKIP LEVEL");
        g->mouseMode = MM::MouseModeUp;
    }
}

// Shared path of the three gem skips. Either way the matching prompt closes first; then an
// affordable item is bought, while an unaffordable one leads to the gem dialog and an event
// carrying purpose. A missing CanAffordItem hook counts as not affordable.
void calendarScript::useGemsToSkip(SkipItem item, bool gold, const char* purpose) {
    GameScript* g = game();
    if (!g) return;
    if (hooks.CanAffordItem && hooks.CanAffordItem(item)) {
        // Written on each affordable skip, so a silver or challenge skip clears a true left by an
        // earlier gold one.
        g->shouldUseGoldSkip = gold;
        if (item == SkipItem::ChallengeSkip) closeSkipChallengeGemVideoPrompt();
        else closeSkipVideoPrompt();
        g->rewardWithCrownUnlock = true;
        if (hooks.BuyItemIfAffordable) hooks.BuyItemIfAffordable(item);
    } else {
        if (item == SkipItem::ChallengeSkip) closeSkipChallengeGemVideoPrompt();
        else closeSkipVideoPrompt();
        if (hooks.ShowBuyMoreGemsDialog) hooks.ShowBuyMoreGemsDialog(false);
        g->analytics->logEvent("show_buy_more_gems", "purpose", std::string(purpose));
    }
}

void calendarScript::UseGemsToSkip_Silver() { useGemsToSkip(SkipItem::SilverSkip, false, "cant_afford_silver_skip"); }

void calendarScript::UseGemsToSkip_Gold() { useGemsToSkip(SkipItem::GoldSkip, true, "cant_afford_gold_skip"); }

void calendarScript::hideSorryDialog() {
    if (sorryDialog) sorryDialog->active = false;
    closeSkipVideoPrompt();
}

// ---- Skipping a weekly challenge.

bool calendarScript::challengeSkipPromptShown() const { return skipChallengeWithGemsVideoPrompt && skipChallengeWithGemsVideoPrompt->active; }

// Challenge counterpart of showSkipVideoPrompt. It saves the game state in the same
// dailyChallengePromptState field, so the two skip prompts must not overlap: the later one would
// overwrite the state the first needs.
void calendarScript::SkipChallenge() {
    GameScript* g = game();
    if (!g || shown) return;
    if (g->retryMenu) g->retryMenu->active = false;
    if (challengeSkipPromptShown()) return;
    g->refreshDrawToggles();
    if (skipChallengeWithGemsVideoPrompt) {
        // Restores full size before the prompt becomes active, whatever scale it was last left
        // with.
        skipChallengeWithGemsVideoPrompt->scale = {1, 1, 1};
        skipChallengeWithGemsVideoPrompt->active = true;
        // Filled in as the prompt becomes visible.
        if (videoSkipButton) videoSkipButton->active = hooks.CanShowSkipChallengeRewardedAd && hooks.CanShowSkipChallengeRewardedAd();
        refreshSkipPrices();
    }
    dailyChallengePromptState = static_cast<int32_t>(g->gameState);
    g->gameState = GS::overlaid;
    g->analytics->logEvent("dialog_skip_level_challenge");
}

void calendarScript::UseGemsToSkip_Challenge() { useGemsToSkip(SkipItem::ChallengeSkip, false, "cant_afford_challenge_skip"); }

void calendarScript::ShowVideoToSkipChallenge() {
    if (hooks.ShowSkipChallengeRewardedAd) hooks.ShowSkipChallengeRewardedAd();
    if (skipChallengeWithGemsVideoPrompt) hidePopup(skipChallengeWithGemsVideoPrompt);
    if (GameScript* g = game()) g->analytics->logEvent("show_video_to_skip_challenge");
}

// Sets the same two flags as an affordable challenge skip in useGemsToSkip, but buys nothing and
// closes no prompt.
void calendarScript::CompleteChallengeSkip() {
    GameScript* g = game();
    if (!g || shown) return;
    if (g->retryMenu) g->retryMenu->active = false;
    g->rewardWithCrownUnlock = true;
    g->shouldUseGoldSkip = false;
}

void calendarScript::closeSkipChallengeGemVideoPrompt() {
    GameScript* g = game();
    if (!g) return;
    g->mouseMode = MM::MouseModeDisabled;
    // Only an open prompt has a saved state worth restoring; without this check a stale value from
    // an earlier prompt would replace the current game state.
    if (challengeSkipPromptShown()) {
        hidePopup(skipChallengeWithGemsVideoPrompt);
        g->mouseMode = MM::MouseModeUp;
        g->gameState = static_cast<GS>(dailyChallengePromptState);
    }
}
