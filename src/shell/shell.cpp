#include "shell/shell.h"

#include "platform/auth.h"
#include "platform/canvas.h"
#include "platform/log.h"
#include "platform/time_picker.h"
#include "table/drag_card.h"
#include "table/undo_move.h"

using plat::Vec2;
using plat::Vec3;

namespace {
// The defaults that panel(), button() and label() apply. A view that needs another look overwrites
// its image or colour after the helper has returned.
const plat::Color kPanel{0.1f, 0.12f, 0.18f, 1};
const plat::Color kButton{0.2f, 0.45f, 0.8f, 1};
const plat::Color kText{1, 1, 1, 1};
} // namespace

Shell::Shell(GameScript& g) : gs(g), engine(g.engine) {
    mainLane = engine.mainQueue.addLane();
    buildScene();
    // Creation: the trophy pictures are named, the reminder toggle follows
    // the store.
    createAchievmentImages();
    gs.retina = GameScript::retinaFor(engine.screenWidth(), engine.screenHeight());
    SetNotificationToggleToCorrectSetting();

    links_.set(gs.hooks.onShowGameResetMenu, [this] { showGameResetMenu(); });
    links_.set(gs.hooks.onShowTutorialFirstRun, [this] { showTutorialFirstRun(); });

    callbackIds_.push_back(engine.addUpdate([this] { Update(); }));
    callbackIds_.push_back(engine.addGui([this] { OnGUI(); }));
    callbackIds_.push_back(engine.addPause([this](bool p) { OnApplicationPause(p); }));
}

Shell::~Shell() {
    engine.mainQueue.closeLane(mainLane);
    for (int id : callbackIds_) engine.removeCallback(id);
    // Only a push service still given is reset: the program lets go of it first.
    if (auto* push = engine.services.push) {
        push->tokenReceived = nullptr;
        push->messageReceived = nullptr;
    }
}

// Scene.

plat::SceneObject* Shell::panel(const std::string& name, Vec2 size) {
    auto& sc = engine.scene;
    // An object of this name already under the canvas is taken over, so its size and image are
    // overwritten below. Either way the panel starts hidden, and the caller gets a plain pointer
    // that does not keep the object alive.
    plat::SceneObject* p = engine.scene.find("Canvas/" + name);
    if (!p) p = sc.create(name, sc.find("Canvas"), plat::Layer::UI).get();
    p->active = false;
    p->size = size;
    p->image = plat::Image{"", kPanel};
    return p;
}

// The caption is a child named "Text". Update and buildScene look it up by that name to change or
// keep it, so renaming it breaks them.
plat::SceneObject* Shell::button(plat::SceneObject* parent, const std::string& name, const std::string& text, Vec3 pos, Vec2 size,
                                 std::function<void()> fn) {
    auto b = engine.scene.create(name, parent, plat::Layer::UI);
    b->position = pos;
    b->size = size;
    b->image = plat::Image{"", kButton};
    b->button = plat::Button{true, std::move(fn)};
    auto t = engine.scene.create("Text", b.get(), plat::Layer::UI);
    t->text = plat::Text{text, 40, kText};
    return b.get();
}

// The size argument is the font size. The object's own box is left as created, so callers with
// longer texts set it themselves.
plat::SceneObject* Shell::label(plat::SceneObject* parent, const std::string& name, const std::string& text, Vec3 pos, float size) {
    auto o = engine.scene.create(name, parent, plat::Layer::UI);
    o->position = pos;
    o->text = plat::Text{text, size, kText};
    return o.get();
}

// A toggle with its caption to the right of the box.
plat::SceneObject* Shell::toggleRow(plat::SceneObject* parent, plat::SceneObject* existing, const std::string& name, const std::string& text,
                                    Vec3 pos, std::function<void(bool)> fn) {
    // A toggle that the table already has is moved into the dialog's layout instead of being
    // duplicated; nullptr asks for a new one. An existing object must already carry a toggle,
    // since the handler is assigned through it, and that assignment replaces any earlier handler.
    plat::SceneObject* t = existing;
    if (!t) {
        t = engine.scene.create(name, parent, plat::Layer::UI).get();
        t->toggle = plat::Toggle{};
    }
    t->layer = plat::Layer::UI;
    t->position = pos;
    t->size = {640, 80};
    t->toggle->onValueChanged = std::move(fn);
    auto caption = engine.scene.create("Label", t, plat::Layer::UI);
    caption->position = {60, 0, 0};
    caption->size = {520, 80};
    caption->text = plat::Text{text, 40, kText, -1};
    return t;
}

