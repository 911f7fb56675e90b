#pragma once
#include <functional>

#include "platform/hooks.h"
#include "platform/scene.h"

class GameScript;
class InventoryManager;
class HintsAndUndoCountManager;
class DailyRewardsManager;

// The out-of-hints / out-of-undos dialog, in the table's blocking panel:
// a refill for gems, the six-hour period, or a rewarded video.
class OutOfHintsUndoContainer {
public:
    OutOfHintsUndoContainer(GameScript& gs, InventoryManager& inventory, HintsAndUndoCountManager& allowance, DailyRewardsManager& rewards);

    plat::SceneObject* root = nullptr;
    plat::SceneObject *headerText = nullptr, *descriptionText = nullptr, *descriptionText_INF = nullptr, *gemPriceText = nullptr,
                      *gemPriceText_INF = nullptr, *gemCountText = nullptr, *freeTypeText = nullptr, *undo_amount_label = nullptr,
                      *hint_amount_label = nullptr;
    plat::SceneObject *undoImage = nullptr, *hintImage = nullptr, *undoImage_inf = nullptr, *hintImage_inf = nullptr, *undoOnlyImage = nullptr;
    plat::SceneObject* freeHintsUndosButton = nullptr;
    bool isHintDialog = false;

    void OnEnable();
    bool CanShowAdOrButton();
    void ShowAsHint();
    void ShowAsUndo();
    void Refill();
    void Refill_INF();
    void GiveMeSomethingForFree();
    void UpdateGemCount();
    void Exit();
    void ExitShowGems();

    // GameScript's side of this dialog.
    void ShowOutOfHintsDialog();
    void ShowOutOfUndoDialog();
    void ShowHintsUndoDialog();
    void HideHintsUndoDialog();
    void HideHintsDialogShowGemsMenu();

    // The calls out of the hints and undos dialog, set by the ads and the economy.
    struct Hooks {
        plat::HookSet set;
        // Ads: a video of the hints / undos placement is ready (weekly: the challenge-undos one).
        plat::Hook<bool(bool hints, bool weekly)> isVideoReady{set, "isVideoReady"};
        // Ads: play the video of that placement.
        plat::Hook<void(bool hints, bool weekly)> showVideo{set, "showVideo"};
        // Economy: the buy-more-gems dialog (fromMap: opened over the map).
        plat::Hook<void(bool fromMap)> showBuyMoreGemsDialog{set, "showBuyMoreGemsDialog"};
    } hooks;

private:
    GameScript& gs_;
    InventoryManager& inventory_;
    HintsAndUndoCountManager& allowance_;
    DailyRewardsManager& rewards_;
};
