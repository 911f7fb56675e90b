/*
 * Stands between the game and the ad service, in both directions. Requests to show an offer go out
 * only after the service has said it is available. Callbacks come in through wrappers that post
 * them to one lane of the main queue, which Update() drains each frame, so the event methods run
 * there. A paid-out video goes to grant(), which picks the receiver by placement name; offerwall
 * credits are added as they arrive and summed for one notice after the wall closes. The
 * constructor sets `instance`, which the posted callbacks use to find the controller, and the
 * destructor clears it.
 */
#include "ads/ad_handler.h"

#include "challenges/daily_weekly_challenge_manager.h"
#include "economy/hints_and_undo_count_manager.h"
#include "economy/inventory_manager.h"
#include "platform/log.h"
#include "platform/text.h"
#include "twentyone/twenty_one_dir.h"

#ifndef SOL_AD_APP_KEY
#error "SOL_AD_APP_KEY comes from the build configuration"
#endif

const std::string AdHandler::appKey = SOL_AD_APP_KEY;
bool AdHandler::logFunctionNames = true;
AdHandler* AdHandler::instance = nullptr;

namespace {
// Owns only a controller made by Instance(). One built elsewhere, such as the member of Ads, sets
// `instance` itself and is not held here, so Release() does not end it.
std::unique_ptr<AdHandler>& made() {
    static std::unique_ptr<AdHandler> h;
    return h;
}
} // namespace

AdHandler& AdHandler::Instance() {
    // The constructor fills `instance`, which is why the return can use it right away.
    // GameScript::instance is dereferenced untested, so the table's controller must exist before
    // the first access.
    if (!instance) made() = std::make_unique<AdHandler>(*GameScript::instance);
    return *instance;
}

void AdHandler::Release() { made().reset(); }

AdHandler::AdHandler(GameScript& g) : gs(g), network_(g.engine.services.adNetwork), lane_(g.engine.mainQueue.addLane()) {
    instance = this;
    // Registered before the test for a service, so the lane is drained, and RunOnMainAfter()
    // works, in a run without ads too.
    updateId_ = gs.engine.addUpdate([this] { Update(); });
    if (!network_) {
        plat::Log::write("AdHandler: no ad service; no offers this run");
        return;
    }
    // Every callback comes back through the queue, and only while this
    // controller lives.
    plat::MainQueue* main = &gs.engine.mainQueue;
    // The wrappers copy this and the queue pointer rather than `this`, so a late callback can ask
    // whether the controller lives without touching it.
    plat::MainQueue::Post how{lane_, life_.guard()};
    auto queued = [main, how](auto fn) {
        return [main, how, fn](auto&&... args) {
            if (!how.owner.alive()) return;
            // The arguments are captured by copy: the service's placement, error or map need not
            // outlast its callback, while the posted action runs later.
            main->post([fn, args...] {
                // Tested again when the action runs, since the controller can be gone between the
                // post and the drain.
                if (instance) fn(*instance, args...);
            }, how);
        };
    };
    plat::AdCallbacks cb;
    cb.rewardedVideoOpened = queued([](AdHandler& h) { h.RewardedVideoAdOpenedEvent(); });
    cb.rewardedVideoClosed = queued([](AdHandler& h) { h.RewardedVideoAdClosedEvent(); });
    cb.rewardedVideoStarted = queued([](AdHandler& h) { h.RewardedVideoAdStartedEvent(); });
    cb.rewardedVideoEnded = queued([](AdHandler& h) { h.RewardedVideoAdEndedEvent(); });
    cb.rewardedVideoAvailabilityChanged = queued([](AdHandler& h, bool a) { h.RewardedVideoAvailabilityChangedEvent(a); });
    cb.rewardedVideoRewarded = queued([](AdHandler& h, const plat::AdPlacement& p) { h.RewardedVideoAdRewardedEvent(p); });
    cb.rewardedVideoClicked = queued([](AdHandler& h, const plat::AdPlacement& p) { h.RewardedVideoAdClickedEvent(p); });
    cb.rewardedVideoShowFailed = queued([](AdHandler& h, const plat::AdError& e) { h.RewardedVideoAdShowFailedEvent(e); });
    cb.offerwallOpened = queued([](AdHandler& h) { h.OfferwallOpenedEvent(); });
    cb.offerwallClosed = queued([](AdHandler& h) { h.OfferwallClosedEvent(); });
    cb.offerwallShowFailed = queued([](AdHandler& h, const plat::AdError& e) { h.OfferwallShowFailedEvent(e); });
    cb.offerwallCreditsFailed = queued([](AdHandler& h, const plat::AdError& e) { h.GetOfferwallCreditsFailedEvent(e); });
    cb.offerwallCredited = queued([](AdHandler& h, const std::map<std::string, std::string>& c) { h.OfferwallAdCreditedEvent(c); });
    cb.offerwallAvailable = queued([](AdHandler& h, bool a) { h.OfferwallAvailableEvent(a); });
    network_->setClientSideCredits(true);
    // Set before init(), so an event raised while the service starts already has a receiver.
    network_->setCallbacks(std::move(cb));
    network_->init(appKey, {plat::AdUnit::RewardedVideo, plat::AdUnit::Offerwall});
}

