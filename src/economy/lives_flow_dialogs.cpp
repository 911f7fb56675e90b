/*
 * Runs the popup that asks a player to spend a life or, with none left, to refill lives with gems
 * or a video. One container holds both dialogs, and the life count decides which is shown. It
 * opens over a game, which stops the clock, or over the map, which does not. Each way of opening
 * saves the game state in its own field, and the matching way of closing must be used to restore
 * it. Button handlers change lives or gems at once, then close, re-deal or leave after a short
 * delay on the main queue.
 */
#include "economy/lives_flow_dialogs.h"

#include "platform/canvas.h"
#include "economy/economy_ui.h"
#include "economy/economy_util.h"
#include "economy/lives_manager.h"
#include "platform/log.h"

using GS = GameScript::GameState;
using Item = InventoryManager::PurchaseItem;

// Five slots exist, but any maximum other than 5 uses just the middle three, so the row stays
// centred. With maximum 3 and livesLeft 2, slots 1, 2 and 3 get index 0, 1 and 2: the first two
// show a full heart, the third only its empty one. With (0, 0) the row is three empty hearts.
void HeartRow::show(int livesLeft, int maximum) {
    for (int i = 0; i < 5; ++i) {
        bool slotUsed = maximum == 5 || (i >= 1 && i <= 3);
        int index = maximum == 5 ? i : i - 1; // position among the shown slots
        econ::show(off[static_cast<size_t>(i)], slotUsed);
        econ::show(on[static_cast<size_t>(i)], slotUsed && index < livesLeft);
    }
}

// The container.

LivesFlowDialogs::LivesFlowDialogs(GameScript& g, InventoryManager& inv, LivesManager& l) : gs(g), inventory(inv), lives(l) {
    // The widgets must exist before Start, which writes prices and the gem balance into their
    // labels.
    build();
    outOfLivesDialog.Start();
    updateId_ = gs.engine.addUpdate([this] {
        if (!econ::shown(container)) return;
        if (econ::shown(useLifeDialog.root)) {
            int max = lives.NumberOfLivesToShow();
            useLifeDialog.hearts.show(lives.numberOfLivesLeft, max);
            econ::setText(useLifeDialog.nextLifeText,
                          lives.numberOfLivesLeft >= max ? "" : "NEXT LIFE IN: " + lives.getTimeRemainingAsString());
        }
        if (econ::shown(outOfLivesDialog.root)) outOfLivesDialog.Update();
    });
}

// The update callback captures this, so it has to be removed before the object goes away.
LivesFlowDialogs::~LivesFlowDialogs() { gs.engine.removeCallback(updateId_); }

void LivesFlowDialogs::buildHearts(plat::SceneObject* parent, HeartRow& row, float y) {
    econ::Ui ui{gs.engine};
    row.offImages = ui.box(parent, "offImages", {0, y, 0}, {0, 0}, {0, 0, 0, 0});
    row.onImages = ui.box(parent, "onImages", {0, y, 0}, {0, 0}, {0, 0, 0, 0});
    for (int i = 0; i < 5; ++i) {
        // The slots sit 110 apart from -220 to 220, so slots 1 to 3 lie at -110, 0 and 110,
        // centred on the dialog.
        float x = -220.0f + 110.0f * static_cast<float>(i);
        std::string n = "heart" + std::to_string(i + 1);
        row.off[static_cast<size_t>(i)] = ui.heart(row.offImages, n + "_off", {x, 0, 0}, false);
        row.on[static_cast<size_t>(i)] = ui.heart(row.onImages, n, {x, 0, 0}, true);
    }
}

