/*
 * Builds one panel for two cases, no hints left or no undos left, and sells a refill, a six-hour
 * period or a rewarded video from it. Opening goes through ShowOutOfHintsDialog or
 * ShowOutOfUndoDialog, which set isHintDialog; prices, video choice and both purchases then read
 * that flag. While the panel is up the game state is overlaid and the clock stands still. A
 * purchase closes it back to play, and too few gems lead to the gems dialog instead.
 */
#include "economy/out_of_hints_undo_container.h"

#include "economy/daily_rewards_manager.h"
#include "economy/economy_ui.h"
#include "economy/economy_util.h"
#include "economy/hints_and_undo_count_manager.h"
#include "economy/inventory_manager.h"
#include "table/game_script.h"

using GS = GameScript::GameState;

// The button callbacks capture this, so the container has to outlive any click on the panel's
// buttons.
OutOfHintsUndoContainer::OutOfHintsUndoContainer(GameScript& gs, InventoryManager& inventory, HintsAndUndoCountManager& allowance,
                                                 DailyRewardsManager& rewards)
    : gs_(gs), inventory_(inventory), allowance_(allowance), rewards_(rewards) {
    econ::Ui ui{gs.engine};
    root = gs.blockingDialogs[GameScript::HintUndoAllowance];
    // Without a panel every object pointer stays null, and ShowHintsUndoDialog refuses to open.
    if (!root) return;
    root->size = {900, 1200};
    root->image = plat::Image{"", {0.09f, 0.12f, 0.2f, 1}};
    root->sortOrder = 50;
    root->modal = true;
    headerText = ui.label(root, "HeaderText", {0, 500, 0}, 64, "");
    gemCountText = ui.label(root, "GemCountText", {0, 410, 0}, 38, "");
    // Both symbols sit at the same spot, as do the pairs further down; ShowAsHint and ShowAsUndo
    // keep one of each pair visible.
    hintImage = ui.label(root, "HintImage", {0, 300, 0}, 90, "?", {1, 0.85f, 0.3f, 1});
    undoImage = ui.label(root, "UndoImage", {0, 300, 0}, 90, "\u21b6", {0.5f, 0.8f, 1, 1});

    auto refill = ui.button(root, "RefillButton", "", {0, 140, 0}, {700, 140}, [this] { Refill(); });
    descriptionText = ui.label(refill, "DescriptionText", {-90, 20, 0}, 36, "");
    freeTypeText = ui.label(refill, "FreeTypeText", {-90, -30, 0}, 26, "");
    hint_amount_label = ui.label(refill, "HintAmount", {-290, 0, 0}, 40, "");
    undo_amount_label = ui.label(refill, "UndoAmount", {-290, 0, 0}, 40, "");
    gemPriceText = ui.label(refill, "GemPriceText", {270, 0, 0}, 44, "");

    auto inf = ui.button(root, "RefillInfButton", "", {0, -40, 0}, {700, 140}, [this] { Refill_INF(); }, {0.55f, 0.3f, 0.7f, 1});
    // Midway between the symbols on the left and the price on the right.
    descriptionText_INF = ui.label(inf, "DescriptionText_INF", {-20, 0, 0}, 25, "");
    hintImage_inf = ui.label(inf, "HintImage_inf", {-310, 0, 0}, 40, "\u221e?", {1, 0.85f, 0.3f, 1});
    undoImage_inf = ui.label(inf, "UndoImage_inf", {-310, 0, 0}, 40, "\u221e\u21b6", {0.5f, 0.8f, 1, 1});
    undoOnlyImage = ui.label(inf, "UndoOnlyImage", {-310, -40, 0}, 22, "undos only", {1, 1, 1, 0.8f});
    gemPriceText_INF = ui.label(inf, "GemPriceText_INF", {270, 0, 0}, 44, "");

    freeHintsUndosButton = ui.button(root, "FreeHintsUndosButton", "FREE (VIDEO)", {0, -220, 0}, {700, 120}, [this] { GiveMeSomethingForFree(); },
                                     {0.85f, 0.55f, 0.1f, 1});
    root->dialogKeys = plat::buttonKeys(ui.button(root, "ExitButton", "CLOSE", {0, -450, 0}, {400, 110}, [this] { Exit(); }, {0.35f, 0.35f, 0.42f, 1}));
}

void OutOfHintsUndoContainer::OnEnable() {
    CanShowAdOrButton();
    // The amounts are read anew at each opening: numUndos of 5 shows as "+5".
    econ::setText(undo_amount_label, "+" + std::to_string(allowance_.numUndos));
    econ::setText(hint_amount_label, "+" + std::to_string(allowance_.numHints));
}

bool OutOfHintsUndoContainer::CanShowAdOrButton() {
    econ::setText(gemPriceText, std::to_string(isHintDialog ? allowance_.priceOfHint : allowance_.priceOfUndo));
    econ::setText(gemPriceText_INF, std::to_string(InventoryManager::hintsUndosPrice_inf));
    // With no ads hook set, ready is false and the video button is hidden. The second argument is
    // true only for undos in a weekly challenge; hints pass false even there.
    bool ready = hooks.isVideoReady && hooks.isVideoReady(isHintDialog, !isHintDialog && gs_.isWeeklyChallenge);
    econ::show(freeHintsUndosButton, ready);
    return ready;
}