AdHandler::~AdHandler() {
    // The order matters: first the service lets go of the callbacks, then the frame step is
    // removed, and only then is the lane closed, so Update() cannot drain a closed lane.
    if (network_) network_->setCallbacks({});
    gs.engine.removeCallback(updateId_);
    gs.engine.mainQueue.closeLane(lane_);
    // Only its own entry is cleared; a controller that has since taken the place stays reachable.
    if (instance == this) instance = nullptr;
}

void AdHandler::Warm() { plat::Log::write("AdHandler: warm"); }

void AdHandler::Update() { gs.engine.mainQueue.drain(lane_); }

void AdHandler::RunOnMainAfter(float delay, std::function<void()> action) {
    // Seconds become whole milliseconds, the fraction cut off: 0.2 gives 200. The guard ties the
    // action to this controller, so it may capture `this`.
    gs.engine.mainQueue.postAfter(static_cast<int>(delay * 1000), std::move(action), {lane_, life_.guard()});
}

bool AdHandler::canShow(const std::string& placement) const {
    // Without a service the answer is false before anything is called on it, and the show methods
    // rely on that. A capped placement is refused even when a video is ready.
    return network_ && network_->isRewardedVideoAvailable() && !network_->isPlacementCapped(placement);
}

bool AdHandler::CanShowOfferWall() const { return network_ && network_->isOfferwallAvailable(); }

void AdHandler::ShowAdWithPlacementName(const std::string& placement) {
    // Asked again at the moment of showing, as availability can change after a dialog offered the
    // video.
    if (canShow(placement)) network_->showRewardedVideo(placement);
}

void AdHandler::ShowOfferWall() {
    if (CanShowOfferWall()) network_->showOfferwall();
}

void AdHandler::RewardUser(int amount) {
    // Shows the notice and nothing more; the gems must be added by the caller.
    if (hooks.ShowGemsAddedButton) hooks.ShowGemsAddedButton(amount);
}

void AdHandler::OnApplicationPause(bool paused) {
    if (network_) network_->onPause(paused);
}

void AdHandler::logName(const char* callback) const {
    if (logFunctionNames) plat::Log::write(std::string(kClassName) + " : " + callback);
}

void AdHandler::RewardedVideoAdOpenedEvent() {
    logName("RewardedVideoAdOpenedEvent");
    gs.analytics->logEvent("rewarded_video_opened", "opened", 0);
}

void AdHandler::RewardedVideoAdClosedEvent() {
    logName("RewardedVideoAdClosedEvent");
    gs.analytics->logEvent("rewarded_closed", "closed", 0);
}

