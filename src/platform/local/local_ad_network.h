#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ad_network.h"
#include "platform/engine.h"

namespace plat::local {

// The embedded ad-mediation service. The operator's setup is
// "ad_network.json" in the cloud folder (written with the defaults below
// when missing): the application keys it serves, the seconds a video runs,
// whether videos and the offerwall have anything to show, the placements
// with their reward and daily cap, and the offerwall's offers. What it has
// shown today and the credits it has delivered are "ad_network_state.json"
// beside it.
//
// A rewarded "video" is a countdown overlay on the interface canvas: the
// player watches it to the end (ended, rewarded) or closes it early (closed
// only: no reward). The offerwall is an overlay listing the offers; tapping
// one completes it and credits its gems. The countdown runs on the engine's
// timers, and every callback is delivered from a timer (in the window, the
// timer thread), as a hosted SDK calls back from its own thread.
class LocalAdNetwork : public AdNetwork {
public:
    struct Placement {
        std::string name;
        std::string rewardName = "Reward";
        int rewardAmount = 1;
        int dailyCap = 0; // 0: no cap
    };
    struct Offer {
        std::string title;
        int credits = 0;
    };
    struct Setup {
        std::vector<std::string> appKeys;
        int videoSeconds = 5;
        bool videosAvailable = true;
        bool offerwallAvailable = true;
        std::vector<Placement> placements;
        std::vector<Offer> offers;
    };
    static constexpr const char* kSetupFile = "ad_network.json";
    static constexpr const char* kStateFile = "ad_network_state.json";

    // The setup a new cloud folder gets; its one application key is the
    // build's (`appKey`).
    static Setup defaultSetup(const std::string& appKey);
    static std::string setupText(const Setup& setup);
    // A damaged file, or entries of the wrong shape, leave the defaults for
    // what they cover; the reason goes to `error`.
    static Setup parseSetup(const std::string& text, const Setup& defaults, std::string* error = nullptr);

    // `defaultAppKey` fills the setup file written when there is none.
    LocalAdNetwork(Engine& engine, std::string cloudDir, const std::string& defaultAppKey);
    ~LocalAdNetwork() override;
    LocalAdNetwork(const LocalAdNetwork&) = delete;
    LocalAdNetwork& operator=(const LocalAdNetwork&) = delete;

    void setCallbacks(AdCallbacks callbacks) override;
    void setClientSideCredits(bool on) override;
    void init(const std::string& appKey, const std::vector<AdUnit>& units) override;
    bool isRewardedVideoAvailable() const override;
    bool isPlacementCapped(const std::string& placement) const override;
    void showRewardedVideo(const std::string& placement) override;
    bool isOfferwallAvailable() const override;
    void showOfferwall() override;
    void onPause(bool paused) override;

    const Setup& setup() const;
    // The overlays and their controls (the window's player presses them).
    SceneObject* videoOverlay() const;
    SceneObject* offerwallOverlay() const;
    void closeVideo();                 // the overlay's close button
    void clickVideo();                 // its "learn more" button
    void completeOffer(size_t index);  // an offer's button on the offerwall
    void closeOfferwall();
    bool videoPlaying() const;
    int secondsLeft() const;
    int shownToday(const std::string& placement) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace plat::local