void Shell::buildScene() {
    buildOptionsDialog();
    buildRetryMenu();
    buildLeaveGameDialog();
    buildMoreGamesMenu();
    buildInfoView();
    buildRulesTutorial();
    buildPrivacyPolicyView();
    buildIntroTutorial();
    buildReturnToGameView();
    buildTrophyScreen();
    buildPickerBackground();
    raiseDialogsAboveTheMap();
    buildMenuBar();
}

// Options: the draw, hand and sound toggles, the reminder, the pages, sign
// out and the solver's options.
void Shell::buildOptionsDialog() {
    optionsDialog = panel("OptionsDialog", {900, 1500});
    label(optionsDialog, "Title", "Options", {0, 680, 0}, 56);
    toggleRow(optionsDialog, gs.draw1Toggle, "Draw1Toggle", "Draw one", {-60, 560, 0}, [this](bool on) {
        if (!gs.shouldUpdateSetCardsToDraw) return;
        if (gs.draw3Toggle) gs.draw3Toggle->toggle->set(!on);
        gs.setCardsToDrawOptionsScreen();
    });
    toggleRow(optionsDialog, gs.draw3Toggle, "Draw3Toggle", "Draw three", {-60, 460, 0}, [this](bool on) {
        if (!gs.shouldUpdateSetCardsToDraw) return;
        if (gs.draw1Toggle) gs.draw1Toggle->toggle->set(!on);
        gs.setCardsToDrawOptionsScreen();
    });
    toggleRow(optionsDialog, gs.leftHandedToggle, "LeftHandedToggle", "Left-handed", {-60, 360, 0}, [this](bool) { gs.updateForLeftRightHand(); });
    muteSoundsToggle = toggleRow(optionsDialog, nullptr, "MuteSoundsToggle", "Mute sounds", {-60, 260, 0}, [this](bool) { updateForMuteSounds(); });
    notificationOnOffToggle =
        toggleRow(optionsDialog, nullptr, "NotificationToggle", "Daily reminder", {-60, 160, 0}, [this](bool) { updateShowNotifications(); });
    timeToRemindTextField = button(optionsDialog, "ReminderTimeButton", "N/A", {0, 60, 0}, {640, 90}, [this] { showTimePicker(); });
    // The pages open once the options have given back the state they saved.
    button(optionsDialog, "StatsButton", "Statistics", {-170, -70, 0}, {320, 100}, [this] { closeOptions([this] { gs.showStats(); }); });
    button(optionsDialog, "RulesButton", "Rules", {170, -70, 0}, {320, 100}, [this] { closeOptions([this] { gs.showRules(); }); });
    button(optionsDialog, "HowToPlayButton", "How to play", {-170, -190, 0}, {320, 100},
           [this] { closeOptions([this] { showTutorialView(); }); });
    moreGamesButton = button(optionsDialog, "MoreGamesButton", "More games", {170, -190, 0}, {320, 100}, [this] { showMoreGamesMenu(); });
    signOutButton = button(optionsDialog, "SignOutButton", "Sign out", {0, -310, 0}, {660, 100}, [this] {
        if (hooks.onSignOut) hooks.onSignOut();
        else if (engine.services.auth) engine.services.auth->signOut();
    });
    // The solver's options: kept in the settings, read by the table when used.
    smartHintsToggle = toggleRow(optionsDialog, nullptr, "SmartHintsToggle", "Smart hints", {-60, -415, 0},
                                 [this](bool on) { keepOption(GameScript::smartHintsKey, on); });
    winnableDealsToggle = toggleRow(optionsDialog, nullptr, "WinnableDealsToggle", "Winnable deals only", {-60, -505, 0},
                                    [this](bool on) { keepOption(GameScript::winnableDealsKey, on); });
    optionsDialog->dialogKeys = plat::buttonKeys(
        button(optionsDialog, "CloseButton", "Close", {0, -650, 0}, {400, 110}, [this] { closeOptions(); }));
}

