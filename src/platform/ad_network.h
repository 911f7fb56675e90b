#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plat {

// The hosted ad-mediation service: rewarded videos under named placements
// (each with a reward amount and a cap set by the operator) and an offerwall
// whose credits are delivered to the client. Callbacks may arrive on any
// thread (the service's worker); the receiver hands them to its main thread.
struct AdPlacement {
    std::string placementName;
    std::string rewardName;
    int rewardAmount = 0;
};

struct AdError {
    int code = 0;
    std::string description;
};

// Error codes of show failures.
enum AdErrorCode : int {
    AdErrorNotInitialised = 501,
    AdErrorNoFill = 509,       // nothing available to show
    AdErrorCapped = 524,       // the placement reached its cap
    AdErrorUnknownPlacement = 1021,
    AdErrorBusy = 1022,        // another ad is on screen
};

enum class AdUnit { RewardedVideo, Offerwall };

struct AdCallbacks {
    std::function<void()> rewardedVideoOpened, rewardedVideoClosed, rewardedVideoStarted, rewardedVideoEnded;
    std::function<void(bool available)> rewardedVideoAvailabilityChanged;
    std::function<void(const AdPlacement&)> rewardedVideoRewarded, rewardedVideoClicked;
    std::function<void(const AdError&)> rewardedVideoShowFailed;
    std::function<void()> offerwallOpened, offerwallClosed;
    std::function<void(const AdError&)> offerwallShowFailed, offerwallCreditsFailed;
    // "credits" (this delivery) and "totalCredits" (all delivered), as decimal text.
    std::function<void(const std::map<std::string, std::string>&)> offerwallCredited;
    std::function<void(bool available)> offerwallAvailable;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    virtual void setCallbacks(AdCallbacks callbacks) = 0;
    // Offerwall credits reach the client's callback (otherwise the operator's server).
    virtual void setClientSideCredits(bool on) = 0;
    virtual void init(const std::string& appKey, const std::vector<AdUnit>& units) = 0;
    virtual bool isRewardedVideoAvailable() const = 0;
    virtual bool isPlacementCapped(const std::string& placement) const = 0;
    virtual void showRewardedVideo(const std::string& placement) = 0;
    virtual bool isOfferwallAvailable() const = 0;
    virtual void showOfferwall() = 0;
    // The application went to the background or came back.
    virtual void onPause(bool paused) = 0;
};

} // namespace plat