void LivesFlowDialogs::build() {
    econ::Ui ui{gs.engine};
    plat::SceneObject* canvas = gs.engine.scene.find("Canvas");
    container = ui.panel(canvas, "LivesFlowDialogs", plat::kWholeWindow, {0, 0, 0, 0.55f});

    auto& u = useLifeDialog;
    u.root = ui.box(container, "UseLifeDialog", {0, 0, 0}, {900, 900}, {0.09f, 0.12f, 0.2f, 1});
    ui.label(u.root, "Title", {0, 360, 0}, 64, "USE A LIFE?");
    u.descriptionText = ui.label(u.root, "Description", {0, 250, 0}, 36, UseLifeDialog::kReplayText);
    buildHearts(u.root, u.hearts, 110);
    u.nextLifeText = ui.label(u.root, "NextLifeText", {0, -10, 0}, 38, "");
    u.useLifeButton = ui.button(u.root, "UseLifeButton", "USE LIFE", {0, -170, 0}, {520, 130}, [this] { useLifeDialog.UseLife(); });
    u.buttonText = u.useLifeButton->find("Text");
    // The first button passed answers Esc and the second Return, so here Return spends a life.
    u.root->dialogKeys = plat::buttonKeys(
        ui.button(u.root, "ExitButton", "CANCEL", {0, -330, 0}, {520, 110}, [this] { useLifeDialog.Exit(); }, {0.35f, 0.35f, 0.42f, 1}),
        u.useLifeButton);

    auto& o = outOfLivesDialog;
    o.root = ui.box(container, "OutOfLivesDialog", {0, 0, 0}, {900, 1300}, {0.09f, 0.12f, 0.2f, 1});
    o.headingLabel = ui.label(o.root, "Heading", {0, 560, 0}, 64, "OUT OF LIVES");
    o.availableText = ui.label(o.root, "AvailableText", {0, 470, 0}, 38, "");
    buildHearts(o.root, o.hearts, 350);
    o.nextLifeText = ui.label(o.root, "NextLifeText", {0, 240, 0}, 38, "");
    o.purchaseButton = ui.button(o.root, "PurchaseButton", "", {0, 90, 0}, {680, 140}, [this] { outOfLivesDialog.UseLifeOrBuyMore(); });
    econ::setButtonText(o.purchaseButton, "");
    o.refill_lives_amount_text = ui.label(o.purchaseButton, "RefillAmount", {-200, 0, 0}, 44, "");
    ui.label(o.purchaseButton, "Caption", {0, 0, 0}, 36, "REFILL");
    o.priceText = ui.label(o.purchaseButton, "PriceText", {220, 0, 0}, 44, "");
    o.infiniteButton = ui.button(o.root, "InfiniteButton", "", {0, -90, 0}, {680, 140}, [this] { outOfLivesDialog.BuyInfiniteLivesForHours(); },
                                 {0.55f, 0.3f, 0.7f, 1});
    ui.label(o.infiniteButton, "Caption", {-60, 0, 0}, 32, "6 HOURS OF INFINITE LIVES");
    o.priceText_inf = ui.label(o.infiniteButton, "PriceText", {260, 0, 0}, 44, "");
    o.rewardFreeLifeButton = ui.button(o.root, "RewardFreeLifeButton", "FREE LIFE (VIDEO)", {0, -260, 0}, {680, 120},
                                       [this] { outOfLivesDialog.RewardWithFreeLifeButtonClicked(); }, {0.85f, 0.55f, 0.1f, 1});
    o.exitButton = ui.button(o.root, "ExitButton", "CLOSE", {-180, -500, 0}, {320, 110}, [this] { outOfLivesDialog.Exit(); }, {0.35f, 0.35f, 0.42f, 1});
    o.exitToMapButton = ui.button(o.root, "ExitToMapButton", "EXIT TO MAP", {180, -500, 0}, {320, 110}, [this] { outOfLivesDialog.ExitToMap(); },
                                  {0.35f, 0.35f, 0.42f, 1});
    // Nothing is bought by a key: Esc closes, Return does nothing here.
    o.root->dialogKeys = plat::buttonKeys(o.exitButton);
}

bool LivesFlowDialogs::isShown() const { return econ::shown(container); }

// Both roots are hidden first because the container keeps whichever dialog was shown last time.
// CheckDifference runs before the life count is read, as that count picks the dialog.
void LivesFlowDialogs::showCorrectDialog() {
    lives.CheckDifference();
    econ::show(useLifeDialog.root, false);
    econ::show(outOfLivesDialog.root, false);
    if (lives.hasLivesLeft()) {
        econ::show(useLifeDialog.root, true);
        useLifeDialog.ShowHearts(false);
        gs.analytics->logEvent("show_useLifeDialog");
    } else {
        econ::show(outOfLivesDialog.root, true);
        // OnEnable still sees the flags of the previous opening. SetAsHourRefillOnly must follow
        // it, since it stores the new flags and works out the free-life button again.
        outOfLivesDialog.OnEnable();
        outOfLivesDialog.shouldContinue = true;
        outOfLivesDialog.SetAsHourRefillOnly(false, false);
        gs.analytics->logEvent("show_outOfLivesDialog");
    }
}