// The retry menu of the table.
void Shell::buildRetryMenu() {
    retryGameMenu = panel("RetryMenu", {800, 860});
    label(retryGameMenu, "Title", "Game", {0, 340, 0}, 56);
    resetMenu_dailyChallengeReplayButton = button(retryGameMenu, "ReplayButton", "Replay", {0, 200, 0}, {560, 110}, [this] {
        hideRetryMenu();
        gs.restartGame();
    });
    mainSkipButton = button(retryGameMenu, "SkipButton", "Skip level", {0, 60, 0}, {560, 110}, [this] {
        hideRetryMenu();
        if (hooks.onSkipLevel) hooks.onSkipLevel();
    });
    challengeSkipButton = button(retryGameMenu, "ChallengeSkipButton", "Skip challenge", {0, 60, 0}, {560, 110}, [this] {
        hideRetryMenu();
        if (hooks.onSkipLevel) hooks.onSkipLevel();
    });
    button(retryGameMenu, "ExitButton", "Exit to map", {0, -80, 0}, {560, 110}, [this] { exitGameFromRetryMenuButtonSelected(); });
    winnableButton = button(retryGameMenu, "WinnableButton", "Is this deal still winnable?", {0, -195, 0}, {700, 90}, [this] { askWinnable(); });
    retryGameMenu->dialogKeys = plat::buttonKeys(
        button(retryGameMenu, "CloseButton", "Close", {0, -310, 0}, {400, 100}, [this] { hideRetryMenu(); }));
}

// Leaving a level with moves made costs a life.
void Shell::buildLeaveGameDialog() {
    leaveGameDialog = panel("LeaveGameDialog", {860, 620});
    label(leaveGameDialog, "Prompt", "Leave this level?", {0, 200, 0}, 52);
    auto* d = label(leaveGameDialog, "Description", "Leaving a level after a move costs a life.", {0, 70, 0}, 36);
    d->size = {760, 120};
    leaveGameDialog->dialogKeys = plat::buttonKeys(
        button(leaveGameDialog, "StayButton", "Stay", {-190, -170, 0}, {320, 110}, [this] { leaveGameCancelled(); }),
        button(leaveGameDialog, "LeaveButton", "Leave", {190, -170, 0}, {320, 110}, [this] { leaveGameConfirmed(); }));
}

// The more-games menu, opened over the options.
void Shell::buildMoreGamesMenu() {
    moreGamesMenu = panel("MoreGamesMenu", {800, 860});
    // Lighter than the options it opens over, so it reads as its own panel.
    moreGamesMenu->image->color = {0.2f, 0.25f, 0.38f, 1};
    label(moreGamesMenu, "Title", "More games", {0, 340, 0}, 52);
    // The sibling games' entries come from the layer that knows their store
    // pages (attached by the program).
    label(moreGamesMenu, "Description", "More games are on their way.", {0, 240, 0}, 36)->size = {700, 60};
    moreGamesMenu->dialogKeys = plat::buttonKeys(
        button(moreGamesMenu, "CloseButton", "Close", {0, -300, 0}, {400, 110}, [this] { hideMoreGamesMenu(); }));
}

// A message with its OK button.
void Shell::buildInfoView() {
    infoView = panel("InfoView", {860, 700});
    label(infoView, "Prompt", "", {0, 230, 0}, 52);
    auto* desc = label(infoView, "Description", "", {0, 40, 0}, 38);
    desc->size = {760, 260};
    auto* ok = button(infoView, "OKButton", "OK", {0, -230, 0}, {400, 110}, [this] { hideInfoView(); });
    infoView->dialogKeys = plat::buttonKeys(ok, ok);
}

// The rules tutorial.
void Shell::buildRulesTutorial() {
    tutorialView.view = panel("TutorialView", {900, 820});
    label(tutorialView.view, "Title", "How to play", {0, 330, 0}, 52);
    tutorialView.mainText = label(tutorialView.view, "MainText", "", {0, 90, 0}, 38);
    tutorialView.mainText->size = {800, 360};
    tutorialView.left = button(tutorialView.view, "Left", "<", {-300, -240, 0}, {160, 110}, [this] { tutorialView.prevTutorial(); });
    tutorialView.right = button(tutorialView.view, "Right", ">", {300, -240, 0}, {160, 110}, [this] { tutorialView.nextTutorial(); });
    auto* done = button(tutorialView.view, "DoneButton", "SKIP", {0, -240, 0}, {300, 110}, [this] { tutorialView.closeDialog(); });
    tutorialView.doneButtonText = done->find("Text");
    // Return turns the page, and on the last one closes.
    tutorialView.view->dialogKeys = plat::buttonKeys(done);
    tutorialView.view->dialogKeys->main = [this, done] {
        bool more = tutorialView.right->activeInHierarchy() && tutorialView.right->button->interactable &&
                    tutorialView.currInstruction < static_cast<int>(tutorialView.instructions.size()) - 1;
        plat::pressButton(more ? tutorialView.right : done);
    };
}

