#include "shell_wiring.h"

#include "challenges/challenges.h"
#include "economy/daily_reward_dialog.h"
#include "economy/economy.h"
#include "map/county_info.h"
#include "shell/shell.h"

void wireShell(Shell& shell, Economy& economy, Challenges& challenges) {
    RewardsProgressDialog& rewards = challenges.rewards;
    shell.isRewardsProgressShown = [&rewards] { return rewards.visible(); };
    rewards.hooks.showTrophyScreen = [&shell] { shell.showTrophyScreen(); };
    shell.velmarkName = [](int v) -> std::string {
        const auto& all = velmarks::countyInfo();
        return v >= 0 && v < velmarks::count ? all[static_cast<size_t>(v)].name : std::string{};
    };
    shell.dailyRewardDialog = economy.dailyRewardDialog->root;
    shell.livesDialogsShown = [&economy] { return economy.livesFlowDialogs->isShown(); };
    // The trophies wait for the prize wheel as for the map's prompts.
    auto prompts = shell.isBlockingTrophies;
    shell.isBlockingTrophies = [prompts, &economy] { return (prompts && prompts()) || economy.prizeWheel->isShown(); };

    // The daily dialog leads on to the challenge dialog and the reminder, and
    // waits for the screens it must not open under or over: the challenges'
    // panels, the map's prompts, the start-up views, the info and trophies.
    DailyRewardDialog& daily = *economy.dailyRewardDialog;
    daily.showDailyWeeklyChallengeDialog = [&challenges](bool win) { challenges.dialog.ShowDailyWeeklyChallengeDialog(win); };
    daily.turnOnNotificationsFromDialog = [&shell] { shell.turnOnNotificationsFromDialog(); };
    auto economyScreens = daily.otherScreenShown;
    daily.otherScreenShown = [economyScreens, prompts, &shell, &challenges] {
        return (economyScreens && economyScreens()) || (prompts && prompts()) || challenges.dialog.visible() || challenges.rewards.visible() ||
               shell.privacyPolicyView.view->active || shell.introTutorialView.view->active || shell.infoView->active || shell.trophyShown();
    };

    // The win panel's way to the challenges goes over the map.
    challenges.win.hooks.showDailyChallengeAndCalendarFromWinScreen = [&shell] { shell.ShowDailyChallengeAndCalendarFromWinScreen(); };
}