// Always picks the out-of-lives dialog, even with lives left. With 2 lives the heading is "REFILL
// LIVES" and the refill button is disabled; with 0 it is "OUT OF LIVES" and the refill can be
// bought. The free-life button is hidden in both cases. Clearing shouldContinue means that a
// purchase made on the map does not go on into a game.
void LivesFlowDialogs::ShowRefillOnly6HourDialog() {
    lives.CheckDifference();
    econ::show(useLifeDialog.root, false);
    econ::show(outOfLivesDialog.root, true);
    outOfLivesDialog.OnEnable();
    outOfLivesDialog.shouldContinue = false;
    outOfLivesDialog.SetAsHourRefillOnly(lives.numberOfLivesLeft > 0, true);
    gs.analytics->logEvent("show_outOfLivesDialog_home");
}

// Has an effect only after showCorrectDialog has chosen the use-life dialog. The change lasts
// until resetButton undoes it.
void LivesFlowDialogs::SetIsExitForUseLife() {
    // Chosen for the container about to open, so its own flag counts.
    if (!useLifeDialog.root || !useLifeDialog.root->active) return;
    econ::setText(useLifeDialog.buttonText, "EXIT TO MAP");
    econ::setText(useLifeDialog.descriptionText, UseLifeDialog::kLeaveText);
    useLifeDialog.wantsToExit = true;
}

void LivesFlowDialogs::showingOutOfLivesMenu(bool exitToMap) {
    // If the state were already overlaid, it would be saved below as the state to return to, and
    // closing the dialog would leave the game overlaid.
    if (gs.gameState == GS::overlaid || isShown()) return;
    showCorrectDialog();
    if (exitToMap) SetIsExitForUseLife();
    gs.refreshDrawToggles();
    optionsGameState = gs.gameState;
    gs.gameState = GS::overlaid;
    econ::showPopup(gs.engine, container);
    // Stays stopped until hideUseLifeDialog sets it back to 1.
    gs.engine.clock().timeScale = 0;
}

// The opening used over the map. A hook, when set, replaces it entirely; otherwise the state is
// saved in mapPromptState, which HideOutOfLivesMenu puts back, and the clock is left running.
void LivesFlowDialogs::ShowOutOfLivesMenu(bool showSixHour) {
    if (hooks.showOutOfLivesMenuOnMap) {
        hooks.showOutOfLivesMenuOnMap(showSixHour);
        return;
    }
    if (isShown()) return;
    if (showSixHour) ShowRefillOnly6HourDialog();
    else showCorrectDialog();
    econ::showPopup(gs.engine, container, [this] {
        mapPromptState = gs.gameState;
        gs.gameState = GS::overlaid;
    });
}

void LivesFlowDialogs::HideOutOfLivesMenu(bool refilledLives) {
    if (hooks.hideOutOfLivesMenu) {
        hooks.hideOutOfLivesMenu(refilledLives);
        return;
    }
    if (!isShown()) return;
    gs.gameState = mapPromptState;
    econ::hidePopup(gs.engine, container);
}

// Closes the shared container, so the out-of-lives dialog uses it too. It is the counterpart of
// showingOutOfLivesMenu: the saved state returns in the popup's callback, and the clock and mouse
// follow 0.15 seconds later, the mouse being disabled in between.
void LivesFlowDialogs::hideUseLifeDialog() {
    econ::hidePopup(gs.engine, container, [this] {
        gs.mouseMode = GameScript::MouseMode::MouseModeDisabled;
        // Left for the map: the map has set the state it shows with, and the
        // table's would wake the game left behind under it.
        if (!mapShown()) gs.gameState = optionsGameState;
        gs.RunOnMainAfter(0.15f, [this] {
            gs.engine.clock().timeScale = 1;
            gs.mouseMode = GameScript::MouseMode::MouseModeUp;
        });
    });
}

void LivesFlowDialogs::hideUseLifeDialogAndReDeal() {
    gs.RunOnMain([this] {
        hideUseLifeDialog();
        completeRestartGameAfterRemovingLife();
    });
}

void LivesFlowDialogs::completeRestartGameAfterRemovingLife() {
    gs.analytics->logEvent("restart_game", "same_game", 1);
    // Passing the current seed deals the same game again.
    gs.resetGame(gs.seed, true);
}

// The map is requested without waiting for the popup's callback, which is why that callback checks
// mapShown before it restores the state.
void LivesFlowDialogs::exitToMapFromUseLifeDialog() {
    hideUseLifeDialog();
    gs.returnToCalendar();
}