// Start-up views: the privacy policy.
void Shell::buildPrivacyPolicyView() {
    auto& sc = engine.scene;
    auto& pp = privacyPolicyView;
    pp.view = panel("PrivacyPolicyView", {920, 1000});
    pp.view->sortOrder = 50;
    pp.view->modal = true;
    // It must be answered before anything else: it covers the whole window,
    // the intro tutorial waiting under it included, and its panel sits on that.
    pp.view->size = plat::kWholeWindow;
    pp.view->image = plat::Image{"", {0.04f, 0.06f, 0.09f, 1}};
    auto ppBody = sc.create("Body", pp.view, plat::Layer::UI);
    ppBody->size = {920, 1000};
    ppBody->image = plat::Image{"", kPanel};
    label(pp.view, "Title", "Privacy policy", {0, 400, 0}, 56);
    auto* ppText = label(pp.view, "Description", "Please read and accept our privacy policy to continue playing.", {0, 240, 0}, 38);
    ppText->size = {800, 160};
    button(pp.view, "LinkButton", "Read the privacy policy", {0, 80, 0}, {700, 100}, [this] { privacyPolicyView.linkToPrivacyPolicy(); });
    pp.acceptToggle = toggleRow(pp.view, nullptr, "AcceptToggle", "I accept the privacy policy", {-40, -80, 0},
                                [this](bool) { privacyPolicyView.ToggleAcceptToggle(); });
    pp.acceptButton = button(pp.view, "ContinueButton", "Continue", {0, -300, 0}, {460, 120}, [this] { privacyPolicyView.ContinueButton(); });
    pp.acceptButton->button->interactable = false;
}

// Start-up views: the intro tutorial.
void Shell::buildIntroTutorial() {
    auto& sc = engine.scene;
    auto& it = introTutorialView;
    it.view = panel("IntroTutorialView", {940, 1300});
    it.view->sortOrder = 40;
    it.view->modal = true;
    static const char* screens[3][2] = {
        {"Welcome!", "Travel across 50 velmarks. Each level is a game of solitaire that can be won."},
        {"Win crowns", "Win a level within its move target for a gold crown, or beyond it for a silver one."},
        {"Conquer velmarks", "Crown every level of a velmark to open the next one and earn its castle."},
    };
    plat::SceneObject** slots[3] = {&it.screen_1, &it.screen_2, &it.screen_3};
    for (int i = 0; i < 3; ++i) {
        auto s = sc.create("Screen" + std::to_string(i + 1), it.view, plat::Layer::UI);
        s->size = {860, 900};
        s->position = {0, 120, 0};
        s->image = plat::Image{"", {0.16f, 0.3f, 0.22f, 1}};
        auto* t = label(s.get(), "Title", screens[i][0], {0, 300, 0}, 60);
        t->size = {800, 100};
        auto* b = label(s.get(), "Body", screens[i][1], {0, 40, 0}, 42);
        b->size = {780, 300};
        auto* page = label(s.get(), "Page", std::to_string(i + 1) + " / 3", {0, -360, 0}, 34);
        (void)page;
        s->active = false;
        *slots[i] = s.get();
        if (i < 2) {
            int next = i + 2;
            button(s.get(), "NextButton", "Next", {200, -240, 0}, {320, 110}, [this, next] { introTutorialView.GotToScreen(next); });
        } else {
            button(s.get(), "DoneButton", "Let's play", {200, -240, 0}, {320, 110}, [this] { introTutorialView.DoneWithTutorial(); });
        }
    }
    it.backButton = button(it.view, "BackButton", "Back", {-200, -120, 0}, {320, 110}, [this] { introTutorialView.GoBack(); });
    it.backButton->active = false;
}

