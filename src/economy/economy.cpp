/*
 * Owns the managers and dialogs for gems, lives, hints, undos and daily rewards, and connects them
 * to each other, the table, the map and the remote settings. The constructor builds the parts and
 * their links, attachMap adds the map's side once a map exists, and Start places the counters and
 * fills in their first values. From then on requests arrive through hooks, and the managers'
 * answers go back the same way. A callback on each engine update advances the lives and keeps the
 * counters at the top and the time pill current.
 */
#include "economy/economy.h"

#include <charconv>

#include "economy/economy_ui.h"
#include "economy/economy_util.h"
#include "map/calendar_script.h"
#include "prefs/remote_settings.h"
#include "table/game_script.h"

Economy::Economy(GameScript& g) : gs(g) {
    // The order matters: the gem shop, the hint and undo dialog, the lives dialogs and the wheel
    // take references to managers made before them, so those must already exist.
    inventory = std::make_unique<InventoryManager>(gs);
    dailyRewards = std::make_unique<DailyRewardsManager>(gs);
    lives = std::make_unique<LivesManager>(gs);
    hintsUndos = std::make_unique<HintsAndUndoCountManager>(gs);
    buyMoreGems = std::make_unique<BuyMoreGemsDialog>(gs, *inventory);
    hintsUndoDialog = std::make_unique<OutOfHintsUndoContainer>(gs, *inventory, *hintsUndos, *dailyRewards);
    livesFlowDialogs = std::make_unique<LivesFlowDialogs>(gs, *inventory, *lives);
    prizeWheel = std::make_unique<FortuneWheelManager>(gs, *inventory);
    dailyRewardDialog = std::make_unique<DailyRewardDialog>(gs);
    buildCounters();

    // Both dialogs share one way into the gem shop. The flag is passed on unchanged and decides
    // whether the shop opens as from the calendar or as from the table.
    auto showGems = [this](bool fromMap) { buyMoreGems->ShowBuyMoreGemsDialog(fromMap); };
    hintsUndoDialog->hooks.showBuyMoreGemsDialog = showGems;
    livesFlowDialogs->hooks.showBuyMoreGemsDialog = showGems;
    hintsUndos->hooks.showOutOfHintsDialog = [this] { hintsUndoDialog->ShowOutOfHintsDialog(); };
    hintsUndos->hooks.showOutOfUndoDialog = [this] { hintsUndoDialog->ShowOutOfUndoDialog(); };
    inventory->hooks.onHintsUndosPeriodStarted = [this] { ShowHideUndoContainer(); };
    // Only a dialog that is on screen is updated here; the gem shop also reads the balance afresh
    // whenever it opens.
    inventory->hooks.onGemsChanged = [this] {
        if (econ::shown(buyMoreGems->root)) buyMoreGems->UpdateNumGemsAavilalbe();
        if (econ::shown(hintsUndoDialog->root)) hintsUndoDialog->UpdateGemCount();
    };
    dailyRewardDialog->hooks.showPrizeWheel = [this] { prizeWheel->ShowPrizeWheel(); };
    // The wheel's hook is looked up at the time of the call, so it may be set after this
    // constructor has run. Until then the answer is false.
    dailyRewardDialog->hooks.isFreeSpinOfTheDayOpen = [this] { return prizeWheel->hooks.isFreeSpinOfTheDayOpen && prizeWheel->hooks.isFreeSpinOfTheDayOpen(); };
    // Any one of these being up keeps the daily dialog away. It asks before storing its moment, so
    // it can still appear later that day.
    dailyRewardDialog->hooks.otherScreenShown = [this] {
        return econ::shown(buyMoreGems->root) || prizeWheel->isShown() || livesFlowDialogs->isShown() ||
               econ::shown(gs.blockingDialogs[GameScript::ReturnToGame]) || econ::shown(gs.blockingDialogs[GameScript::TwentyOne]);
    };

    // Hooks on parts owned here are assigned directly, as above. Those on the table go through
    // links_, because the table may live longer than this object.
    links_.set(gs.hooks.hasUnlockedUndos, [this] { return dailyRewards->HasUnlockedUndos(); });
    links_.set(gs.hooks.hasUnlockedHints, [this] { return dailyRewards->HasUnlockedHints(); });
    links_.set(gs.hooks.hasUnlimitedHintsUndos, [this] { return inventory->HasUnlimitedHintsUndos(); });
    links_.set(gs.hooks.canUseUndo, [this] { return hintsUndos->CanUseUndo(); });
    links_.set(gs.hooks.useUndo, [this] { hintsUndos->UseUndo(); });
    links_.set(gs.hooks.useHint, [this] { return hintsUndos->UseHint(); });
    links_.set(gs.hooks.updateTextForHintUndoButton, [this] { updateTextForHintUndoButton(); });
    links_.set(gs.hooks.ShowHideHintContainer, [this] { ShowHideHintContainer(); });
    links_.set(gs.hooks.ShowHideUndoContainer, [this] { ShowHideUndoContainer(); });
    links_.set(gs.hooks.hasUnlimitedLives, [this] { return inventory->HasUnlimitedLives(); });
    links_.set(gs.hooks.livesDialogsShown, [this] { return livesFlowDialogs->isShown(); });
    links_.set(gs.hooks.showingOutOfLivesMenu, [this](bool exitToMap) { livesFlowDialogs->showingOutOfLivesMenu(exitToMap); });
    attachRemoteSettings();

    // The callback captures this, so the id is kept for the destructor to remove it.
    updateId_ = gs.engine.addUpdate([this] { frame(); });
}