void LivesFlowDialogs::exitToMapFromOutOfLivesDialog() { gs.returnToCalendar(); }

// The use-life dialog.

void UseLifeDialog::ShowHearts(bool show) {
    econ::show(hearts.onImages, show);
    econ::show(hearts.offImages, show);
    econ::show(nextLifeText, show);
}

// Brings back the replay wording and clears wantsToExit, so that an exit prompt does not carry
// over to the next opening.
void UseLifeDialog::resetButton() {
    econ::setText(buttonText, "USE LIFE");
    econ::setText(descriptionText, kReplayText);
    wantsToExit = false;
}

// The life is taken at once, while closing waits 0.35 seconds. The flag drops further clicks
// during that wait, so one opening does not cost two lives. wantsToExit is read before resetButton
// clears it.
void UseLifeDialog::UseLife() {
    if (hasClickeUseLife) {
        plat::Log::write("clickedy");
        return;
    }
    hasClickeUseLife = true;
    owner_.lives.useLife();
    owner_.gs.RunOnMainAfter(0.35f, [this] {
        hasClickeUseLife = false;
        std::string reason;
        if (wantsToExit) {
            owner_.exitToMapFromUseLifeDialog();
            reason = "exit_to_map";
        } else {
            owner_.hideUseLifeDialogAndReDeal();
            reason = "new_deal";
        }
        owner_.gs.analytics->logEvent("use_life", "reason", reason);
        resetButton();
    });
}

void UseLifeDialog::Exit() {
    owner_.gs.RunOnMainAfter(0.15f, [this] {
        owner_.hideUseLifeDialog();
        resetButton();
    });
}

// The out-of-lives dialog.

void OutOfLivesDialog::Start() {
    hearts.show(0, 0);
    econ::setText(priceText, std::to_string(InventoryManager::livesPrice));
    econ::setText(priceText_inf, std::to_string(InventoryManager::livesPrice_inf));
    numGemsAvailable = owner_.inventory.NumGemsAvailable();
    econ::setText(availableText, "GEMS: " + std::to_string(numGemsAvailable));
}

// Called by the two methods that show this dialog. Prices are written again because they are
// static values that can change after Start.
void OutOfLivesDialog::OnEnable() {
    ToggleRewardFreeLifeButton();
    econ::setText(refill_lives_amount_text, "+" + std::to_string(owner_.lives.NumberOfLivesToShow()));
    econ::setText(priceText, std::to_string(InventoryManager::livesPrice));
    econ::setText(priceText_inf, std::to_string(InventoryManager::livesPrice_inf));
    placeExitButtons();
}

// Over a game, Close stands at -180 beside Exit to Map; over the map, Close is alone and centred.
// Update repeats this, so the layout follows the map while the dialog is open.
void OutOfLivesDialog::placeExitButtons() {
    bool toMap = !owner_.mapShown();
    econ::show(exitToMapButton, toMap);
    if (exitButton) exitButton->position.x = toMap ? -180.0f : 0.0f;
}

void OutOfLivesDialog::SetAsHourRefillOnly(bool only, bool fromSixHour) {
    shoudlSetAsHourRefillOnlyFlag = only;
    fromSixHourFlag = fromSixHour;
    econ::setText(headingLabel, only ? "REFILL LIVES" : "OUT OF LIVES");
    if (purchaseButton && purchaseButton->button) purchaseButton->button->interactable = !only;
    ToggleRewardFreeLifeButton();
}

void OutOfLivesDialog::ToggleRewardFreeLifeButton() {
    bool ready = owner_.hooks.isAddLifeVideoReady && owner_.hooks.isAddLifeVideoReady();
    econ::show(rewardFreeLifeButton, !shoudlSetAsHourRefillOnlyFlag && !fromSixHourFlag && ready);
}

void OutOfLivesDialog::Update() {
    int max = owner_.lives.NumberOfLivesToShow();
    hearts.show(owner_.lives.numberOfLivesLeft, max);
    econ::setText(nextLifeText, owner_.lives.numberOfLivesLeft >= max ? "" : "NEXT LIFE IN: " + owner_.lives.getTimeRemainingAsString());
    placeExitButtons();
    int gems = owner_.inventory.NumGemsAvailable();
    // The label is rewritten only when the balance differs from the one last shown.
    if (gems != numGemsAvailable) {
        numGemsAvailable = gems;
        econ::setText(availableText, "GEMS: " + std::to_string(gems));
    }
}