void Shell::buildReturnToGameView() {
    // The return-to-game prompt stops the table while it is shown.
    auto& rg = returnToGameView;
    rg.view = gs.blockingDialogs[GameScript::ReturnToGame];
    if (!rg.view) rg.view = panel("ReturnToGameView", {860, 700});
    rg.view->size = {860, 700};
    rg.view->image = plat::Image{"", kPanel};
    rg.view->sortOrder = 30;
    rg.view->modal = true;
    label(rg.view, "Title", "Welcome back!", {0, 230, 0}, 56);
    rg.levelInfoText = label(rg.view, "LevelInfo", "", {0, 100, 0}, 44);
    auto* carryOn = button(rg.view, "ReturnButton", "Continue game", {0, -60, 0}, {560, 110}, [this] { returnToGameView.ReturnToGame(); });
    rg.view->dialogKeys = plat::buttonKeys(carryOn, carryOn);
    button(rg.view, "ExitButton", "Back to map", {0, -200, 0}, {560, 110}, [this] { returnToGameView.ExitGame(); });
}

void Shell::buildTrophyScreen() {
    auto& sc = engine.scene;
    // The trophy screen: a header and a play button bound the castle list,
    // which the GUI pass draws between them.
    trophyView = panel("TrophyView", {1080, 1920});
    trophyView->image.reset();
    trophyHeader = sc.create("HeaderBar", trophyView, plat::Layer::UI).get();
    trophyHeader->position = {0, 850, 0};
    trophyHeader->size = {1080, 220};
    trophyHeader->image = plat::Image{"", {0.45f, 0.26f, 0.18f, 1}};
    label(trophyHeader, "Title", "Trophies", {0, 0, 0}, 72);
    auto bottom = sc.create("BottomBar", trophyView, plat::Layer::UI);
    bottom->position = {0, -850, 0};
    bottom->size = {1080, 220};
    bottom->image = plat::Image{"", {0.45f, 0.26f, 0.18f, 1}};
    trophyPlay = button(bottom.get(), "PlayButton", "Back", {0, 0, 0}, {480, 130}, [this] { hideTrophyScreen(); });
    // Between the bars the castle list: a drag there scrolls it (the table's
    // drag scrolling), though the screen is a dialog.
    auto list = sc.create("ListArea", trophyView, plat::Layer::UI);
    list->size = {1080, 1480};
    list->passThrough = true;
}

void Shell::buildPickerBackground() {
    // The reminder time picker's dimming background.
    pickerBackground = panel("PickerBackground", {1080, 1920});
    pickerBackground->image = plat::Image{"", {0, 0, 0, 0.5f}};
    pickerBackground->sortOrder = 900;
    pickerBackground->modal = true;
    pickerBackground->button = plat::Button{true, [this] { closePickerBackground(); }};
}

void Shell::raiseDialogsAboveTheMap() {
    // Above the map screen, which covers the table.
    for (plat::SceneObject* d : {optionsDialog, retryGameMenu, leaveGameDialog, moreGamesMenu, infoView, tutorialView.view, trophyView}) {
        d->sortOrder = kDialogSortOrder;
        d->modal = true;
    }
}

// The table's own menu bar under the cards.
void Shell::buildMenuBar() {
    menuBar_ = gs.portraitMenu;
    if (!menuBar_) return;
    struct Item { const char* name; const char* text; std::function<void()> fn; };
    std::vector<Item> items{
        {"OptionsButton", "Options", [this] { showOptions(); }},
        {"MenuButton", "Menu", [this] { showGameResetMenu(); }},
        {"HintButton", "Hint", [this] { if (gs.gameState == GS::playing && gs.hooks.onShowHint) gs.hooks.onShowHint(); }},
        {"UndoButton", "Undo", [this] { if (gs.gameState == GS::playing) gs.undo(); }},
    };
    float step = 250, x = -1.5f * step;
    for (auto& i : items) {
        button(menuBar_, i.name, i.text, {x, 0, 0}, {230, 110}, i.fn);
        x += step;
    }
    if (gs.levelHeader && gs.levelHeader->text) gs.levelHeader->text->color = kText;
    // Light captions over the HUD values on the dark table.
    for (plat::SceneObject* t : {gs.hud.scoreText, gs.hud.timeText, gs.hud.movesText}) {
        if (!t || !t->text || !t->parent()) continue;
        t->text->color = kText;
        auto caption = engine.scene.create(t->name + "Caption", t->parent(), plat::Layer::UI);
        // Close enough over its value to stay inside the window's top edge.
        caption->position = t->position + Vec3{0, 42, 0};
        caption->text = plat::Text{t == gs.hud.scoreText ? "Score" : t == gs.hud.timeText ? "Time" : "Moves", 24, {0.85f, 0.95f, 0.85f, 1}};
    }
}