Economy::~Economy() {
    // links_ (the last member) disconnects what we set on the table, the map
    // and the remote settings: they may outlive us.
    gs.engine.removeCallback(updateId_);
}

void Economy::attachMap(calendarScript& cs) {
    // The lives box at the top stands for the map's own hearts.
    cs.showsOwnLives = false;
    // The map answers with a number, and 1 or more counts as completed. Setting this hook also
    // lets the one-time check for velmark 7 run. The map is captured by reference here and in the
    // lives hooks below, so it must be alive whenever they are called.
    dailyRewards->hooks.didCompleteVelmark = [&cs](int index) { return cs.didCompleteVelmark(index) >= 1; };
    // This answer replaces the scan over 50 indexes in LastCompletedVelmark. It must agree with
    // the hook above, since the one-time check waits for that one but takes its number from this
    // one.
    dailyRewards->hooks.lastCompletedVelmark = [&cs] { return cs.lastCompletedVelmark(); };
    links_.set(cs.hooks.numberOfLivesLeft, [this] { return lives->numberOfLivesLeft; });
    links_.set(cs.hooks.numberOfLivesToShow, [this] { return lives->NumberOfLivesToShow(); });
    links_.set(cs.hooks.getTimeRemainingAsString, [this] { return lives->getTimeRemainingAsString(); });
    links_.set(cs.hooks.RefillLives, [this] { lives->RefillLives(); });
    links_.set(cs.hooks.hasUnlimitedLives, [this] { return inventory->HasUnlimitedLives(); });
    links_.set(cs.hooks.unlimitedLivesTimeLeft, [this] { return inventory->TimeRemainingForInfiniteLives(); });
    links_.set(cs.hooks.HasUnlockedFiveLives, [this] { return dailyRewards->HasUnlockedFiveLives(); });
    links_.set(cs.hooks.SendProgressReport, [this] { dailyRewards->SendProgressReport(); });
    links_.set(cs.hooks.gemsOwned, [this] { return inventory->NumGemsAvailable(); });

    // The lives popup over the map is the map's; its content is ours.
    links_.set(cs.livesFlowDialogs, livesFlowDialogs->container);
    links_.set(cs.hooks.showCorrectDialog, [this] { livesFlowDialogs->showCorrectDialog(); });
    links_.set(cs.hooks.ShowRefillOnly6HourDialog, [this] { livesFlowDialogs->ShowRefillOnly6HourDialog(); });
    links_.set(cs.hooks.DontContinueAfterRefill, [this] { livesFlowDialogs->DontContinueAfterRefill(); });
    // These three run the other way: the lives dialogs ask the map to open or close its popup and
    // to go on to the game.
    livesFlowDialogs->hooks.showOutOfLivesMenuOnMap = [&cs](bool sixHour) { cs.ShowOutOfLivesMenu(sixHour); };
    livesFlowDialogs->hooks.hideOutOfLivesMenu = [&cs](bool refilled) { cs.HideOutOfLivesMenu(refilled); };
    livesFlowDialogs->hooks.continueToGameAfterShowingMenu = [&cs] { cs.continueToGameAfterShowingMenu(); };

    // A request made while the map is up counts as coming from the map even if the caller says
    // otherwise. Without that, the shop would refuse to open in the overlaid state and would set
    // the wrong state when it did open.
    links_.set(cs.hooks.ShowBuyMoreGemsDialog, [this](bool fromMap) { buyMoreGems->ShowBuyMoreGemsDialog(fromMap || (gs.cs && gs.cs->isShown())); });
    links_.set(cs.hooks.shouldShowDailyRewardIfTimeHasPassed, [this](bool) { dailyRewardDialog->shouldShowDailyRewardIfTimeHasPassed(); });
    links_.set(cs.hooks.closeDailyCrownReminder, [this] { dailyRewardDialog->hideDailyCrownScreen(); });
    links_.set(cs.hooks.ShowPrizeWheel, [this] { prizeWheel->ShowPrizeWheel(); });
}

