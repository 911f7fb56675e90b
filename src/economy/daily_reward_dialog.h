#pragma once
#include <functional>
#include <string>

#include "platform/hooks.h"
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

    // The calls out of the daily dialog, set by the economy, the assembly and the
    // ads; unset hooks do nothing / answer false.
    struct Hooks {
        plat::HookSet set;
        // Shell: the installing start or the tutorial still to do, when the dialog greets no one back.
        plat::Hook<bool()> isFirstRun{set, "isFirstRun"};
        // Challenges: refresh the day's name and the map's label first.
        plat::Hook<void()> readyToShowDailyChallenge{set, "readyToShowDailyChallenge"};
        // Economy: the prize wheel's free spin of the day is open.
        plat::Hook<bool()> isFreeSpinOfTheDayOpen{set, "isFreeSpinOfTheDayOpen"};
        // Challenges: the challenge dialog (true: after a win).
        plat::Hook<void(bool)> showDailyWeeklyChallengeDialog{set, "showDailyWeeklyChallengeDialog"};
        // Shell: the daily reminder prompt.
        plat::Hook<void()> turnOnNotificationsFromDialog{set, "turnOnNotificationsFromDialog"};
        // Ads: play the double-gems video.
        plat::Hook<void()> showDailyGemsVideo{set, "showDailyGemsVideo"};
        // Ads: the double-gems video is ready (unset: none, its button hides).
        plat::Hook<bool()> isDailyGemsVideoReady{set, "isDailyGemsVideoReady"};
        // Economy: the prize wheel.
        plat::Hook<void()> showPrizeWheel{set, "showPrizeWheel"};
        // Economy, map, shell and challenges: another screen is up that the dialog must not cover.
        plat::Hook<bool()> otherScreenShown{set, "otherScreenShown"};
    } hooks;

private:
    bool mapShown() const;
    GameScript& gs_;
    int updateId_ = 0;
};
