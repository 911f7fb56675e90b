/*
 * Keeps the number of lives and the moment the next one is due in the engine settings, with copies
 * in members. CheckDifference turns the time since that moment into lives and hands them to
 * addOrRemoveLife, which caps or repairs the count and saves it. Init does this once at the start,
 * after loading the count, and Update repeats it from the frame loop while lives are missing. A
 * due moment that has passed reads as "FULL", so the paths that fill the count set the moment to
 * now.
 */
#include "economy/lives_manager.h"

#include "economy/daily_rewards_manager.h"
#include "economy/economy_util.h"
#include "platform/datetime.h"
#include "platform/log.h"
#include "prefs/remote_settings.h"
#include "table/game_script.h"

LivesManager* LivesManager::myInstance = nullptr;

LivesManager::LivesManager(GameScript& gs) : gs_(gs) { myInstance = this; }

LivesManager::~LivesManager() {
    if (myInstance == this) myInstance = nullptr;
}

// The default of 30 minutes gives 1800 seconds' worth of ticks. The product is formed in double,
// so a fractional numMinutes works too.
int64_t LivesManager::period() const { return static_cast<int64_t>(numMinutes * 60.0 * static_cast<double>(plat::kTicksPerSecond)); }

int LivesManager::NumberOfLivesToShow() {
    bool five = DailyRewardsManager::instance && DailyRewardsManager::instance->HasUnlockedFiveLives();
    if (!five) return 3;
    auto& settings = gs_.engine.settings();
    // The key marks the event as already logged, so later calls, which come as often as Update
    // checks, log nothing more.
    if (!settings.hasKey("unlocked_5_lives_key")) {
        settings.setInt("unlocked_5_lives_key", 1);
        gs_.analytics->logEvent("unlocked_5_lives");
        settings.save();
    }
    return 5;
}

void LivesManager::storeMoment() { gs_.engine.settings().setString(time_key, plat::ticksToText(nextLifeTimeStamp)); }

int64_t LivesManager::storedMoment() {
    auto& settings = gs_.engine.settings();
    if (auto t = econ::readMoment(settings.getString(time_key))) return *t;
    plat::Log::write("X*X: unreadable next-life moment; counting from now");
    nextLifeTimeStamp = econ::nowTicks(gs_);
    storeMoment();
    settings.save();
    return nextLifeTimeStamp;
}

void LivesManager::Init() {
    if (hasBeenLoaded) {
        plat::Log::write("X*X: ALREADY LOADED");
        return;
    }
    hasBeenLoaded = true;
    auto& settings = gs_.engine.settings();
    int max = NumberOfLivesToShow();
    if (settings.hasKey(lives_key)) numberOfLivesLeft = settings.getInt(lives_key);
    else {
        numberOfLivesLeft = max;
        settings.setInt(lives_key, max);
    }
    settings.save();
    CheckDifference();
    int64_t now = econ::nowTicks(gs_);
    if (settings.hasKey(time_key)) {
        nextLifeTimeStamp = storedMoment();
        // Long overdue, or a day or more ahead (the clock was set back far):
        // the next life is one period from now.
        if (now - nextLifeTimeStamp > period() || nextLifeTimeStamp - now >= plat::kTicksPerDay) {
            nextLifeTimeStamp = now + period();
            storeMoment();
            settings.save();
        }
    } else {
        addTime();
    }
    settings.save();
}

void LivesManager::addTime() {
    nextLifeTimeStamp = econ::nowTicks(gs_) + period();
    storeMoment();
    gs_.engine.settings().save();
}

void LivesManager::resetTime() {
    nextLifeTimeStamp = econ::nowTicks(gs_);
    storeMoment();
    gs_.engine.settings().save();
}

