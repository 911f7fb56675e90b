#pragma once
#include <functional>
#include <string>

#include "platform/scene.h"

class GameScript;

// The daily dialog: once per local day, on the first map display, it leads
// to the day's challenges, the reminder, free gems and the prize wheel.
class DailyRewardDialog {
public:
    explicit DailyRewardDialog(GameScript& gs);
    ~DailyRewardDialog();
    DailyRewardDialog(const DailyRewardDialog&) = delete;
    DailyRewardDialog& operator=(const DailyRewardDialog&) = delete;

    static constexpr const char* rewardKey = "theRewardDate";
    plat::SceneObject* root = nullptr;
    plat::SceneObject *continueButton = nullptr, *centeredPlayButton = nullptr, *claimAndRemindMe = nullptr, *rewards_show_button = nullptr,
                      *freeGemsButton = nullptr, *noThanksNoFreeGemsButton = nullptr, *backButton = nullptr;
    bool dailyRewardNotificationOn = false;
    bool wasTapped = false;

    void OnEnable();
    void Refresh();
    void OnContinuePressed(bool isFromRemind);
    void OnContinueAndRemindPressed();
    void ShowAdForGems();
    void NoThanksJustClose();
    void ShowPrizeWheelFromDialog();

    // GameScript's side.
    void shouldShowDailyRewardIfTimeHasPassed();
    void showDailyCrownRewardDialog();
    void hideDailyCrownScreen();
    bool isShown() const;

    // Set by their owners; unset hooks do nothing / answer false.
    std::function<bool()> isFirstRun;
    // The day's challenges refresh their name and the map's label first.
    std::function<void()> readyToShowDailyChallenge;
    std::function<bool()> isFreeSpinOfTheDayOpen;
    std::function<void(bool)> showDailyWeeklyChallengeDialog;
    std::function<void()> turnOnNotificationsFromDialog;
    std::function<void()> showDailyGemsVideo;
    // Whether the double-gems video is ready (unset: none, its button hides).
    std::function<bool()> isDailyGemsVideoReady;
    std::function<void()> showPrizeWheel;
    // Another screen is up that the daily dialog must not cover.
    std::function<bool()> otherScreenShown;

private:
    bool mapShown() const;
    GameScript& gs_;
    int updateId_ = 0;
};