// Any dialog of any layer over the table: the interface's dialogs hang from
// the canvas above the table's own interface (draw order 20 and up).
bool Shell::dialogOverTable() const {
    // Alive while the weak reference is (no count taken each frame).
    const plat::SceneObject* canvas = canvasObject_;
    if (canvas_.expired() || !canvas || canvas->destroyed()) {
        plat::SceneObject* found = engine.scene.find("Canvas");
        if (!found) return false;
        canvas_ = engine.scene.refOf(found);
        canvasObject_ = canvas = found;
    }
    for (const auto& c : canvas->children())
        if (c->active && c->sortOrder >= kDialogSortOrder) return true;
    return gs.isBlocked();
}

void Shell::refreshMenuBar(bool dialogShown) {
    if (!menuBar_) return;
    // A dialog takes the presses over the bar, also where the bar shows
    // beside it.
    bool playing = gs.gameState == GS::playing && !isMapShown() && !dialogShown;
    bool free = gs.gameState != GS::overlaid && gs.gameState != GS::stats && gs.gameState != GS::rules && gs.gameState != GS::pausing &&
                !dialogShown;
    MenuButtons& m = menuButtons_;
    if (!m.found) {
        // The bar's buttons sit in the portrait bar or in a side bar.
        auto find = [this](const char* n) {
            for (plat::SceneObject* bar : {menuBar_, gs.landscapeMenu, gs.landscapeMenuRight})
                if (auto* b = bar ? bar->find(n) : nullptr) return engine.scene.refOf(b);
            return plat::ObjectRef();
        };
        const char* names[] = {"HintButton", "UndoButton", "OptionsButton", "MenuButton"};
        for (size_t i = 0; i < m.buttons.size(); ++i) m.buttons[i] = find(names[i]);
        m.found = true;
        m.set = false;
    }
    if (m.set && m.playing == playing && m.free == free) return;
    for (size_t i = 0; i < m.buttons.size(); ++i) {
        auto b = m.buttons[i].lock();
        if (!b || b->destroyed() || !b->button) {
            m.found = false; // looked for again next frame
            continue;
        }
        b->button->interactable = i < 2 ? playing : free;
    }
    m.set = m.found;
    m.playing = playing;
    m.free = free;
}

// Popups.

void Shell::showPopup(plat::SceneObject* view, std::function<void()> action) {
    // With a null view the action is not called either. Running tweens are removed before the new
    // one starts, or an unfinished hide would go on shrinking the view. Unscaled time lets the
    // popup move while the game's time scale is changed.
    if (!view) return;
    view->active = true;
    view->scale = {0.55f, 0.55f, 1};
    engine.tweens.killAll(view, false);
    engine.tweens.scaleTo(engine.scene.refOf(view), {1, 1, 1}, 0.26f)->ease(plat::Ease::OutBack)->unscaled()->onComplete([action] {
        if (action) action();
    });
}

// The action runs while the view is still active, and the view is switched off right after it, so
// the action must not show the same view again. The weak reference covers an action that destroys
// the view. The scale stays at 0 afterwards; a view hidden this way must be reopened by a method
// that resets the scale, not by slideInPopup.
void Shell::hidePopup(plat::SceneObject* view, std::function<void()> action) {
    if (!view) return;
    engine.tweens.killAll(view, false);
    auto ref = engine.scene.refOf(view);
    std::weak_ptr<plat::SceneObject> weak = ref;
    engine.tweens.scaleTo(ref, {0, 0, 1}, 0.25f)->ease(plat::Ease::OutCubic)->unscaled()->onComplete([action, weak] {
        if (action) action();
        if (auto v = weak.lock()) v->active = false;
    });
}