// With no lives this buys a refill. If a life has come back while the dialog was open, nothing is
// bought and the dialog just closes after 0.25 seconds.
void OutOfLivesDialog::UseLifeOrBuyMore() {
    if (hasClickeUseLife) {
        plat::Log::write("clickedy");
        return;
    }
    if (owner_.lives.numberOfLivesLeft <= 0) {
        BuyLives(Item::FillLives);
        return;
    }
    hasClickeUseLife = true;
    owner_.gs.RunOnMainAfter(0.25f, [this] {
        hasClickeUseLife = false;
        owner_.hideUseLifeDialog();
    });
}

// Both items end in a full refill; the unlimited one first starts its period. When the gems do not
// suffice, the dialog closes and the gem shop opens half a second later, with the click flag held
// until then.
void OutOfLivesDialog::BuyLives(Item item) {
    if (hasClickedBuyLives) return;
    hasClickedBuyLives = true;
    GameScript& gs = owner_.gs;
    if (!owner_.inventory.BuyItemIfAffordable(item)) {
        gs.analytics->logEvent("use_gems_to_buy_lives_not_enough");
        owner_.hideUseLifeDialog();
        gs.RunOnMainAfter(0.5f, [this] {
            GameScript& g = owner_.gs;
            bool onMap = owner_.mapShown();
            // hideUseLifeDialog does not restore the state while the map is shown, so it is set
            // here before the shop opens.
            if (onMap) g.gameState = g.calendarGameState;
            if (owner_.hooks.showBuyMoreGemsDialog) owner_.hooks.showBuyMoreGemsDialog(onMap);
            hasClickedBuyLives = false;
            g.analytics->logEvent("show_buy_more_gems", "purpose", std::string("out_of_lives"));
        });
        return;
    }
    if (item == Item::UnlimitedLives) {
        owner_.inventory.UnlockHoursOfLives();
        PurchasedRefillLivesSuccess();
        gs.analytics->logEvent("use_gems_to_buy_inf_lives");
    } else {
        PurchasedRefillLivesSuccess();
    }
    hasClickedBuyLives = false;
}

// Lives are refilled immediately; the dialog closes half a second later. On the map the game
// continues only if shouldContinue is set, while at the table the same game is dealt again.
void OutOfLivesDialog::PurchasedRefillLivesSuccess() {
    owner_.lives.RefillLives();
    owner_.gs.RunOnMainAfter(0.5f, [this] {
        hasClickeUseLife = false;
        if (owner_.mapShown()) {
            owner_.HideOutOfLivesMenu(true);
            if (shouldContinue && owner_.hooks.continueToGameAfterShowingMenu) owner_.hooks.continueToGameAfterShowingMenu();
        } else {
            owner_.hideUseLifeDialogAndReDeal();
        }
    });
}

void OutOfLivesDialog::RewardWithFreeLifeButtonClicked() {
    // Readiness is asked again at the click, as it may have changed since the button was shown.
    if (owner_.hooks.isAddLifeVideoReady && owner_.hooks.isAddLifeVideoReady() && owner_.hooks.showAddLifeVideo) owner_.hooks.showAddLifeVideo();
}

// A life is added only when the dialog was opened from the map without a game to continue. In the
// other cases play goes on directly, with no life added or taken here.
void OutOfLivesDialog::WatchedRewardedVideoSuccess() {
    owner_.gs.wasJustShownRewardedVideo = true;
    owner_.gs.RunOnMainAfter(0.5f, [this] {
        hasClickeUseLife = false;
        if (owner_.mapShown()) {
            owner_.HideOutOfLivesMenu(false);
            if (shouldContinue) {
                if (owner_.hooks.continueToGameAfterShowingMenu) owner_.hooks.continueToGameAfterShowingMenu();
            } else {
                owner_.lives.AddLife();
            }
        } else {
            owner_.hideUseLifeDialogAndReDeal();
        }
    });
}

void OutOfLivesDialog::Exit() {
    if (owner_.mapShown()) {
        owner_.HideOutOfLivesMenu(false);
    } else {
        owner_.hideUseLifeDialog();
    }
}

// Exit comes first because the map call does not close the dialog, and because Exit chooses its
// way of closing by whether the map is already shown.
void OutOfLivesDialog::ExitToMap() {
    Exit();
    owner_.exitToMapFromOutOfLivesDialog();
}
