#include "shell_wiring.h"

#include "challenges/challenges.h"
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

    // The win panel's way to the challenges goes over the map.
    challenges.win.hooks.showDailyChallengeAndCalendarFromWinScreen = [&shell] { shell.ShowDailyChallengeAndCalendarFromWinScreen(); };
}
