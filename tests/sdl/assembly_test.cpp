// The program's assembly leaves no hook of the table, the map or the shell
// unset but those that are optional by design.
#include <algorithm>
#include <set>

#include "program_world.h"

namespace {

class Assembly : public ProgramWorld {
protected:
    Assembly() : ProgramWorld("sol_assembly_", true) {}
};

std::set<std::string> unset(const plat::HookSet& hooks) {
    auto names = hooks.unset();
    return {names.begin(), names.end()};
}

TEST_F(Assembly, EveryHookIsSetButTheOptionalOnes) {
    struct Owner {
        const char* name;
        const plat::HookSet& hooks;
        // Optional by design, each with its reason.
        std::set<std::string> optional;
        // Set by a subsystem and then extended by the assembly, which keeps
        // and calls the first function.
        std::set<std::string> chained = {};
    };
    const Owner owners[] = {
        // Self-play's tools and tests collect the wins; the game writes them itself.
        {"GameScript", gs->hooks.set, {"onAutoplayWin"}},
        {"calendarScript", cs->hooks.set, {}},
        {"Shell", shell->hooks.set, {}},
        {"RemoteSettings", game->remoteSettings->hooks.set, {}},
        {"InventoryManager", economy->inventory->hooks.set, {}},
        {"DailyRewardsManager", economy->dailyRewards->hooks.set, {}},
        {"HintsAndUndoCountManager", economy->hintsUndos->hooks.set, {}},
        {"BuyMoreGemsDialog", economy->buyMoreGems->hooks.set, {}},
        {"OutOfHintsUndoContainer", economy->hintsUndoDialog->hooks.set, {}},
        {"LivesFlowDialogs", economy->livesFlowDialogs->hooks.set, {}},
        {"FortuneWheelManager", economy->prizeWheel->hooks.set, {}},
        // The economy's own screens, then the rest of the program's.
        {"DailyRewardDialog", economy->dailyRewardDialog->hooks.set, {}, {"otherScreenShown"}},
        {"DailyWeeklyChallengeManager", challenges->manager.hooks.set, {}},
        {"DailyWeeklyChallengeDialog", challenges->dialog.hooks.set, {}},
        {"RewardsProgressDialog", challenges->rewards.hooks.set, {}},
        {"WinDialog", challenges->win.hooks.set, {}},
        {"AdHandler", game->ads->handler.hooks.set, {}},
        {"FacebookInterface", game->accounts->facebookInterface->hooks.set, {}},
        {"TwentyOneDir", game->twentyOne->hooks.set, {}},
    };
    for (const Owner& o : owners) {
        EXPECT_FALSE(o.hooks.entries().empty()) << o.name;
        std::set<std::string> missing;
        for (const std::string& n : unset(o.hooks))
            if (!o.optional.count(n)) missing.insert(n);
        std::string list;
        for (const auto& n : missing) list += " " + n;
        EXPECT_TRUE(missing.empty()) << o.name << " leaves unset:" << list;
        // An allowance for a hook that is set after all is stale.
        for (const std::string& n : o.optional) EXPECT_TRUE(unset(o.hooks).count(n)) << o.name << "." << n << " is set now";
        std::string twice;
        for (const std::string& n : o.hooks.setTwice())
            if (!o.chained.count(n)) twice += " " + n;
        EXPECT_TRUE(twice.empty()) << o.name << " has hooks set in two places:" << twice;
    }
}

} // namespace
