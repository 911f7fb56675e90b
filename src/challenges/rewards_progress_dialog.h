#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/hooks.h"
#include "table/game_script.h"

// How far the player is from the four progress rewards: five lives, free
// hints and free undos (velmarks completed on the map) and the gem award for
// days with a completed challenge set. A bar, a progress text, a help and an
// earned mark each; the panel slides in over the map.
class RewardsProgressDialog {
public:
    // The progress rewards' owner (the daily rewards) and the trophy screen.
    // The panel's calls out, set by the challenges and the assembly.
    struct Hooks {
        plat::HookSet set;
        // Economy: the one-time check of the rewards unlocked at seven.
        plat::Hook<void()> oneTimeCheckForUnlockedAtSeven{set, "oneTimeCheckForUnlockedAtSeven"};
        // Economy: the highest completed velmark number.
        plat::Hook<int()> lastCompletedVelmark{set, "lastCompletedVelmark"};
        // Economy: five lives are unlocked.
        plat::Hook<bool()> hasUnlockedFiveLives{set, "hasUnlockedFiveLives"};
        // Economy: free hints are unlocked.
        plat::Hook<bool()> hasUnlockedHints{set, "hasUnlockedHints"};
        // Economy: free undos are unlocked.
        plat::Hook<bool()> hasUnlockedUndos{set, "hasUnlockedUndos"};
        // Economy: the player keeps the older rewards at seven.
        plat::Hook<bool()> isGrandfathered{set, "isGrandfathered"};
        // Economy: the challenge days' gem award is paid.
        plat::Hook<bool()> hasBeenRewardedDailyProgressChallenges{set, "hasBeenRewardedDailyProgressChallenges"};
        // Economy: report the rewards' state.
        plat::Hook<void()> sendProgressReport{set, "sendProgressReport"};
        // Remote settings: a whole-number value.
        plat::Hook<int(const std::string&)> remoteInt{set, "remoteInt"};
        // Shell: the trophy screen.
        plat::Hook<void()> showTrophyScreen{set, "showTrophyScreen"};
        // Table: the trophy screen is up.
        plat::Hook<bool()> trophyScreenShown{set, "trophyScreenShown"};
    };

    static constexpr const char* shown_key = "has_shown_daily_progress";

    explicit RewardsProgressDialog(GameScript& gs);
    ~RewardsProgressDialog();
    RewardsProgressDialog(const RewardsProgressDialog&) = delete;
    RewardsProgressDialog& operator=(const RewardsProgressDialog&) = delete;

    Hooks hooks;
    float rewardsProgressRestingXPosition = 0;

    plat::SceneObject* panel = nullptr;
    std::array<plat::SceneObject*, 4> bars{};  // bar_01 … bar_04
    std::array<plat::SceneObject*, 4> texts{}; // text_01 … text_04
    std::array<plat::SceneObject*, 4> helps{}; // help_01 … help_04
    std::array<plat::SceneObject*, 4> rewards{}; // reward_1 … reward_4
    plat::SceneObject *life_4 = nullptr, *life_5 = nullptr;
    plat::SceneObject* gems_title = nullptr;
    int lastIndex = -1;

    // GameScript's operations on the panel.
    void ShowRewardsProgressDialog();
    void HideRewardsProgressDialog();
    bool visible() const { return panel->active; }

    void ShowHelp(int index);
    void ShowTrophyScreen();
    void Close();
    // Fills the panel (when it is shown).
    void OnEnable();

private:
    void build();
    int remote(const char* key, int def) const { return hooks.remoteInt ? hooks.remoteInt(key) : def; }
    bool ask(const std::function<bool()>& f) const { return f && f(); }
    void fadeMap(float to, float seconds);

    GameScript& gs_;
    plat::Lifetime life_;
};