void Economy::attachRemoteSettings() {
    // Without remote settings there is nothing to connect, and the rest of the economy still works
    // from its own values.
    if (!gs.remoteSettings) return;
    links_.set(gs.remoteSettings->hooks.updateDefaults, [this] { hintsUndos->UpdateDefaults(); });
    links_.set(gs.remoteSettings->hooks.updateTextForHintUndoButton, [this] { updateTextForHintUndoButton(); });
    links_.set(gs.remoteSettings->hooks.updateRefillTimer, [this] { lives->UpdateRefillTimer(); });
    links_.set(gs.remoteSettings->hooks.shouldShowDailyRewardIfTimeHasPassed, [this] { dailyRewardDialog->shouldShowDailyRewardIfTimeHasPassed(); });
}

void Economy::Start() {
    placeCounters();
    // The lives may have been loaded before Start, and they are not initialised a second time.
    if (!lives->hasBeenLoaded) lives->Init();
    inventory->RefreshPrices();
    inventory->UpdateGemsTitle();
    updateTextForHintUndoButton();
    // This call can only hide the hint badge. The next one settles the undo badge and the pill,
    // and may show the hint badge again.
    ShowHideHintContainer();
    ShowHideUndoContainer();
}

void Economy::buildCounters() {
    econ::Ui ui{gs.engine};
    plat::SceneObject* canvas = gs.engine.scene.find("Canvas");
    // Badges are made at the origin; placeCounters, called further down, moves them to their
    // buttons.
    auto badge = [&](const std::string& name) {
        auto* c = ui.box(canvas, name, {0, 0, 0}, {64, 64}, {0.85f, 0.2f, 0.25f, 1});
        c->sortOrder = 5;
        return c;
    };
    auto& k = counters;
    k.hintCounterContainer = badge("HintCounter");
    k.hintsButtonCountText = ui.label(k.hintCounterContainer, "Count", {0, 0, 0}, 32, "");
    k.hintsButtonPlusText = ui.label(k.hintCounterContainer, "Plus", {0, 0, 0}, 44, "+");
    k.undoCounterContainer = badge("UndoCounter");
    k.undoButtonCountText = ui.label(k.undoCounterContainer, "Count", {0, 0, 0}, 32, "");
    k.undoButtonPlusText = ui.label(k.undoCounterContainer, "Plus", {0, 0, 0}, 44, "+");
    k.timePill = ui.box(canvas, "TimePill", {0, 0, 0}, {300, 64}, {0.55f, 0.3f, 0.7f, 1});
    k.timePill->sortOrder = 5;
    k.unlimitedHintUndoTimeRemaining = ui.label(k.timePill, "Remaining", {0, 0, 0}, 32, "");
    // The pill stays hidden until ShowHideUndoContainer finds an unlimited period running.
    econ::show(k.timePill, false);
    placeCounters();

    // The top counters are built only if no gem label is registered yet. The label made below is
    // registered in the same field, so building again would not add a second set. If this block is
    // skipped no lives label is made here, which is why frame() tests for one.
    if (!gs.leftBy.economy.gemTitleLabel && canvas) {
        // The box has no size and no colour; it only carries the two counters, so that frame() can
        // place them together.
        k.hud = ui.box(canvas, "EconomyHud", {0, kHudY, 0}, {0, 0}, {0, 0, 0, 0});
        // Above the map's screen, under its prompts and every dialog.
        k.hud->sortOrder = 8;
        auto* gemsBox = ui.button(k.hud, "GemCounter", "", {-330, 0, 0}, {260, 80}, [this] {
            // The map's way in also logs an event and opens over an overlaid state; the table's
            // way in does neither.
            if (gs.cs && gs.cs->isShown()) buyMoreGems->ShowBuyMoreGemsDialogFromCalendar();
            else buyMoreGems->ShowBuyMoreGemsDialog(false);
        }, {0.05f, 0.2f, 0.35f, 0.9f});
        ui.label(gemsBox, "Glyph", {-70, 0, 0}, 44, "\u25c6", {0.5f, 0.9f, 1, 1});
        k.gemsLabel = ui.label(gemsBox, "Gems", {20, 0, 0}, 40, "", {0.5f, 0.9f, 1, 1});
        gs.leftBy.economy.gemTitleLabel = k.gemsLabel;
        auto* livesBox = ui.button(k.hud, "LivesCounter", "", {330, 0, 0}, {260, 80}, [this] {
            // Over the map only, and not while lives are unlimited.
            if (inventory->HasUnlimitedLives() || !gs.cs || !gs.cs->isShown()) return;
            livesFlowDialogs->ShowOutOfLivesMenu(true);
            livesFlowDialogs->DontContinueAfterRefill();
        }, {0.35f, 0.05f, 0.1f, 0.9f});
        k.livesLabel = ui.label(livesBox, "Lives", {0, 0, 0}, 36, "", {1, 0.8f, 0.85f, 1});
    }
}