void Shell::showPopupLessMotion(plat::SceneObject* view, std::function<void()> action) {
    if (!view) return;
    view->active = true;
    // Starts at 95 percent of full size, where showPopup starts at 55, so the growth is barely
    // visible.
    view->scale = {0.95f, 0.95f, 1};
    engine.tweens.killAll(view, false);
    engine.tweens.scaleTo(engine.scene.refOf(view), {1, 1, 1}, 0.3f)->ease(plat::Ease::OutBack)->unscaled()->onComplete([action] {
        if (action) action();
    });
}

void Shell::slideInPopup(plat::SceneObject* view) {
    if (!view) return;
    view->active = true;
    // Each opening starts from -1000, wherever the last hide left the view; y and z are kept.
    view->position.x = -1000;
    engine.tweens.killAll(view, false);
    engine.tweens.localMove(engine.scene.refOf(view), {rewardsProgressRestingXPosition, view->position.y, view->position.z}, 0.7f)
        ->ease(plat::Ease::InOutQuint)
        ->unscaled();
}

void Shell::hideSlideInPopup(plat::SceneObject* view) {
    if (!view) return;
    engine.tweens.killAll(view, false);
    auto ref = engine.scene.refOf(view);
    std::weak_ptr<plat::SceneObject> weak = ref;
    engine.tweens.localMove(ref, {-1500, view->position.y, view->position.z}, 0.75f)->ease(plat::Ease::OutCubic)->unscaled()->onComplete([weak] {
        if (auto v = weak.lock()) v->active = false;
    });
}

void Shell::fadeCalendar(float to, float seconds) {
    gs.fadeCalendarAlpha(to, seconds);
}

// Once a frame.

void Shell::Update() {
    engine.mainQueue.drain(mainLane);
    tellAboutSaves();
    bool dialog = dialogOverTable();
    handleKeys(gs.gameState == GS::playing && !isMapShown() && dialog);
    // Again: a key may have opened or closed a dialog (without one down
    // nothing changed).
    if (engine.input().anyKeyDown()) dialog = dialogOverTable();
    tableKeys.update(gs.gameState == GS::playing && !isMapShown() && !dialog);
    refreshMenuBar(dialog);
    if (timeToRemindTextField) refreshReminderText();
    if (signOutButton) {
        bool signedIn = engine.services.auth && engine.services.auth->currentUser().has_value();
        signOutButton->button->interactable = signedIn;
    }
    refreshTitle();
}

void Shell::refreshReminderText() {
    ReminderText& r = reminderText_;
    if (!r.made || r.time != selectedTimeString1) {
        r.made = true;
        r.time = selectedTimeString1;
        r.shown = "Reminder time: " + (r.time.empty() ? std::string("N/A") : r.time);
    }
    auto label = r.label.lock();
    if (!label || label->destroyed() || label->parent() != timeToRemindTextField) {
        label = engine.scene.refOf(timeToRemindTextField->find("Text"));
        r.label = label;
        if (!label) return;
    }
    // Other code writes the label too: it shows this again on the next frame.
    if (label->text->text != r.shown) label->text->text = r.shown;
}

void Shell::refreshTitle() {
    const plat::SceneObject* h = gs.levelHeader;
    bool header = h && h->active && h->text;
    bool map = isMapShown();
    const std::string& headerText = h && h->text ? h->text->text : titleParts_.headerText;
    TitleParts& t = titleParts_;
    if (t.made && t.map == map && t.weekly == gs.isWeeklyChallenge && t.header == header && t.headerText == headerText) return;
    t = {true, map, gs.isWeeklyChallenge, header, headerText};
    engine.setTitle(windowTitle());
}

std::string Shell::windowTitle() const {
    std::string t = "Solitaire";
    if (isMapShown() || !gs.levelHeader || !gs.levelHeader->text) return t;
    // A challenge is named whether its header shows or not.
    const std::string& name = gs.levelHeader->text->text;
    if ((gs.isWeeklyChallenge || gs.levelHeader->active) && !name.empty()) t += " - " + name;
    return t;
}

