#pragma once
#include "ads/ad_handler.h"

class calendarScript;
class Economy;
class Challenges;
class TwentyOneDir;

// The rewarded offers of one run: the controller, and the video offers of
// the map, the challenges and Twenty One attached to it. Build it after the
// economy (its grants go into the wallet and the allowance).
class Ads {
public:
    explicit Ads(GameScript& gs);
    Ads(const Ads&) = delete;
    Ads& operator=(const Ads&) = delete;

    AdHandler handler;

    // The economy's dialogs: their video offers, the gem shop's notices,
    // the wheel's spins, the lives dialogs' free life.
    void attachEconomy(Economy& economy);
    // The level skip's video offer and its grant.
    void attachMap(calendarScript& cs);
    // The double-gems video of the challenge dialog and its refresh.
    void attachChallenges(Challenges& challenges);
    // Twenty One's double-gems video.
    void attachTwentyOne(TwentyOneDir& t21);
};