// The badges ride on the table's hint and undo buttons, which the shell
// may build after us: placed again at start, they follow the buttons
// through every layout.
void Economy::placeCounters() {
    auto& sc = gs.engine.scene;
    plat::SceneObject* canvas = sc.find("Canvas");
    auto* hintButton = canvas ? canvas->findDeep("HintButton") : nullptr;
    auto* undoButton = canvas ? canvas->findDeep("UndoButton") : nullptr;
    auto& k = counters;
    // An object is given a new parent only if it has another one, so calling this repeatedly costs
    // little. A missing object or parent is skipped.
    auto put = [&](plat::SceneObject* obj, plat::SceneObject* parent, plat::Vec3 pos) {
        if (!obj || !parent) return;
        if (obj->parent() != parent) sc.setParent(obj, parent);
        obj->position = pos;
    };
    // With a button, the badge becomes its child and the position is an offset from it. Without
    // one, the badge hangs on the canvas at a fixed place until a later call finds the button.
    put(k.hintCounterContainer, hintButton ? hintButton : canvas, hintButton ? plat::Vec3{52, 46, 0} : plat::Vec3{120, -820, 0});
    put(k.undoCounterContainer, undoButton ? undoButton : canvas, undoButton ? plat::Vec3{52, 46, 0} : plat::Vec3{-30, -820, 0});
    // The pill is a sibling of the undo button, not a child, so the button's own position is added
    // in. A button at (-30, -820) puts the pill at (45, -720).
    put(k.timePill, undoButton ? undoButton->parent() : canvas,
        undoButton ? undoButton->position + plat::Vec3{75, 100, 0} : plat::Vec3{50, -740, 0});
}