bool Shell::closeTopmost() {
    if (engine.services.timePicker && engine.services.timePicker->isShown()) {
        closePickerBackground();
        return true;
    }
    if (privacyPolicyView.view->active || introTutorialView.view->active) return false; // these must be answered
    // The pages drawn over the whole interface first, then the dialog in
    // front: each layer's dialogs say what their close is.
    if (trophyShown()) { hideTrophyScreen(); return true; }
    if (gs.gameState == GS::stats) { gs.gameState = gs.statsSavedGameState; return true; }
    if (gs.gameState == GS::rules) { gs.closeRules(); return true; }
    if (plat::SceneObject* d = engine.scene.frontDialog(); d && d->dialogKeys->close) {
        d->dialogKeys->close();
        return true;
    }
    if (gs.gameState == GS::pausing) {
        engine.clock().timeScale = 1;
        gs.gameState = GS::playing;
        return true;
    }
    return false;
}

void Shell::handleKeys(bool dialogShown) {
    auto& in = engine.input();
    // The table's commands work only while a game is played on it.
    bool onTable = gs.gameState == GS::playing && !isMapShown() && !dialogShown && !(gs.saveRestore && gs.saveRestore->inPlayback);
    if (!in.anyKeyDown()) {
        if (onTable) tableKeys.handle(in);
        return;
    }
    if (in.keyDown(plat::KeyF11)) engine.setFullscreen(!engine.fullscreen());
    // The completion question answers to keys, so that a game plays to its
    // end from the keyboard: Return completes, Esc goes on by hand.
    if (gs.autoCompleteDialog && gs.autoCompleteDialog->active && gs.gameState == GS::overlaid) {
        if (in.keyDown(plat::KeyReturn)) return gs.autoCompleteTapped();
        if (in.keyDown(plat::KeyEscape)) return gs.manualCompleteTapped();
    }
    if (in.keyDown(plat::KeyEscape)) {
        // A card picked from the keyboard goes back first.
        if (onTable && tableKeys.cancel()) return;
        if (!closeTopmost() && gs.gameState == GS::playing && !isMapShown()) showOptions();
        return;
    }
    // Return is the front dialog's main button; Tab (Shift+Tab back) moves
    // between its form's fields.
    if (in.keyDown(plat::KeyReturn) && !privacyPolicyView.view->active && !introTutorialView.view->active) {
        if (plat::SceneObject* d = engine.scene.frontDialog(); d && d->dialogKeys->main) {
            d->dialogKeys->main();
            return;
        }
    }
    if (in.keyDown(plat::KeyTab)) {
        if (plat::SceneObject* f = engine.scene.nextField(engine.focusedField(), !in.keyHeld(plat::KeyShift))) {
            engine.focusField(f);
            return;
        }
    }
    if (!onTable) return;
    bool ctrl = in.keyHeld(plat::KeyControl);
    if (in.keyDown('U') || (ctrl && in.keyDown('Z'))) gs.undo();
    else if (in.keyDown('H') && gs.hooks.onShowHint) gs.hooks.onShowHint();
    else if (in.keyDown('N')) newGameKey();
    else {
        // Keyboard play; Space draws unless the cursor stands on a card.
        TableKeys::Result r = tableKeys.handle(in);
        if (r == TableKeys::Result::Draw || (r == TableKeys::Result::None && in.keyDown('D'))) {
            // A draw from the stock, or the recycle when it is empty.
            drawFromStock();
        }
    }
}

// What a tap on the stock does: a draw, or the recycle of the waste.
void Shell::drawFromStock() {
    if (DragCard::dragPile && DragCard::dragPile->count() > 0) return; // cards are held
    // As a press on the stock's card does, the key starts the clock.
    if (gs.deckPile->count() > 0 && gs.actualTime < 0) gs.actualTime = 0;
    // The clock starts on a draw alone: a negative actualTime means it has not started, and an
    // empty stock leaves it as it is.
    if (gs.deckPile->count() > 0) {
        gs.drawCard(gs.cardsToDraw);
    } else if (gs.canRecycle()) {
        // Score and time are read after doMouseUp, so they hold the values after the recycle, and
        // add() follows once all three fields are set. If the stock is empty and no recycle is
        // allowed, the method returns without animating or asking for an update.
        SaveRestore::tappedNCardsTurned = -1;
        gs.deckPile->turnDeck->doMouseUp();
        SaveRestore::tappedScore = gs.score;
        SaveRestore::tappedTime = gs.actualTime;
        if (gs.saveRestore) gs.saveRestore->add();
    } else {
        return;
    }
    gs.animateWastePile(false, nullptr);
    gs.isUpdateNeccessary = true;
}
