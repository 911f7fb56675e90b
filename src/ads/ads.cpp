#include "ads/ads.h"

#include "challenges/challenges.h"
#include "map/calendar_script.h"
#include "twentyone/twenty_one_dir.h"

Ads::Ads(GameScript& gs) : handler(gs) {}

void Ads::attachMap(calendarScript& cs) {
    AdHandler* h = &handler;
    cs.CanShowSkipChallengeRewardedAd = [h] { return h->CanShowSkipChallengeRewardedAd(); };
    cs.ShowSkipChallengeRewardedAd = [h] { h->ShowSkipChallengeRewardedAd(); };
    handler.hooks.CompleteChallengeSkip = [&cs] { cs.CompleteChallengeSkip(); };
}

void Ads::attachChallenges(Challenges& c) {
    AdHandler* h = &handler;
    c.dialog.hooks.doubleGemsVideoAvailable = [h] { return h->CanShowDoubleGemsForDailyChallengeRewardedVideo(); };
    // The grant itself is the controller's (doubling, then the refresh).
    c.dialog.hooks.showDoubleGemsVideo = [h](std::function<void()>) { h->ShowDoubleGemsForDailyChallengeRewardedAd(); };
    handler.hooks.RefreshDailyChallengeGems = [&c] { c.dialog.RefreshGems(); };
}

void Ads::attachTwentyOne(TwentyOneDir& t21) {
    AdHandler* h = &handler;
    t21.links.CanShowDoubleGemsForTwentyOneRewardedVideo = [h] { return h->CanShowDoubleGemsForTwentyOneRewardedVideo(); };
    t21.links.ShowDoubleGemsForTwentyOneRewardedAd = [h] { h->ShowDoubleGemsForTwentyOneRewardedAd(); };
}