void AdHandler::RewardedVideoAvailabilityChangedEvent(bool available) {
    logName("RewardedVideoAvailabilityChangedEvent");
    plat::Log::write(std::string("rewarded video available: ") + (available ? "true" : "false"));
}

void AdHandler::RewardedVideoAdStartedEvent() {
    logName("RewardedVideoAdStartedEvent");
    gs.analytics->logEvent("rewarded_show");
    gs.analytics->attributionEvent("af_ad_view", {{"af_adrev_ad_type", "rewarded"}});
    gs.analytics->attributionEvent("ad_view_rewarded", {});
    gs.analytics->socialEvent("ad_view_rewarded");
}

// The end of a video pays nothing; only RewardedVideoAdRewardedEvent() reaches grant().
void AdHandler::RewardedVideoAdEndedEvent() {
    logName("RewardedVideoAdEndedEvent");
    gs.analytics->logEvent("rewarded_ad_completed");
}

void AdHandler::RewardedVideoAdRewardedEvent(const plat::AdPlacement& placement) {
    logName("RewardedVideoAdRewardedEvent");
    int amount = placement.rewardAmount;
    const std::string& name = placement.placementName;
    plat::Log::write("reward amount: " + std::to_string(amount) + " placement: " + name);
    grant(name, amount);
    // Logged for a placement grant() does not know as well.
    gs.analytics->logEvent("reward_received", "type", name);
}

// Names are compared exactly, and one that matches nothing grants nothing. Gems, hints, undos and
// spins use the amount; for a life, a skip and the later doublings the receiver decides what is
// given.
void AdHandler::grant(const std::string& name, int amount) {
    if (name == addGemsPlacement) {
        // Added before the notice and the refresh, so that the shop reads the new balance.
        if (InventoryManager::instance) InventoryManager::instance->AddGemsSyncToServer(amount);
        RewardUser(amount);
        if (GameScript::instance && hooks.UpdateNumGemsAavilalbe) hooks.UpdateNumGemsAavilalbe();
    } else if (name == doubleGemsDailyPlacement) {
        // The bonus is the placement's own reward amount; the daily reward it accompanies is not
        // looked up.
        if (InventoryManager::instance) InventoryManager::instance->AddGemsSyncToServer(amount);
    } else if (name == addHintsPlacement) {
        if (HintsAndUndoCountManager::instance) HintsAndUndoCountManager::instance->RefillHintsFromRewardedVideo(amount);
        if (hooks.HideHintsUndoDialog) hooks.HideHintsUndoDialog();
    } else if (name == addUndosPlacement || name == addUndosChallengePlacement) {
        // Both undo placements pay alike, but as separate names each has its own cap check in
        // canShow().
        if (HintsAndUndoCountManager::instance) HintsAndUndoCountManager::instance->RefillUndosFromRewardedVideo(amount);
        if (hooks.HideHintsUndoDialog) hooks.HideHintsUndoDialog();
    } else if (name == addLifePlacement) {
        if (hooks.WatchedRewardedVideoSuccess) hooks.WatchedRewardedVideoSuccess();
    } else if (name == skipChallengePlacement) {
        if (hooks.CompleteChallengeSkip) hooks.CompleteChallengeSkip();
    } else if (name == freeSpinPlacement) {
        if (GameScript::instance && hooks.AddFreeSpin) {
            // At least one spin: 0 and 1 give 1, 3 gives 3.
            int spins = amount < 2 ? 1 : amount;
            gs.RunOnMain([this, spins] {
                // The hook is tested a second time because it may have been unset before this
                // action runs.
                if (hooks.AddFreeSpin) hooks.AddFreeSpin(spins);
            }, life_.guard());
            gs.analytics->logEvent("prize_wheel_rewarded_free_spin");
        }
    } else if (name == doubleGemsForDailyChallengePlacement) {
        // Doubled first, so the refresh shows the doubled gems.
        if (DailyWeeklyChallengeManager::instance) DailyWeeklyChallengeManager::instance->DoubleGemsForLastLevelWon();
        if (hooks.RefreshDailyChallengeGems) hooks.RefreshDailyChallengeGems();
    } else if (name == doubleGemsForTwentyOnePlacement) {
        TwentyOneDir* t21 = GameScript::instance ? GameScript::instance->leftBy.twentyOne.twentyOneUI : nullptr;
        if (t21) t21->DoubleGemsForTwentyOneFromAd();
    }
}