void LivesManager::CheckDifference() {
    auto& settings = gs_.engine.settings();
    int64_t now = econ::nowTicks(gs_);
    if (!settings.hasKey(time_key)) {
        nextLifeTimeStamp = now;
        storeMoment();
        settings.save();
        return;
    }
    int64_t stored = storedMoment();
    if (stored - now >= plat::kTicksPerDay) {
        // A day or more ahead: the clock went back far. No life now, and the
        // wait is one period rather than days. A smaller step back is waited
        // out.
        nextLifeTimeStamp = now + period();
        storeMoment();
        settings.save();
        return;
    }
    int64_t difference = now - stored;
    int64_t p = period();
    // The stored moment is when one life falls due, so reaching it earns the first life and each
    // further full period one more, up to five. With 30-minute periods, 65 minutes past the moment
    // is at least 2 periods but less than 3, which gives 3 lives. A moment still ahead leaves 0
    // and changes nothing.
    int result = 0;
    if (difference >= plat::kTicksPerDay) result = 5;
    else if (difference >= 4 * p) result = 5;
    else if (difference >= 3 * p) result = 4;
    else if (difference >= 2 * p) result = 3;
    else if (difference >= p) result = 2;
    else if (difference >= 0) result = 1;
    if (result != 0) addOrRemoveLife(result);
}

// The sum starts from the stored count, not the member. With a maximum of 3, a stored 2 plus 5
// makes 7 and is cut to 3; exactly 3 takes the last branch instead.
void LivesManager::addOrRemoveLife(int numLives) {
    auto& settings = gs_.engine.settings();
    int max = NumberOfLivesToShow();
    int total = settings.getInt(lives_key, 0) + numLives;
    if (total > max) {
        settings.setInt(lives_key, max);
        numberOfLivesLeft = max;
        resetTime();
    } else if (total < 0 || numberOfLivesLeft < 0) {
        gs_.analytics->logEvent("SUSPECT_adding_life");
        // A negative count is replaced, not clamped: a gain leaves 1 life, a change of zero leaves
        // 0 and a removal leaves 3.
        int repaired = numLives > 0 ? 1 : numLives == 0 ? 0 : 3;
        settings.setInt(lives_key, repaired);
        numberOfLivesLeft = repaired;
        addTime();
    } else {
        settings.setInt(lives_key, total);
        // Only a gain starts a new period; after a loss the running countdown goes on. The test
        // needs the old member value, so it comes before the assignment.
        if (total > numberOfLivesLeft) addTime();
        numberOfLivesLeft = total;
    }
    settings.save();
}

void LivesManager::useLife() {
    if (numberOfLivesLeft <= 0) return;
    // At the full count the due moment may already have passed. Without a new period here, the
    // next check would give the spent life straight back.
    if (numberOfLivesLeft == NumberOfLivesToShow()) addTime();
    addOrRemoveLife(-1);
}

void LivesManager::AddLife() {
    addOrRemoveLife(1);
    resetTime();
}

void LivesManager::RefillLives() {
    // Adding the maximum fills the count from any value of 0 or more. From 0 the sum equals the
    // maximum, for which addOrRemoveLife starts a countdown; resetTime then replaces it with now.
    addOrRemoveLife(NumberOfLivesToShow());
    resetTime();
}

void LivesManager::Update() {
    if (--count > 0) return;
    count = 40;
    if (numberOfLivesLeft < NumberOfLivesToShow() && econ::nowTicks(gs_) >= nextLifeTimeStamp) CheckDifference();
}

void LivesManager::UpdateRefillTimer() {
    auto& settings = gs_.engine.settings();
    int remote = gs_.remoteSettings ? gs_.remoteSettings->lifeRefillTimerAmount() : 30;
    if (!settings.hasKey("num_refill_mins")) {
        settings.setInt("num_refill_mins", static_cast<int>(numMinutes));
        settings.save();
    }
    // A changed remote period is taken over only at the full count, so a countdown in progress
    // keeps the length it began with. Until then the stored value stays in force, also after a
    // restart.
    if (remote != settings.getInt("num_refill_mins") && numberOfLivesLeft >= NumberOfLivesToShow()) settings.setInt("num_refill_mins", remote);
    settings.save();
    numMinutes = settings.getInt("num_refill_mins");
}

std::string LivesManager::getTimeRemainingAsString() const {
    int64_t now = econ::nowTicks(gs_);
    if (now >= nextLifeTimeStamp) return defaultTimeRemainingAsString();
    return econ::minutesSeconds(nextLifeTimeStamp - now);
}
