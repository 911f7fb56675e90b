/*
 * Builds the gem shop on the table's blocking panel, opens and closes it, and shows the balance
 * read from the inventory. Opening refreshes the buttons and the balance, stops the engine clock
 * and sets a game state that depends on whether the player came from the calendar. Closing chooses
 * the state to return to and may start the clock again. The video and the offerwall are reached
 * through hooks, which are tested before they are called.
 */
#include "economy/buy_more_gems_dialog.h"

#include "economy/economy_ui.h"
#include "economy/economy_util.h"
#include "economy/inventory_manager.h"
#include "platform/log.h"
#include "table/game_script.h"

using GS = GameScript::GameState;

BuyMoreGemsDialog::BuyMoreGemsDialog(GameScript& gs, InventoryManager& inventory) : gs_(gs), inventory_(inventory) {
    econ::Ui ui{gs.engine};
    root = gs.blockingDialogs[GameScript::BuyGems];
    // Without the panel the widget pointers stay null, and ShowBuyMoreGemsDialog tests root again
    // so that it does not open.
    if (!root) return;
    root->size = {900, 1000};
    root->image = plat::Image{"", {0.09f, 0.12f, 0.2f, 1}};
    root->sortOrder = 60;
    root->modal = true;
    ui.label(root, "Title", {0, 400, 0}, 64, "GET MORE GEMS");
    ui.label(root, "Gem", {0, 260, 0}, 120, "\u25c6", {0.3f, 0.85f, 1, 1});
    numGemsAvaialableLabel = ui.label(root, "NumGemsAvailable", {0, 130, 0}, 56, "");
    free_gems_button = ui.button(root, "FreeGemsButton", "FREE GEMS (VIDEO)", {0, -20, 0}, {680, 130}, [this] { FreeGemsRewardedVideoClicked(); },
                                 {0.85f, 0.55f, 0.1f, 1});
    free_gems_offer_button = ui.button(root, "FreeGemsOfferButton", "MORE FREE GEMS", {0, -180, 0}, {680, 130}, [this] { FreeGemsOfferWallClicked(); },
                                       {0.2f, 0.5f, 0.8f, 1});
    // The notice of gems credited sits beside the gem, not over it.
    gemsAddedGroup = ui.box(root, "GemsAddedGroup", {250, 260, 0}, {240, 100}, {0.15f, 0.6f, 0.3f, 0.95f});
    gemAddedText = ui.label(gemsAddedGroup, "GemAddedText", {0, 0, 0}, 48, "");
    exitToMapButton = ui.button(root, "ExitButton", "CLOSE", {0, -380, 0}, {400, 110}, [this] { Exit(); }, {0.35f, 0.35f, 0.42f, 1});
    root->dialogKeys = plat::buttonKeys(exitToMapButton);
    econ::show(gemsAddedGroup, false);
}

bool BuyMoreGemsDialog::mapShown() const { return gs_.cs && gs_.cs->isShown(); }

void BuyMoreGemsDialog::OnEnable() {
    // A button shows only if its hook is set and answers true; the answer is taken when this runs
    // and is not watched afterwards.
    econ::show(free_gems_button, hooks.isGemsVideoReady && hooks.isGemsVideoReady());
    econ::show(free_gems_offer_button, hooks.isOfferwallAvailable && hooks.isOfferwallAvailable());
    UpdateNumGemsAavilalbe();
}

void BuyMoreGemsDialog::FreeGemsRewardedVideoClicked() {
    if (hooks.showGemsVideo) hooks.showGemsVideo();
}

void BuyMoreGemsDialog::FreeGemsOfferWallClicked() {
    if (hooks.showOfferwall) hooks.showOfferwall();
}

void BuyMoreGemsDialog::Exit() { HideBuyMoreGemsDialog(!mapShown()); }

void BuyMoreGemsDialog::UpdateNumGemsAavilalbe() {
    econ::setText(numGemsAvaialableLabel, std::to_string(inventory_.NumGemsAvailable()) + " GEMS");
}

void BuyMoreGemsDialog::ShowGemsAddedButton(int amount) {
    econ::show(gemsAddedGroup, true);
    econ::setText(gemAddedText, "+" + std::to_string(amount));
    plat::Log::write("I got to ShowGemsAddedButton with amount: " + std::to_string(amount));
}

void BuyMoreGemsDialog::hideGemsAddedGroup() { econ::show(gemsAddedGroup, false); }

void BuyMoreGemsDialog::HideOfferWall() { econ::show(free_gems_offer_button, false); }

void BuyMoreGemsDialog::ShowBuyMoreGemsDialog(bool isFromCalendar) {
    if (!root || econ::shown(root)) return;
    // From the table, an overlay that is already up wins; the calendar path skips this test.
    if (!isFromCalendar && gs_.gameState == GS::overlaid) return;
    econ::showPopup(gs_.engine, root);
    OnEnable();
    hideGemsAddedGroup();
    gs_.fadeCalendarAlpha(0, 0.15f);
    gs_.gameState = isFromCalendar ? GS::gameSelect : GS::overlaid;
    gs_.engine.clock().timeScale = 0;
}

void BuyMoreGemsDialog::ShowBuyMoreGemsDialogFromCalendar() {
    ShowBuyMoreGemsDialog(true);
    gs_.analytics->logEvent("show_buy_more_gems", "purpose", std::string("from_main_menu_button"));
}

void BuyMoreGemsDialog::HideBuyMoreGemsDialog(bool resetGameState) {
    bool map = mapShown();
    // Only a false resetGameState with the map showing leads back to gameSelect; true, or no map,
    // leads to playing. Exit passes the opposite of mapShown(), so CLOSE over the map passes
    // false.
    if (!resetGameState && map) {
        gs_.gameState = GS::gameSelect;
        gs_.calendarGameState = GS::gameSelect;
    } else {
        gs_.gameState = GS::playing;
    }
    gs_.mouseMode = GameScript::MouseMode::MouseModeDisabled;
    // The state and the mouse mode are set even if the panel was not up, but the fade, the hiding
    // and the clock belong to an open panel. With the map showing, the clock is left alone.
    if (econ::shown(root)) {
        gs_.fadeCalendarAlpha(1, 0.15f);
        econ::hidePopup(gs_.engine, root);
        if (!map) gs_.engine.clock().timeScale = 1;
    }
    gs_.mouseMode = GameScript::MouseMode::MouseModeUp;
}
