/*
 * Connects the ad controller with the screens that offer ads, usually both ways: a screen gets
 * hooks to ask for an offer and to show it, and the controller gets hooks through which a payout
 * returns to that screen. The lambdas hold plain pointers and references and own nothing, so this
 * object and the attached screens must live as long as the hooks can be called. Until a screen is
 * attached, grants skip its hooks.
 */
#include "ads/ads.h"

#include "challenges/challenges.h"
#include "economy/economy.h"
#include "map/calendar_script.h"
#include "twentyone/twenty_one_dir.h"

Ads::Ads(GameScript& gs) : handler(gs) {}

// Each dialog may be missing. Its hooks then stay unset on the controller's side, yet gems, hints
// and undos are still added, as they do not pass through these hooks.
void Ads::attachEconomy(Economy& e) {
    AdHandler* h = &handler;
    if (auto* shop = e.buyMoreGems.get()) {
        shop->hooks.isGemsVideoReady = [h] { return h->CanShowGemsRewardedVideo(); };
        shop->hooks.showGemsVideo = [h] { h->ShowMoreGemsRewardedAd(); };
        shop->hooks.isOfferwallAvailable = [h] { return h->CanShowOfferWall(); };
        shop->hooks.showOfferwall = [h] { h->ShowOfferWall(); };
        handler.hooks.UpdateNumGemsAavilalbe = [shop] { shop->UpdateNumGemsAavilalbe(); };
        handler.hooks.ShowGemsAddedButton = [shop](int amount) { shop->ShowGemsAddedButton(amount); };
        handler.hooks.HideGemsAddedGroup = [shop] { shop->hideGemsAddedGroup(); };
    }
    if (auto* d = e.hintsUndoDialog.get()) {
        d->hooks.isVideoReady = [h](bool hints, bool weekly) {
            // Hints are decided first, so `weekly` matters only for undos: (true, true) asks for
            // hints, (false, true) for the challenge undos.
            return hints ? h->CanShowHintsRewardedVideo() : weekly ? h->CanShowUndosChallengeRewardedVideo() : h->CanShowUndosRewardedVideo();
        };
        // Must choose in the same order as isVideoReady, or the video shown would not be the one
        // that was checked.
        d->hooks.showVideo = [h](bool hints, bool weekly) {
            if (hints) h->ShowRefillHintsRewardedAd();
            else if (weekly) h->ShowRefillUndosChallengeRewardedAd();
            else h->ShowRefillUndosRewardedAd();
        };
        handler.hooks.HideHintsUndoDialog = [d] { d->HideHintsUndoDialog(); };
    }
    if (auto* lives = e.livesFlowDialogs.get()) {
        lives->hooks.isAddLifeVideoReady = [h] { return h->CanShowRefillLifeRewardedVideo(); };
        lives->hooks.showAddLifeVideo = [h] { h->ShowAddLifeRewardedAd(); };
        handler.hooks.WatchedRewardedVideoSuccess = [lives] { lives->WatchedRewardedVideoSuccess(); };
    }
    if (auto* wheel = e.prizeWheel.get()) {
        wheel->hooks.isFreeSpinVideoReady = [h] { return h->CanShowFreeSpinPlacement(); };
        wheel->hooks.showFreeSpinVideo = [h] { h->ShowFreeSpinRewardedAd(); };
        handler.hooks.AddFreeSpin = [wheel](int spins) { wheel->AddFreeSpin(spins); };
    }
    // No hook leads back: grant() adds these gems to the inventory directly.
    if (auto* daily = e.dailyRewardDialog.get()) {
        daily->hooks.isDailyGemsVideoReady = [h] { return h->CanShowDoubleGemsRewardedVideo(); };
        daily->hooks.showDailyGemsVideo = [h] { h->ShowDoubleGemsRewardedAd(); };
    }
}

void Ads::attachMap(calendarScript& cs) {
    AdHandler* h = &handler;
    cs.hooks.CanShowSkipChallengeRewardedAd = [h] { return h->CanShowSkipChallengeRewardedAd(); };
    cs.hooks.ShowSkipChallengeRewardedAd = [h] { h->ShowSkipChallengeRewardedAd(); };
    // Capturing the reference binds the map object itself, not the parameter, so the hook works
    // after this method returns for as long as the map lives.
    handler.hooks.CompleteChallengeSkip = [&cs] { cs.CompleteChallengeSkip(); };
}

void Ads::attachChallenges(Challenges& c) {
    AdHandler* h = &handler;
    c.dialog.hooks.doubleGemsVideoAvailable = [h] { return h->CanShowDoubleGemsForDailyChallengeRewardedVideo(); };
    // The grant itself is the controller's (doubling, then the refresh).
    c.dialog.hooks.showDoubleGemsVideo = [h] { h->ShowDoubleGemsForDailyChallengeRewardedAd(); };
    handler.hooks.RefreshDailyChallengeGems = [&c] { c.dialog.RefreshGems(); };
}

// One way only: grant() looks up the Twenty One screen through GameScript when the video pays out.
void Ads::attachTwentyOne(TwentyOneDir& t21) {
    AdHandler* h = &handler;
    t21.hooks.CanShowDoubleGemsForTwentyOneRewardedVideo = [h] { return h->CanShowDoubleGemsForTwentyOneRewardedVideo(); };
    t21.hooks.ShowDoubleGemsForTwentyOneRewardedAd = [h] { h->ShowDoubleGemsForTwentyOneRewardedAd(); };
}
