#pragma once
#include <array>
#include <functional>
#include <string>

#include "economy/inventory_manager.h"
#include "platform/hooks.h"
#include "platform/scene.h"
#include "table/game_script.h"

class LivesManager;
class LivesFlowDialogs;

// Five heart slots: an "off" picture under each "on" one.
struct HeartRow {
    std::array<plat::SceneObject*, 5> on{}, off{};
    plat::SceneObject* onImages = nullptr;
    plat::SceneObject* offImages = nullptr;
    // Lives left from the left, on three middle slots or on all five.
    void show(int livesLeft, int maximum);
};

// Asks for one of the lives left before a level game with moves made is
// dealt again or left.
class UseLifeDialog {
public:
    explicit UseLifeDialog(LivesFlowDialogs& owner) : owner_(owner) {}
    // What the life pays for: the same deal again, or leaving for the map.
    static constexpr const char* kReplayText = "Playing this level again costs one life.";
    static constexpr const char* kLeaveText = "Leaving this level costs one life.";
    plat::SceneObject* root = nullptr;
    plat::SceneObject* nextLifeText = nullptr;
    plat::SceneObject* useLifeButton = nullptr;
    plat::SceneObject* buttonText = nullptr;
    plat::SceneObject* descriptionText = nullptr;
    HeartRow hearts;
    bool wantsToExit = false;
    bool hasClickeUseLife = false;

    void UseLife();
    void Exit();
    void ShowHearts(bool show);
    void resetButton();

private:
    LivesFlowDialogs& owner_;
};

// No life left (or lives to top up): a refill or a six-hour period for gems,
// or a free game for a rewarded video.
class OutOfLivesDialog {
public:
    explicit OutOfLivesDialog(LivesFlowDialogs& owner) : owner_(owner) {}
    plat::SceneObject* root = nullptr;
    plat::SceneObject* headingLabel = nullptr;
    plat::SceneObject* nextLifeText = nullptr;
    plat::SceneObject* priceText = nullptr;
    plat::SceneObject* priceText_inf = nullptr;
    plat::SceneObject* refill_lives_amount_text = nullptr;
    plat::SceneObject* availableText = nullptr;
    plat::SceneObject* purchaseButton = nullptr;
    plat::SceneObject* infiniteButton = nullptr;
    plat::SceneObject* exitButton = nullptr;
    plat::SceneObject* exitToMapButton = nullptr;
    plat::SceneObject* rewardFreeLifeButton = nullptr;
    HeartRow hearts;
    int numGemsAvailable = -1;
    bool shouldContinue = false;
    bool shoudlSetAsHourRefillOnlyFlag = false;
    bool fromSixHourFlag = false;
    bool hasClickeUseLife = false;
    bool hasClickedBuyLives = false;

    void Start();
    void OnEnable();
    void SetAsHourRefillOnly(bool only, bool fromSixHour);
    void ToggleRewardFreeLifeButton();
    void UseLifeOrBuyMore();
    void BuyLives(InventoryManager::PurchaseItem item);
    void BuyInfiniteLivesForHours() { BuyLives(InventoryManager::PurchaseItem::UnlimitedLives); }
    void PurchasedRefillLivesSuccess();
    void RewardWithFreeLifeButtonClicked();
    void WatchedRewardedVideoSuccess();
    void Exit();
    void ExitToMap();
    void Update();
    // EXIT TO MAP only away from the map; CLOSE alone is centred.
    void placeExitButtons();

private:
    LivesFlowDialogs& owner_;
};

// The container of both lives dialogs, shown as a popup over the table or
// over the map.
class LivesFlowDialogs {
public:
    LivesFlowDialogs(GameScript& gs, InventoryManager& inventory, LivesManager& lives);
    ~LivesFlowDialogs();
    LivesFlowDialogs(const LivesFlowDialogs&) = delete;
    LivesFlowDialogs& operator=(const LivesFlowDialogs&) = delete;

    GameScript& gs;
    InventoryManager& inventory;
    LivesManager& lives;
    plat::SceneObject* container = nullptr;
    UseLifeDialog useLifeDialog{*this};
    OutOfLivesDialog outOfLivesDialog{*this};

    void showCorrectDialog();
    void ShowRefillOnly6HourDialog();
    void SetIsExitForUseLife();
    void DontContinueAfterRefill() { outOfLivesDialog.shouldContinue = false; }
    void WatchedRewardedVideoSuccess() { outOfLivesDialog.WatchedRewardedVideoSuccess(); }
    bool isShown() const;

    // The table's side (GameScript's popup steps for these dialogs).
    void showingOutOfLivesMenu(bool exitToMap);
    void hideUseLifeDialog();
    void hideUseLifeDialogAndReDeal();
    void completeRestartGameAfterRemovingLife();
    void exitToMapFromUseLifeDialog();
    void exitToMapFromOutOfLivesDialog();

    bool mapShown() const { return gs.cs && gs.cs->isShown(); }
    // The calls out of the lives dialogs, set by the economy (the map's side in
    // its attachMap) and the ads.
    struct Hooks {
        plat::HookSet set;
        // Map: show the container over the map (showSixHour: the refill-only variant).
        plat::Hook<void(bool showSixHour)> showOutOfLivesMenuOnMap{set, "showOutOfLivesMenuOnMap"};
        // Map: hide the container (refilledLives: lives were bought).
        plat::Hook<void(bool refilledLives)> hideOutOfLivesMenu{set, "hideOutOfLivesMenu"};
        // Map: go on into the level chosen.
        plat::Hook<void()> continueToGameAfterShowingMenu{set, "continueToGameAfterShowingMenu"};
        // Ads: the rewarded video of one life is ready (unset: none is available).
        plat::Hook<bool()> isAddLifeVideoReady{set, "isAddLifeVideoReady"};
        // Ads: play the rewarded video of one life.
        plat::Hook<void()> showAddLifeVideo{set, "showAddLifeVideo"};
        // Economy: the buy-more-gems dialog (fromMap: opened over the map).
        plat::Hook<void(bool fromMap)> showBuyMoreGemsDialog{set, "showBuyMoreGemsDialog"};
    } hooks;

    // Over the map: the map's own steps when its wiring set them, else the
    // container alone.
    void ShowOutOfLivesMenu(bool showSixHour);
    void HideOutOfLivesMenu(bool refilledLives);
    GameScript::GameState mapPromptState = GameScript::GameState::gameSelect;

    // The game state before the table's popup, restored when it closes.
    GameScript::GameState optionsGameState = GameScript::GameState::playing;

private:
    void build();
    void buildHearts(plat::SceneObject* parent, HeartRow& row, float y);
    int updateId_ = 0;
};
