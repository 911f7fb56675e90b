#pragma once
#include <functional>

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

    // The ads subsystem: is a video of the hints / undos placement ready
    // (weekly: the challenge-undos placement), and show it.
    std::function<bool(bool hints, bool weekly)> isVideoReady;
    std::function<void(bool hints, bool weekly)> showVideo;
    std::function<void(bool fromMap)> showBuyMoreGemsDialog;

private:
    GameScript& gs_;
    InventoryManager& inventory_;
    HintsAndUndoCountManager& allowance_;
    DailyRewardsManager& rewards_;
};
