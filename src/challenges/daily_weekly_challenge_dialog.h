#pragma once
#include <array>
#include <functional>
#include <string>

#include "challenges/daily_weekly_challenge_manager.h"
#include "platform/engine.h"
#include "platform/hooks.h"
#include "table/game_script.h"

// The panel of the day's challenges over the map: five numbered buttons for
// the current set, the gems each unlocks, the gems earned so far, the time
// left in the challenge day, one main button (play, collect or play five
// more), the overlay of a fresh win with its double-gems offer, and share.
class DailyWeeklyChallengeDialog {
public:
    // The dialog's calls out, set by the challenges, the ads, the accounts and the outreach.
    struct Hooks {
        plat::HookSet set;
        // Wallet: the gem balance.
        plat::Hook<int()> numGemsAvailable{set, "numGemsAvailable"};
        // Ads: a double-gems video can be shown.
        plat::Hook<bool()> doubleGemsVideoAvailable{set, "doubleGemsVideoAvailable"};
        // Ads: play the double-gems video. Its grant is the ad controller's, on
        // the network's reward (the doubling, then RefreshGems while we exist).
        plat::Hook<void()> showDoubleGemsVideo{set, "showDoubleGemsVideo"};
        // Accounts: share to the social network.
        plat::Hook<void()> shareToFacebook{set, "shareToFacebook"};
        // Outreach: the store's review prompt.
        plat::Hook<void()> showNativeAppReview{set, "showNativeAppReview"};
    };

    static constexpr const char* daily_challeng_win_string = "full_win_count";
    static constexpr const char* lockedSpriteName = "Textures/DailyChallenge/grid_button_item_locked_short";
    static constexpr const char* wonSpriteName = "Textures/Dialogs/current_day_item_crown";
    static constexpr const char* notSelectedName = "Textures/DailyChallenge/grid_button_item_not_selected";
    static constexpr const char* wonGemsName = "Textures/DailyChallenge/GemsAward/unlocked_check_gems_icon";
    static constexpr const char* notWonGemsName = "Textures/DailyChallenge/GemsAward/gems_locked_icon";

    DailyWeeklyChallengeDialog(GameScript& gs, DailyWeeklyChallengeManager& manager);
    ~DailyWeeklyChallengeDialog();
    DailyWeeklyChallengeDialog(const DailyWeeklyChallengeDialog&) = delete;
    DailyWeeklyChallengeDialog& operator=(const DailyWeeklyChallengeDialog&) = delete;

    Hooks hooks;

    plat::SceneObject* panel = nullptr;
    std::array<plat::SceneObject*, 5> itemButtons{}; // "1" … "5"
    std::array<plat::SceneObject*, 5> itemLabels{};
    std::array<plat::SceneObject*, 5> gemsItemLabels{};
    std::array<plat::SceneObject*, 5> lockedGems{};
    plat::SceneObject* bigLockIcon = nullptr;
    plat::SceneObject* GemsEarned = nullptr;
    plat::SceneObject *progressText = nullptr, *timeRemainingTitleText = nullptr, *timeRemainingText = nullptr;
    plat::SceneObject *unlockMessageText = nullptr, *collectDescLabel = nullptr;
    plat::SceneObject *collectGemsButton = nullptr, *playNextButton = nullptr, *loadNext5Button = nullptr;
    plat::SceneObject* videoIcon = nullptr;
    plat::SceneObject* gemsWonScreen = nullptr;
    plat::SceneObject *winScreenLevelLabel = nullptr, *winScreenGemLabel = nullptr;
    plat::SceneObject *normalCoinAmountLabel = nullptr, *doubleCoinAmountLabel = nullptr;
    plat::SceneObject *centerContinue = nullptr, *rightContinue = nullptr, *doubleGems = nullptr;
    plat::SceneObject* gemInventoryCount = nullptr;
    plat::SceneObject *shareButton = nullptr, *closeButton = nullptr;
    std::string lockedSprite, wonSprite, notSelected, wonGems, notWonGems;
    std::string lastTimeString;
    int refreshCount = 0;
    bool shouldAnimateCollectionOfGems = false;
    int numGemFrameCount = 0;
    int currentInventoryAmount = 0;
    int inventoryEndGemCount = 0;

    // GameScript's operations on the panel.
    void ShowDailyWeeklyChallengeDialog(bool showWinScreen);
    void HideDailyWeeklyChallengeDialog(bool fadeMap);
    bool visible() const { return panel->active; }

    void PlayItemAtIndex(int index);
    void PlayNextItem();
    void Play5More();
    void ContinueFromPlay5More();
    void CollectGems();
    void DoubleGemsClicked();
    void CloseWinScreen();
    void Close();
    void ShareToFacebook();
    void RefreshCurrentWinState();
    void ShowWinGemsOveraly();
    void RefreshButtons();
    void RefreshUI();
    void RefreshGems();
    void UpdateVisibleButtons();

    // When the panel is shown, and each frame while it is.
    void OnEnable();
    void Update();

private:
    void build();
    void setText(plat::SceneObject* o, const std::string& s);
    void showGemCount(int n);
    void fadeMap(float to, float seconds);
    plat::Color colourOf(const std::string& texture) const;
    int balance() const { return hooks.numGemsAvailable ? hooks.numGemsAvailable() : 0; }

    GameScript& gs_;
    DailyWeeklyChallengeManager& mgr_;
    int updateId_ = -1;
    std::string shownDay_;
};
