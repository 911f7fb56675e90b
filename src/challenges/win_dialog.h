#pragma once
#include <array>
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/hooks.h"
#include "platform/tween.h"
#include "table/game_script.h"

// The panel over the table after a win: heading, score, time and moves with
// the mode's bests, the crown badge, beams and flying stars, the gem
// balance, one follow-up prompt, and the ways on (the map, the next game,
// the day's challenges). Built into the table's "WinDialog" panel; shown by
// the table's `gamewon` state through its onWinDialogShow hook.
class WinDialog {
public:
    // The win panel's calls out, set by the challenges, the accounts and the assembly.
    struct Hooks {
        plat::HookSet set;
        // Wallet: the gem balance.
        plat::Hook<int()> numGemsAvailable{set, "numGemsAvailable"};
        // Accounts: share to the social network.
        plat::Hook<void()> shareToFacebook{set, "shareToFacebook"};
        // Map: back to it; true skips the challenge dialog and opens the rewards progress.
        plat::Hook<void(bool)> showCalendarFromWinScreen{set, "showCalendarFromWinScreen"};
        // Shell: the map without its extra dialogs, then the challenge dialog.
        plat::Hook<void()> showDailyChallengeAndCalendarFromWinScreen{set, "showDailyChallengeAndCalendarFromWinScreen"};
        // Challenges: the challenge dialog (true: after a win).
        plat::Hook<void(bool)> showDailyWeeklyChallengeDialog{set, "showDailyWeeklyChallengeDialog"};
        // Map: the next game after this one (the next level, or a new deal).
        plat::Hook<void()> playNextGame{set, "playNextGame"};
        // Remote settings: a whole-number value.
        plat::Hook<int(const std::string&)> remoteInt{set, "remoteInt"};
    };

    static constexpr int kPromptGemThreshold = 20;
    static constexpr int kStarCount = 8;
    static const std::array<plat::Vec3, kStarCount> kStarTargets;
    static const std::array<float, kStarCount> kStarDurations;
    static constexpr plat::Vec3 kStarStart{0, 220, 0};

    explicit WinDialog(GameScript& gs);
    ~WinDialog();
    WinDialog(const WinDialog&) = delete;
    WinDialog& operator=(const WinDialog&) = delete;

    Hooks hooks;

    plat::SceneObject* panel = nullptr;
    plat::SceneObject *scoreText = nullptr, *timeText = nullptr, *movesText = nullptr;
    plat::SceneObject *bestScoreText = nullptr, *bestTimeText = nullptr, *bestMovesText = nullptr, *gameTypeText = nullptr;
    plat::SceneObject* winText = nullptr;
    plat::SceneObject* beams = nullptr;
    plat::SceneObject* badge = nullptr;
    std::array<plat::SceneObject*, kStarCount> stars{};
    int needAnimate = 1;
    plat::SceneObject *shareToFacebookPrompt = nullptr, *rewardProgressPrompt = nullptr;
    plat::SceneObject* gemsLabelForDailyChallenge = nullptr;
    plat::SceneObject *gemsAvailable_1 = nullptr, *gemsAvailable_2 = nullptr;
    plat::SceneObject *continueButton = nullptr, *nextGameButton = nullptr, *dailyChallengeButton = nullptr;
    plat::TweenRef beamsSequence;
    std::array<plat::TweenRef, kStarCount> starSequence{};

    void SetWinText(bool isSilver, bool isChallenge);
    void ShowIncentiveType(bool isChallenge);
    void UpdateGemsCountText();
    std::string GemAmountForDailyChallenge() const;
    void ShareToFacebook();
    void ShowDailyChallenge();
    void ShowRewardProgressDialog();
    void Animate();
    void StopAnimation();
    // Hides the dialog and stops its animation.
    void deactivateWinDialog();
    // The buttons that leave the dialog.
    void ContinueToMap();
    void NextGame();

    // The table has just shown the panel: fill it in.
    void OnShown();
    // Per frame: the animation starts on the frame after the panel shows;
    // a panel hidden behind our back stops its animation.
    void Update();

    bool animating() const { return beamsSequence && beamsSequence->alive(); }

private:
    void build();
    void setText(plat::SceneObject* o, const std::string& s);

    GameScript& gs_;
    int updateId_ = -1;
    bool wasActive_ = false;
    bool shownThisFrame_ = false;
    bool winTextSet_ = false;
    bool incentiveSet_ = false;
    // What this set on other objects, unset when it goes (the last member).
    plat::Connections links_;
};
