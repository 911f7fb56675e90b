#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ad_network.h"
#include "platform/hooks.h"
#include "table/game_script.h"

// The one controller between the game and the ad-mediation service: starts
// it, answers whether an offer can be shown, shows a rewarded video for a
// named placement, and turns the service's callbacks into grants and events.
// The service calls back from its own thread: every callback is handed to
// this controller's main-thread queue, drained by its frame step.
class AdHandler {
public:
    // What the grants reach that is built elsewhere (dialogs of the economy
    // and the challenges, the map's skip). An unset hook is a receiver that
    // does not exist: its grant is skipped. The wallet, the allowance and
    // Twenty One are reached through their own controllers.
    struct Hooks {
        plat::HookSet set;
        // Gem shop: show the balance again.
        plat::Hook<void()> UpdateNumGemsAavilalbe{set, "UpdateNumGemsAavilalbe"};
        // Gem shop: its gems-added notice.
        plat::Hook<void(int amount)> ShowGemsAddedButton{set, "ShowGemsAddedButton"};
        // Gem shop: hide the gems-added notice.
        plat::Hook<void()> HideGemsAddedGroup{set, "HideGemsAddedGroup"};
        // Hints and undos dialog: close it.
        plat::Hook<void()> HideHintsUndoDialog{set, "HideHintsUndoDialog"};
        // Lives dialogs: the life video paid out.
        plat::Hook<void()> WatchedRewardedVideoSuccess{set, "WatchedRewardedVideoSuccess"};
        // Map: the skip video paid out, skip the level.
        plat::Hook<void()> CompleteChallengeSkip{set, "CompleteChallengeSkip"};
        // Prize wheel: add free spins.
        plat::Hook<void(int spins)> AddFreeSpin{set, "AddFreeSpin"};
        // Challenge dialog: show the gems again.
        plat::Hook<void()> RefreshDailyChallengeGems{set, "RefreshDailyChallengeGems"};
    };

    static constexpr const char* kClassName = "AdHandler";
    // The build's application key for the service (configuration).
    static const std::string appKey;
    static bool logFunctionNames;
    static AdHandler* instance;
    // The controller of the run; made on first access from the table's
    // controller and the engine's ad service when there is none.
    static AdHandler& Instance();
    // Ends the controller made by Instance().
    static void Release();

    // Starts the service (`gs.engine.services.adNetwork`; none: nothing is
    // ever available) and registers the frame step.
    explicit AdHandler(GameScript& gs);
    ~AdHandler();
    AdHandler(const AdHandler&) = delete;
    AdHandler& operator=(const AdHandler&) = delete;

    GameScript& gs;
    Hooks hooks;

    std::string addGemsPlacement = "Add_Gems";
    std::string doubleGemsDailyPlacement = "Daily_Reward_Double";
    std::string addHintsPlacement = "Refill_Hints";
    std::string addUndosPlacement = "Refill_Undos";
    std::string addUndosChallengePlacement = "Refill_Undos_Challenge";
    std::string addLifePlacement = "Add_Life";
    std::string skipChallengePlacement = "Skip_Challenge";
    std::string freeSpinPlacement = "Free_Spin";
    std::string doubleGemsForDailyChallengePlacement = "Double_Gems_Daily";
    std::string doubleGemsForTwentyOnePlacement = "Double_Gems_Twenty_One";
    int numCreditsToShowWhenClosed = 0;

    void Warm();

    bool CanShowGemsRewardedVideo() const { return canShow(addGemsPlacement); }
    bool CanShowDoubleGemsRewardedVideo() const { return canShow(doubleGemsDailyPlacement); }
    bool CanShowHintsRewardedVideo() const { return canShow(addHintsPlacement); }
    bool CanShowUndosRewardedVideo() const { return canShow(addUndosPlacement); }
    bool CanShowUndosChallengeRewardedVideo() const { return canShow(addUndosChallengePlacement); }
    bool CanShowRefillLifeRewardedVideo() const { return canShow(addLifePlacement); }
    bool CanShowSkipChallengeRewardedAd() const { return canShow(skipChallengePlacement); }
    bool CanShowFreeSpinPlacement() const { return canShow(freeSpinPlacement); }
    bool CanShowDoubleGemsForDailyChallengeRewardedVideo() const { return canShow(doubleGemsForDailyChallengePlacement); }
    bool CanShowDoubleGemsForTwentyOneRewardedVideo() const { return canShow(doubleGemsForTwentyOnePlacement); }

    void ShowAdWithPlacementName(const std::string& placement);
    void ShowMoreGemsRewardedAd() { ShowAdWithPlacementName(addGemsPlacement); }
    void ShowDoubleGemsRewardedAd() { ShowAdWithPlacementName(doubleGemsDailyPlacement); }
    void ShowRefillHintsRewardedAd() { ShowAdWithPlacementName(addHintsPlacement); }
    void ShowRefillUndosRewardedAd() { ShowAdWithPlacementName(addUndosPlacement); }
    void ShowRefillUndosChallengeRewardedAd() { ShowAdWithPlacementName(addUndosChallengePlacement); }
    void ShowAddLifeRewardedAd() { ShowAdWithPlacementName(addLifePlacement); }
    void ShowSkipChallengeRewardedAd() { ShowAdWithPlacementName(skipChallengePlacement); }
    void ShowFreeSpinRewardedAd() { ShowAdWithPlacementName(freeSpinPlacement); }
    void ShowDoubleGemsForDailyChallengeRewardedAd() { ShowAdWithPlacementName(doubleGemsForDailyChallengePlacement); }
    void ShowDoubleGemsForTwentyOneRewardedAd() { ShowAdWithPlacementName(doubleGemsForTwentyOnePlacement); }
    void ShowOfferWall();
    bool CanShowOfferWall() const;

    // The gem shop's gems-added notice with the amount.
    void RewardUser(int amount);
    // The application's pause and resume, for the service.
    void OnApplicationPause(bool paused);

    // The service's callbacks, on the main thread.
    void RewardedVideoAdOpenedEvent();
    void RewardedVideoAdClosedEvent();
    void RewardedVideoAvailabilityChangedEvent(bool available);
    void RewardedVideoAdStartedEvent();
    void RewardedVideoAdEndedEvent();
    void RewardedVideoAdRewardedEvent(const plat::AdPlacement& placement);
    void RewardedVideoAdShowFailedEvent(const plat::AdError& error);
    void RewardedVideoAdClickedEvent(const plat::AdPlacement& placement);
    void OfferwallOpenedEvent();
    void OfferwallClosedEvent();
    void OfferwallShowFailedEvent(const plat::AdError& error);
    void OfferwallAdCreditedEvent(const std::map<std::string, std::string>& credits);
    void GetOfferwallCreditsFailedEvent(const plat::AdError& error);
    void OfferwallAvailableEvent(bool available);

    // The frame step: drains the controller's lane of the main queue.
    void Update();
    // A one-shot timer whose action runs through that lane.
    void RunOnMainAfter(float delay, std::function<void()> action);

private:
    bool canShow(const std::string& placement) const;
    void logName(const char* callback) const;
    void grant(const std::string& name, int amount);
    plat::AdNetwork* network_ = nullptr;
    int updateId_ = 0;
    // The service's callbacks and the timers wait here; drained every frame.
    plat::MainQueue::Lane lane_;
    plat::Lifetime life_;
};