void AdHandler::RewardedVideoAdShowFailedEvent(const plat::AdError& error) {
    logName("RewardedVideoAdShowFailedEvent");
    plat::Log::write("rewarded video show failed: " + std::to_string(error.code) + " " + error.description);
    gs.analytics->logEvent("rewarded_failed_play");
}

void AdHandler::RewardedVideoAdClickedEvent(const plat::AdPlacement&) {
    logName("RewardedVideoAdClickedEvent");
    gs.analytics->logEvent("rewarded_clicked", "clicked", std::string("true"));
    gs.analytics->attributionEvent("af_ad_click", {{"af_adrev_ad_type", "rewarded"}});
}

void AdHandler::OfferwallOpenedEvent() {
    logName("OfferwallOpenedEvent");
    if (hooks.HideGemsAddedGroup) hooks.HideGemsAddedGroup();
    gs.analytics->logEvent("offerwall_opened");
    // Each opening starts a new sum. It serves the notice only, so the reset takes no gems away.
    numCreditsToShowWhenClosed = 0;
}

void AdHandler::OfferwallAdCreditedEvent(const std::map<std::string, std::string>& info) {
    logName("OfferwallAdCreditedEvent");
    auto text = [&](const char* key) {
        auto it = info.find(key);
        return it == info.end() ? std::string() : it->second;
    };
    plat::Log::write("credits: " + text("credits") + " totalCredits: " + text("totalCredits"));
    auto credits = plat::parseNumber<int>(text("credits"), 0, 1000000);
    // Without a number the wallet, the sum and the analytics event are all left alone.
    if (!credits) {
        plat::Log::write("offerwall credits do not read as a number; nothing added");
        return;
    }
    if (InventoryManager::instance) InventoryManager::instance->AddGemsSyncToServer(*credits);
    // Credits of 30 and then 20 reach the wallet one by one, while the notice shows 50.
    numCreditsToShowWhenClosed += *credits;
    gs.analytics->logEvent("offerwall_gave_credits", "amount", *credits);
}

void AdHandler::OfferwallClosedEvent() {
    logName("OfferwallClosedEvent");
    gs.analytics->logEvent("offerwall_closed");
    // The sum is read when the timer fires, so credits handled within those 200 ms still count. If
    // the wall is opened again before then, the sum is back at 0 and no notice appears.
    RunOnMainAfter(0.2f, [this] {
        if (numCreditsToShowWhenClosed > 0) RewardUser(numCreditsToShowWhenClosed);
    });
}

void AdHandler::OfferwallShowFailedEvent(const plat::AdError& error) {
    logName("OfferwallShowFailedEvent");
    plat::Log::write("offerwall show failed: " + std::to_string(error.code) + " " + error.description);
}

void AdHandler::GetOfferwallCreditsFailedEvent(const plat::AdError& error) {
    logName("GetOfferwallCreditsFailedEvent");
    plat::Log::write("offerwall credits failed: " + std::to_string(error.code) + " " + error.description);
}

// Only logged: CanShowOfferWall() asks the service each time, so no flag is kept here.
void AdHandler::OfferwallAvailableEvent(bool available) {
    logName("OfferwallAvailableEvent");
    plat::Log::write(std::string("offerwall available: ") + (available ? "true" : "false"));
}
