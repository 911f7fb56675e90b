#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "table/game_script.h"

// How far the player is from the four progress rewards: five lives, free
// hints and free undos (velmarks completed on the map) and the gem award for
// days with a completed challenge set. A bar, a progress text, a help and an
// earned mark each; the panel slides in over the map.
class RewardsProgressDialog {
public:
    // The progress rewards' owner (the daily rewards) and the trophy screen.
    struct Hooks {
        std::function<void()> oneTimeCheckForUnlockedAtSeven;
        std::function<int()> lastCompletedVelmark;
        std::function<bool()> hasUnlockedFiveLives;
        std::function<bool()> hasUnlockedHints;
        std::function<bool()> hasUnlockedUndos;
        std::function<bool()> isGrandfathered;
        std::function<bool()> hasBeenRewardedDailyProgressChallenges;
        std::function<void()> sendProgressReport;
        std::function<int(const std::string&)> remoteInt;
        std::function<void()> showTrophyScreen;
        std::function<bool()> trophyScreenShown;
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
