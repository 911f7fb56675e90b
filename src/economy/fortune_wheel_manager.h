#pragma once
#include <array>
#include <functional>

#include "platform/hooks.h"
#include "platform/scene.h"

class GameScript;
class InventoryManager;

// The prize wheel: one free spin per challenge day and spins earned with
// videos; a spin turns for four seconds and stops on one of eight sectors.
class FortuneWheelManager {
public:
    FortuneWheelManager(GameScript& gs, InventoryManager& inventory);
    ~FortuneWheelManager();
    FortuneWheelManager(const FortuneWheelManager&) = delete;
    FortuneWheelManager& operator=(const FortuneWheelManager&) = delete;

    static constexpr std::array<float, 16> kSectorsAngles{45, 135, 315, 360, 45, 90, 135, 180, 225, 270, 315, 360, 135, 180, 360, 135};
    static constexpr float kSpinSeconds = 4;

    bool isStarted = false;
    std::array<float, 16> sectorsAngles = kSectorsAngles;
    float finalAngle = 0;
    float startAngle = 0;
    float currentLerpRotationTime = 0;
    plat::SceneObject* panel = nullptr;
    plat::SceneObject *TurnButton = nullptr, *rewardedSpinButton = nullptr, *Circle = nullptr;
    plat::SceneObject *CoinsDeltaText = nullptr, *CurrentCoinsText = nullptr, *numSpinsRemaining = nullptr, *numGemsAdded = nullptr,
                      *spinButtonLabel = nullptr, *messageLabel = nullptr;
    plat::SceneObject *livesAdded = nullptr, *gemsAdded = nullptr;
    int CurrentCoinsAmount = 0;
    int PreviousCoinsAmount = 0;
    int numFreeSpins = 0;
    int numNormalSpins = 0;

    void TurnWheel();
    void GetFreeSpins();
    void AddFreeSpin(int amount);
    // The free-spin video paid out (main thread): its amount, at least 1.
    void AddFreeSpinFromVideo(int rewardAmount);
    bool CanSpin();
    int TotalSpinsRemaining();
    void refresh();
    void Update();
    void GiveAwardByAngle(int angle);
    void RewardCoins(int n);
    void RewardWithLives();

    // GameScript's side: the panel over the map.
    void ShowPrizeWheel();
    void HidePrizeWheel();
    bool isShown() const;

    // The calls out of the wheel, set by the assembly and the ads.
    struct Hooks {
        plat::HookSet set;
        // Challenges: the day's free spin is still open (unset: the day is not named yet, its spin counts as used).
        plat::Hook<bool()> isFreeSpinOfTheDayOpen{set, "isFreeSpinOfTheDayOpen"};
        // Challenges: the day's free spin is used.
        plat::Hook<void()> SetTHatHasUsedFreeSpinOfTheDay{set, "SetTHatHasUsedFreeSpinOfTheDay"};
        // Ads: a free-spin video is ready.
        plat::Hook<bool()> isFreeSpinVideoReady{set, "isFreeSpinVideoReady"};
        // Ads: play the free-spin video.
        plat::Hook<void()> showFreeSpinVideo{set, "showFreeSpinVideo"};
    } hooks;

    // The wheel's picture: sector i sits at its stop angle, measured
    // counter-clockwise from the pointer at the top, turned with the wheel.
    void layoutSectors();

private:
    void readSpins();
    void RemoveSpin();
    GameScript& gs_;
    InventoryManager& inventory_;
    int updateId_ = 0;
    float countFrom_ = 0, countTo_ = 0, countElapsed_ = -1;
    std::array<plat::SceneObject*, 8> sectors_{};
};