void Economy::updateTextForHintUndoButton() {
    auto& k = counters;
    int hints = hintsUndos->GetNumHintsLeft(), undos = hintsUndos->GetNumUndosLeft();
    econ::setText(k.hintsButtonCountText, std::to_string(hints));
    econ::setText(k.undoButtonCountText, std::to_string(undos));
    // Number and plus share one spot, so exactly one of them shows: 3 left shows "3", while 0 or
    // less shows the plus.
    econ::show(k.hintsButtonCountText, hints > 0);
    econ::show(k.hintsButtonPlusText, hints <= 0);
    econ::show(k.undoButtonCountText, undos > 0);
    econ::show(k.undoButtonPlusText, undos <= 0);
}

void Economy::ShowHideHintContainer() {
    // There is no branch that shows the badge again; ShowHideUndoContainer does that, since an
    // unlimited period covers hints and undos alike.
    if (dailyRewards->HasUnlockedHints()) econ::show(counters.hintCounterContainer, false);
}

void Economy::ShowHideUndoContainer() {
    auto& k = counters;
    econ::show(k.timePill, false);
    // A permanent undo unlock needs neither badge nor pill. The return leaves the hint badge as it
    // was, even while an unlimited period runs.
    if (dailyRewards->HasUnlockedUndos()) {
        econ::show(k.undoCounterContainer, false);
        return;
    }
    bool running = inventory->HasUnlimitedHintsUndos();
    econ::show(k.timePill, running);
    // During an unlimited period the pill takes the place of the badges, and afterwards they come
    // back. The hint badge joins in only while hints are not permanently unlocked, or this would
    // undo ShowHideHintContainer.
    econ::show(k.undoCounterContainer, !running);
    if (!dailyRewards->HasUnlockedHints()) econ::show(k.hintCounterContainer, !running);
}

void Economy::frame() {
    // The lives are advanced first, so the count and the countdown below belong to this update.
    lives->Update();
    auto& k = counters;
    gs.placeOverTable(k.hud, {0, kHudY, 0});
    // The lives box stays at the top right over the map as over the table,
    // across from the gems.
    if (k.livesLabel) {
        std::string unlimited = inventory->TimeRemainingForInfiniteLives();
        std::string& t = k.livesText;
        // The text is built in a string kept between updates, so its storage can be reused instead
        // of allocated each time.
        t.assign("\u2665 ");
        // The default text means that no unlimited period is running; any other text is the time
        // left.
        if (unlimited != inventory->defaultTimeReturn) {
            t.append("\u221e ").append(unlimited);
        } else {
            char digits[16];
            auto end = std::to_chars(digits, digits + sizeof digits, lives->numberOfLivesLeft).ptr;
            // to_chars writes no terminating null, so the end pointer marks where the digits stop.
            t.append(digits, end);
            // The countdown appears only below the full number: 3 of 5 gives the heart, 3 and the
            // time, while 5 of 5 gives the heart and 5 alone.
            if (lives->numberOfLivesLeft < lives->NumberOfLivesToShow()) t.append("  ").append(lives->getTimeRemainingAsString());
        }
        // The label is written only when the text differs, so an unchanged count does not touch it
        // on every update.
        if (k.livesLabel->text && k.livesLabel->text->text != t) k.livesLabel->text->text = t;
    }
    std::string left = inventory->TimeRemainingForInfiniteHintsUndos();
    if (left != inventory->defaultHintsUndosReturn) {
        // This remembers that a period was seen running, so that its end is noticed once. The
        // badges are swapped at the start by the inventory's onHintsUndosPeriodStarted hook, not
        // here.
        k.wasJustUnlimtedUndosHints = true;
        econ::setText(k.unlimitedHintUndoTimeRemaining, "\u221e " + left);
    } else if (k.wasJustUnlimtedUndosHints) {
        // The first update after the period ends clears the flag and restores the badges; later
        // updates skip this branch until another period has run.
        k.wasJustUnlimtedUndosHints = false;
        ShowHideHintContainer();
        ShowHideUndoContainer();
    }
}