void OutOfHintsUndoContainer::ShowAsHint() {
    isHintDialog = true;
    // The same objects serve both kinds, so whatever the other kind showed last time has to be
    // hidden first.
    for (auto* o : {undoOnlyImage, undoImage, undoImage_inf, undo_amount_label}) econ::show(o, false);
    for (auto* o : {hintImage, hintImage_inf, hint_amount_label}) econ::show(o, true);
    econ::setText(freeTypeText, "HINTS");
    econ::setText(headerText, "OUT OF HINTS");
    econ::setText(descriptionText, "REFILL HINTS");
    econ::setText(descriptionText_INF, "6 hours of infinite hints & undos");
    econ::setText(gemPriceText, std::to_string(allowance_.priceOfHint));
    CanShowAdOrButton();
    UpdateGemCount();
}

void OutOfHintsUndoContainer::ShowAsUndo() {
    isHintDialog = false;
    for (auto* o : {hintImage, hintImage_inf, hint_amount_label, undoOnlyImage}) econ::show(o, false);
    for (auto* o : {undoImage, undoImage_inf, undo_amount_label}) econ::show(o, true);
    econ::setText(freeTypeText, "UNDOS");
    econ::setText(headerText, "OUT OF UNDOS");
    econ::setText(descriptionText, "REFILL UNDOS");
    econ::setText(descriptionText_INF, "6 hours of infinite undos & hints");
    econ::setText(gemPriceText, std::to_string(allowance_.priceOfUndo));
    // Runs after the general text is set, so it can replace it; the "undos only" label was hidden
    // above and returns only under this condition.
    if (rewards_.HasUnlockedHints()) {
        econ::show(undoOnlyImage, true);
        econ::setText(descriptionText_INF, "6 hours of infinite undos");
    }
    CanShowAdOrButton();
    UpdateGemCount();
}

void OutOfHintsUndoContainer::Refill() {
    int price = isHintDialog ? allowance_.priceOfHint : allowance_.priceOfUndo;
    // A balance equal to the price is enough: at a price of 50, 49 gems lead to the gems dialog
    // and 50 go on to the refill.
    if (inventory_.NumGemsAvailable() < price) {
        ExitShowGems();
        return;
    }
    if (isHintDialog) allowance_.RefillHints(true);
    else allowance_.RefillUndos(true);
    UpdateGemCount();
    Exit();
}

void OutOfHintsUndoContainer::Refill_INF() {
    if (!inventory_.CanAffordItem(InventoryManager::hintsUndosPrice_inf)) {
        ExitShowGems();
        return;
    }
    if (isHintDialog) allowance_.RefillHints_INF();
    else allowance_.RefillUndos_INF();
    // Both allowances are refilled whichever kind was bought, here with false where the gem refill
    // passes true.
    allowance_.RefillHints(false);
    allowance_.RefillUndos(false);
    UpdateGemCount();
    Exit();
    gs_.analytics->logEvent(isHintDialog ? "refill_inf_from_hints" : "refill_inf_from_undos");
}

void OutOfHintsUndoContainer::GiveMeSomethingForFree() {
    bool weekly = !isHintDialog && gs_.isWeeklyChallenge;
    // Readiness is asked again at the click, since the button's visibility dates from when the
    // panel was last set up.
    if (hooks.isVideoReady && hooks.isVideoReady(isHintDialog, weekly) && hooks.showVideo) hooks.showVideo(isHintDialog, weekly);
}

void OutOfHintsUndoContainer::UpdateGemCount() { econ::setText(gemCountText, "GEMS: " + std::to_string(inventory_.NumGemsAvailable())); }

void OutOfHintsUndoContainer::Exit() { HideHintsUndoDialog(); }

void OutOfHintsUndoContainer::ExitShowGems() { HideHintsDialogShowGemsMenu(); }

void OutOfHintsUndoContainer::ShowOutOfHintsDialog() {
    // Showing comes first, and its OnEnable still sees the isHintDialog of the previous opening;
    // ShowAsHint then sets the flag and writes the price and video button again.
    ShowHintsUndoDialog();
    ShowAsHint();
}

void OutOfHintsUndoContainer::ShowOutOfUndoDialog() {
    ShowHintsUndoDialog();
    ShowAsUndo();
}

void OutOfHintsUndoContainer::ShowHintsUndoDialog() {
    // A second request while something is overlaid leaves the state and the clock alone.
    if (!root || gs_.gameState == GS::overlaid || econ::shown(root)) return;
    gs_.refreshDrawToggles();
    gs_.gameState = GS::overlaid;
    econ::showPopup(gs_.engine, root);
    OnEnable();
    gs_.engine.clock().timeScale = 0;
}

void OutOfHintsUndoContainer::HideHintsUndoDialog() {
    if (!econ::shown(root)) return;
    if (gs_.hooks.updateTextForHintUndoButton) gs_.hooks.updateTextForHintUndoButton();
    // Play returns in two steps: once the popup is hidden the state is playing but the mouse is
    // disabled, and 0.15 seconds later the clock runs and input is accepted.
    econ::hidePopup(gs_.engine, root, [this] {
        gs_.mouseMode = GameScript::MouseMode::MouseModeDisabled;
        gs_.gameState = GS::playing;
        gs_.RunOnMainAfter(0.15f, [this] {
            gs_.engine.clock().timeScale = 1;
            gs_.mouseMode = GameScript::MouseMode::MouseModeUp;
        });
    });
}

void OutOfHintsUndoContainer::HideHintsDialogShowGemsMenu() {
    if (!econ::shown(root)) return;
    if (gs_.hooks.updateTextForHintUndoButton) gs_.hooks.updateTextForHintUndoButton();
    // Closes at once, without hidePopup. A tween stopped midway could leave the panel partly
    // scaled, so the scale is put back to 1 for the next opening.
    gs_.engine.tweens.killAll(root, false);
    root->active = false;
    root->scale = {1, 1, 1};
    gs_.gameState = GS::playing;
    if (hooks.showBuyMoreGemsDialog) hooks.showBuyMoreGemsDialog(false);
}
