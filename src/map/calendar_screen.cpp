// The map screen: the scene objects around the path, the path itself drawn
// through the immediate-mode interface, scrolling, velmark slides and the
// celebration.
#include <algorithm>
#include <cmath>

#include "map/calendar_script.h"
#include "map/map_artwork.h"
#include "platform/canvas.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "table/game_script.h"

using GS = GameScript::GameState;
using plat::Vec3;

namespace {
constexpr plat::Color kInk{0.16f, 0.12f, 0.08f, 1};
constexpr plat::Color kCream{0.98f, 0.95f, 0.86f, 1};
constexpr plat::Color kGoldText{0.97f, 0.81f, 0.27f, 1};
} // namespace

// Makes the screen's objects: nodes, texts, images, buttons and panels.
struct calendarScript::ScreenMaker {
    plat::Scene& sc;
    plat::SceneObject* canvas;
    // Returns a raw pointer that the map keeps in its fields, so an object made here must stay in
    // the scene for as long as the map uses it.
    plat::SceneObject* obj(plat::SceneObject* parent, const std::string& n, Vec3 pos, plat::Vec2 size) const {
        auto o = sc.create(n, parent, plat::Layer::UI);
        o->position = pos;
        o->size = size;
        return o.get();
    }
    plat::SceneObject* text(plat::SceneObject* parent, const std::string& n, Vec3 pos, plat::Vec2 size, float fontSize, plat::Color c) const {
        auto* o = obj(parent, n, pos, size);
        o->text = plat::Text{"", fontSize, c, 0};
        return o;
    }
    plat::SceneObject* image(plat::SceneObject* parent, const std::string& n, Vec3 pos, plat::Vec2 size, const std::string& tex,
                             plat::Color c = {}) const {
        auto* o = obj(parent, n, pos, size);
        o->image = plat::Image{tex, c};
        return o;
    }
    // A button is an untextured image with a child named "Text" for its label;
    // buildStatusAndButtons finds that child by name to move or resize it. The label's size is 42%
    // of the button's height, at most 40: a height of 80 gives 33.6, while 110 would give 46.2 and
    // is held at 40.
    plat::SceneObject* button(plat::SceneObject* parent, const std::string& n, const std::string& label, Vec3 pos, plat::Vec2 size,
                              std::function<void()> fn, plat::Color c = {0.2f, 0.45f, 0.8f, 1}) const {
        auto* b = image(parent, n, pos, size, "", c);
        b->button = plat::Button{true, std::move(fn)};
        auto* t = text(b, "Text", {0, 0, 0}, {size.x - 16, size.y}, std::min(40.0f, size.y * 0.42f), {1, 1, 1, 1});
        t->text->text = label;
        return b;
    }
    // Panels start hidden, at order 10 over the map's own 5. The message box and the sorry dialog
    // are raised to 20 and 15 after this call, so they lie above a prompt that is already open.
    plat::SceneObject* panel(const std::string& n, plat::Vec2 size) const {
        auto* p = image(canvas, n, {0, 0, 0}, size, "", {0.12f, 0.1f, 0.16f, 1});
        p->active = false;
        p->sortOrder = 10;
        p->modal = true;
        return p;
    }
};

// Runs once: a set calendarControl means the screen is there. The order matters, since
// buildMapFrame makes the calendarControl that the status row and the celebration hang on, and
// linkTable hands out labels that buildSkipLevelPrompt has just made. The frame callbacks and
// ReStart come last, when every part exists.
void calendarScript::buildScreen() {
    plat::Engine* e = engine();
    if (!e || calendarControl) return;
    registerMapTextures(e->resources);
    ScreenMaker make{e->scene, e->scene.find("Canvas")};
    buildMapFrame(make);
    buildStatusAndButtons(make);
    buildCelebration(make);
    buildConfirmPopupAndInfoView(make);
    buildStartGamePrompt(make);
    buildSkipLevelPrompt(make);
    buildSorryDialog(make);
    buildSkipChallengePrompt(make);
    linkTable();
    registerFrameAndGui(e);
    ReStart();
}

// The map itself: its margins, the parchment, the castle, the header and
// the footer with its month arrows.
void calendarScript::buildMapFrame(const ScreenMaker& make) {
    calendarControl = make.image(make.canvas, "CalendarControl", {0, 0, 0}, plat::kWholeWindow, "", {0.42f, 0.62f, 0.36f, 1});
    calendarControl->sortOrder = 5;
    calendarControl->active = false;
    auto* m = calendarControl;
    // The same margin of map on all four sides; the buttons keep inside it.
    // On a window wider than the parchment's shape, the land around it
    // fills the sides (placed every frame by layoutScenery).
    for (size_t k = 0; k < scenery_.size(); ++k) {
        // Made with no size and hidden; layoutScenery gives each side its width and decides
        // whether it shows.
        auto* side = make.image(m, k == 0 ? "SceneryLeft" : "SceneryRight", {0, 0, 0}, {0, 0}, "Textures/VelmarkGraphics/scenery");
        side->image->raycastTarget = false;
        side->active = false;
        scenery_[k] = side;
    }
    make.image(m, "Parchment", {0, 0, 0}, {1040, 1880}, "Textures/VelmarkGraphics/parchment");
    // Presses on the map itself reach the table, which hands drags to the
    // map's scrolling and swipes.
    for (plat::SceneObject* o : {calendarControl, m->find("Parchment")}) o->image->raycastTarget = false;
    monthHeader = make.text(m, "MonthHeader", {0, 860, 0}, {900, 90}, 64, kInk);
    // With its centre at 580 and a height of 320 the castle ends at 420. The footer, centred at
    // -420 and 180 high, begins at -330, which leaves 750 units for the path. calcVisibleMapArea
    // measures these two objects, so moving or resizing either one moves and rescales the path.
    mainCastleImage = make.image(m, "MainCastleImage", {0, 580, 0}, {420, 320}, "");
    movesText = make.text(m, "MovesText", {0, 790, 0}, {1000, 50}, 34, kInk);
    // The path lies between the castle's bottom edge and the footer's top.
    velmarkFooterImage = make.image(m, "VelmarkFooterImage", {0, -420, 0}, {1040, 180}, "Textures/VelmarkGraphics/footer");
    mainCastleImage->image->raycastTarget = false;
    velmarkFooterImage->image->raycastTarget = false;
    crownsText = make.text(velmarkFooterImage, "CrownsText", {0, 38, 0}, {900, 60}, 40, kCream);
    monthFooter = make.text(velmarkFooterImage, "MonthFooter", {0, -38, 0}, {400, 60}, 40, kCream);
    left = make.button(velmarkFooterImage, "Left", "<", {-420, -10, 0}, {130, 110}, [this] { onMonthPrev(); });
    right = make.button(velmarkFooterImage, "Right", ">", {420, -10, 0}, {130, 110}, [this] { onMonthNext(); });
}

// Status widgets and the map's buttons, below the footer.
void calendarScript::buildStatusAndButtons(const ScreenMaker& make) {
    auto* m = calendarControl;
    // A point without size that only carries the offset: the first row at 80 lies at -560 on the
    // map, the second at -780 and the Trophies button at -880.
    auto* status = make.obj(m, "Status", {0, -640, 0}, {0, 0});
    pinkHeartImage = make.image(status, "PinkHeart", {-400, 80, 0}, {110, 100}, "Textures/VelmarkGraphics/heart");
    // The press area is a fully transparent button over the heart picture and also the parent of
    // the count. drawStatusWidgets can therefore hide the picture while lives are missing and
    // leave the count and the press area in place.
    auto* hearts = make.button(status, "HeartsButton", "", {-400, 80, 0}, {120, 110}, [this] { ShowOutOfLivesMenuWithHearts(); }, {0, 0, 0, 0});
    numLivesRemainingText = make.text(hearts, "NumLives", {0, 0, 0}, {120, 110}, 44, {1, 1, 1, 1});
    nextLifeText = make.text(status, "NextLifeText", {-400, -5, 0}, {220, 50}, 30, kInk);
    dailyChallengeButton = make.button(status, "DailyChallengeButton", "Daily Challenge", {0, 80, 0}, {420, 110}, [this] { PlayDailyChallenge(); },
                                       {0.85f, 0.45f, 0.15f, 1});
    // Moves the label up to make room for the current-level line in the lower part of the same
    // button.
    if (auto* t = dailyChallengeButton->find("Text")) t->position.y = 14;
    dailyChallengeCurrentLevelText = make.text(dailyChallengeButton, "CurrentLevelText", {0, -32, 0}, {400, 36}, 28, {1, 1, 1, 1});
    challengeTimerText = make.text(status, "ChallengeTimerText", {0, -5, 0}, {420, 50}, 30, kInk);
    freeSpinButton = make.button(status, "FreeSpinButton", "Spin", {400, 80, 0}, {170, 110}, [this] { ShowPrizeWheelFromDialog(); },
                                 {0.55f, 0.25f, 0.7f, 1});
    prizeWheelAlertImage = make.image(freeSpinButton, "Alert", {70, 45, 0}, {36, 36}, "", {0.9f, 0.1f, 0.1f, 1});
    // The second row spans the parchment less its rim, with even gaps; the
    // sign-in button is tall enough for its two lines.
    make.button(status, "TwentyOneButton", "Twenty One", {-315, -140, 0}, {330, 100}, [this] { PlayTwentyOneChallenge(); }, {0.1f, 0.5f, 0.35f, 1});
    make.button(status, "RewardsButton", "Rewards", {25, -140, 0}, {290, 100}, [this] { ShowRewardProgressDialog(); }, {0.75f, 0.6f, 0.1f, 1});
    loginButton = make.button(status, "LoginButton", "Sign in", {340, -140, 0}, {280, 110}, [this] { ShowLoginOptions(); }, {0.25f, 0.3f, 0.6f, 1});
    // Signed in, the sign-in button gives way to this.
    syncingData = make.text(status, "SyncingData", {340, -140, 0}, {280, 40}, 26, kInk);
    syncingData->text->text = "progress synced";
    syncingData->active = false;
    // The user id on a line of its own between the countdowns and the
    // buttons below them, clear of the Trophies button at the bottom.
    uuidText = make.text(status, "UuidText", {0, -60, 0}, {1000, 36}, 22, kInk);
    uuidText->active = false;
    trophiesButton = make.button(status, "TrophiesButton", "Trophies", {0, -240, 0}, {360, 80}, [this] {
        // The hook is looked up at the press, not when the button is made, so it may be set after
        // the screen is built.
        if (hooks.showTrophyScreen) hooks.showTrophyScreen();
    }, {0.45f, 0.26f, 0.18f, 1});
    if (auto* t = trophiesButton->find("Text")) t->text->fontSize = 38;
}

// The celebration: beams behind the castle and eight stars.
void calendarScript::buildCelebration(const ScreenMaker& make) {
    auto* m = calendarControl;
    beams = make.image(m, "Beams", {0, 580, 0}, {900, 900}, "Textures/VelmarkGraphics/beams");
    // Zero scale, not the active flag, keeps the beams out of sight. Animate grows them to full
    // size and StopAnimation sets them back to zero.
    beams->scale = {0, 0, 1};
    beams->sortOrder = -1;
    for (size_t i = 0; i < stars.size(); ++i) {
        stars[i] = make.image(m, "star" + std::to_string(i + 1), {0, 600, 0}, {90, 90}, "Textures/VelmarkGraphics/star");
        stars[i]->active = false;
    }
}

// The replay-confirm popup and the map's message box.
void calendarScript::buildConfirmPopupAndInfoView(const ScreenMaker& make) {
    confirmPopup = make.panel("ConfirmPopup", {860, 560});
    make.text(confirmPopup, "Title", {0, 190, 0}, {800, 80}, 50, kGoldText)->text->text = "Replay a gold level?";
    make.text(confirmPopup, "Description", {0, 40, 0}, {780, 200}, 34, {1, 1, 1, 1})->text->text =
        "You have gold here already. Replay a silver level to earn the gold crowns you need.";
    make.button(confirmPopup, "PlayAnyway", "Play anyway", {-200, -180, 0}, {340, 110}, [this] { onPlayAnyway(); });
    make.button(confirmPopup, "PickAgain", "Pick again", {200, -180, 0}, {340, 110}, [this] { onPickAgain(); });
    infoView = make.panel("InfoView", {860, 600});
    infoView->sortOrder = 20;
    // Title and Description stay empty here. showInfo finds them by these names and fills them in,
    // so the names must match.
    make.text(infoView, "Title", {0, 210, 0}, {800, 80}, 52, kGoldText);
    make.text(infoView, "Description", {0, 20, 0}, {780, 280}, 34, {1, 1, 1, 1});
    make.button(infoView, "OK", "OK", {0, -210, 0}, {300, 110}, [this] { hideInfoView(); });
}

// The start prompt is the table's "LevelStartPrompt" panel with its draw toggles.
void calendarScript::buildStartGamePrompt(const ScreenMaker& make) {
    startGamePrompt = make.sc.find("Canvas/LevelStartPrompt");
    if (!startGamePrompt) startGamePrompt = make.panel("LevelStartPrompt", {860, 700});
    startGamePrompt->size = {860, 760};
    // Set here as well as in panel(), because a prompt found in the scene did not come from there.
    startGamePrompt->sortOrder = 10;
    startGamePrompt->modal = true;
    gamePromptLevel = make.text(startGamePrompt, "Level", {0, 300, 0}, {800, 80}, 58, kGoldText);
    gamePromptMoves = make.text(startGamePrompt, "Moves", {0, 210, 0}, {800, 60}, 40, {1, 1, 1, 1});
    gamePromptDesc = make.text(startGamePrompt, "Description", {0, 90, 0}, {780, 140}, 32, {0.9f, 0.9f, 0.9f, 1});
    if (auto* t = startGamePrompt->find("Draw1Toggle")) {
        t->position = {-250, -40, 0};
        t->size = {60, 60};
        make.text(startGamePrompt, "Draw1Label", {-120, -40, 0}, {180, 60}, 32, {1, 1, 1, 1})->text->text = "Draw 1";
    }
    if (auto* t = startGamePrompt->find("Draw3Toggle")) {
        t->position = {90, -40, 0};
        t->size = {60, 60};
        make.text(startGamePrompt, "Draw3Label", {220, -40, 0}, {180, 60}, 32, {1, 1, 1, 1})->text->text = "Draw 3";
    }
    auto* play = make.button(startGamePrompt, "Play", "PLAY", {0, -190, 0}, {420, 120}, [this] { playGameFromStartGamePrompt(); }, {0.2f, 0.6f, 0.3f, 1});
    auto* close = make.button(startGamePrompt, "Close", "X", {370, 320, 0}, {90, 90}, [this] { closeStartGamePrompt(true); }, {0.6f, 0.2f, 0.2f, 1});
    startGamePrompt->dialogKeys = plat::buttonKeys(close, play);
    // The sign-in button and the "Progress synced" text share one place on the prompt, so at most
    // one of them may be active at a time.
    signInButtonOnStartGameScreen =
        make.button(startGamePrompt, "SignIn", "Sign in to save progress", {0, -320, 0}, {560, 80}, [this] { ShowLoginOptions(); }, {0.25f, 0.3f, 0.6f, 1});
    dataSyncedButtonOnStartGameScreen = make.text(startGamePrompt, "Synced", {0, -320, 0}, {560, 80}, 30, {0.6f, 0.9f, 0.6f, 1});
    dataSyncedButtonOnStartGameScreen->text->text = "Progress synced";
}

// The level-skip prompt is the table's blocking "SkipLevelVideoPrompt".
void calendarScript::buildSkipLevelPrompt(const ScreenMaker& make) {
    skipLevelWithVideoPrompt = make.sc.find("Canvas/SkipLevelVideoPrompt");
    if (!skipLevelWithVideoPrompt) skipLevelWithVideoPrompt = make.panel("SkipLevelVideoPrompt", {860, 700});
    skipLevelWithVideoPrompt->size = {860, 700};
    skipLevelWithVideoPrompt->sortOrder = 10;
    skipLevelWithVideoPrompt->modal = true;
    // In spite of its name this field holds the prompt's title, not the text of a button.
    rewardedVideoPlayButtonText = make.text(skipLevelWithVideoPrompt, "Title", {0, 270, 0}, {800, 80}, 54, kGoldText);
    rewardedVideoPlayButtonText->text->text = "SKIP LEVEL";
    gemTitleForSkipDialog = make.text(skipLevelWithVideoPrompt, "Gems", {0, 170, 0}, {800, 60}, 36, {1, 1, 1, 1});
    auto* silver = make.button(skipLevelWithVideoPrompt, "SilverSkip", "Silver skip", {-200, 0, 0}, {340, 150}, [this] { UseGemsToSkip_Silver(); },
                               {0.55f, 0.58f, 0.62f, 1});
    // A child of the button, so it moves and hides with it. It starts empty and gets its text
    // through the pointer that linkTable leaves with the table.
    gemCostForSilverSkipDialog = make.text(silver, "Cost", {0, -50, 0}, {300, 44}, 30, {1, 1, 1, 1});
    auto* gold = make.button(skipLevelWithVideoPrompt, "GoldSkip", "Gold skip", {200, 0, 0}, {340, 150}, [this] { UseGemsToSkip_Gold(); },
                             {0.8f, 0.62f, 0.12f, 1});
    gemCostForGoldSkipDialog = make.text(gold, "Cost", {0, -50, 0}, {300, 44}, 30, {1, 1, 1, 1});
    // Only the close button is handed to the dialog's keys; the two skips that cost gems are left
    // out.
    skipLevelWithVideoPrompt->dialogKeys = plat::buttonKeys(
        make.button(skipLevelWithVideoPrompt, "Close", "Close", {0, -220, 0}, {300, 100}, [this] { closeSkipVideoPrompt(); }, {0.6f, 0.2f, 0.2f, 1}));
}

// "Nothing to show" when a video is not ready.
void calendarScript::buildSorryDialog(const ScreenMaker& make) {
    sorryDialog = make.panel("SorryDialog", {760, 400});
    // Above the prompts at 10, from which a video can be asked for, and below the message box at
    // 20.
    sorryDialog->sortOrder = 15;
    make.text(sorryDialog, "Description", {0, 60, 0}, {700, 160}, 36, {1, 1, 1, 1})->text->text = "Sorry, nothing to show right now.";
    auto* sorryOk = make.button(sorryDialog, "OK", "OK", {0, -120, 0}, {260, 100}, [this] { hideSorryDialog(); });
    sorryDialog->dialogKeys = plat::buttonKeys(sorryOk, sorryOk);
}

// The challenge-skip prompt: gems or a video.
void calendarScript::buildSkipChallengePrompt(const ScreenMaker& make) {
    skipChallengeWithGemsVideoPrompt = make.panel("SkipChallengePrompt", {860, 640});
    make.text(skipChallengeWithGemsVideoPrompt, "Title", {0, 240, 0}, {800, 80}, 54, kGoldText)->text->text = "SKIP CHALLENGE";
    numGemsAvailableLabel = make.text(skipChallengeWithGemsVideoPrompt, "Gems", {0, 150, 0}, {800, 60}, 36, {1, 1, 1, 1});
    auto* gems = make.button(skipChallengeWithGemsVideoPrompt, "GemSkip", "Use gems", {-200, 0, 0}, {340, 150}, [this] { UseGemsToSkip_Challenge(); },
                             {0.8f, 0.62f, 0.12f, 1});
    challengeGemPrice = make.text(gems, "Cost", {0, -50, 0}, {300, 44}, 30, {1, 1, 1, 1});
    videoSkipButton = make.button(skipChallengeWithGemsVideoPrompt, "VideoSkip", "Watch a video", {200, 0, 0}, {340, 150},
                                  [this] { ShowVideoToSkipChallenge(); }, {0.2f, 0.45f, 0.8f, 1});
    skipChallengeWithGemsVideoPrompt->dialogKeys =
        plat::buttonKeys(make.button(skipChallengeWithGemsVideoPrompt, "Close", "Close", {0, -200, 0}, {300, 100},
                                     [this] { closeSkipChallengeGemVideoPrompt(); }, {0.6f, 0.2f, 0.2f, 1}));
}

// The table's ways back to the map and the skip prompt's labels.
void calendarScript::linkTable() {
    // The hooks hold a bare pointer to this map, so the table must not call them once the map is
    // gone. Game declares the table after the map, and members go in reverse order, so there the
    // table goes first. Without a table nothing is linked.
    if (GameScript* g = game()) {
        // A skip won without play comes straight back to the map.
        g->hooks.onShowCalendarFromWinScreen = [this] { showCalendarFromWinScreen(false); };
        // Leaving a level from the retry menu.
        g->hooks.onShowCalendar = [this] { showCalendarControl(true, false); };
        // The wallet keeps the skip prompt's gem labels current.
        g->leftBy.map.gemTitleForSkipDialog = gemTitleForSkipDialog;
        g->leftBy.map.gemCostForSilverSkipDialog = gemCostForSilverSkipDialog;
        g->leftBy.map.gemCostForGoldSkipDialog = gemCostForGoldSkipDialog;
    }
}

// The map's frame step and its immediate-mode pass.
void calendarScript::registerFrameAndGui(plat::Engine* e) {
    // Kept together with the two callback ids, because unbuildScreen must take the callbacks back
    // from the same engine.
    engine_ = e;
    updateId_ = e->addUpdate([this] { Update(); });
    guiId_ = e->addGui([this] {
        GameScript* g = game();
        // Twenty One covers the map: its path, faded out, takes no presses.
        if (hooks.twentyOneShown && hooks.twentyOneShown()) return;
        // The path is drawn by this pass rather than by scene objects, so nothing in the scene
        // covers it or takes its presses by itself. It has to be left out whenever a prompt or
        // panel is up. Without a table to hold the map's opacity it is drawn at full strength.
        if (calendarControl && calendarControl->active && !skipPromptShown() && !popupOverMap()) showCalendarScreenGUI(g ? g->calendarAlpha : 1);
    });
}

void calendarScript::Start() {
    // The progress data must be there before buildScreen, which ends in ReStart.
    initializeData();
    buildScreen();
    // The map may have been marked as shown before its screen existed. The mark is dropped and the
    // map opened the regular way, which sets it again along with the game state, opacity and
    // scroll position. Both checks are skipped, so an overlaid state does not stop it and no daily
    // reward pops up.
    if (shown && calendarControl && !calendarControl->active) {
        shown = false;
        showCalendarControl(true, true);
    }
}

// Removes the two callbacks that hold a pointer to this map; call it before the map goes away. A
// second call does nothing, because engine_ is cleared. The scene objects stay and calendarControl
// stays set.
void calendarScript::unbuildScreen() {
    if (!engine_) return;
    engine_->removeCallback(updateId_);
    engine_->removeCallback(guiId_);
    engine_ = nullptr;
}

// ---- Geometry.

calendarScript::MapArea calendarScript::calcVisibleMapArea() {
    // Finds the strip between the castle's bottom edge and the footer's top edge in screen pixels.
    // While the table, the engine or either picture is missing or has no height, the area returned
    // is left untouched, and resetScrollPos takes a width of 0 as the sign of that.
    MapArea a;
    GameScript* g = game();
    plat::Engine* e = engine();
    if (!g || !e || !mainCastleImage || !velmarkFooterImage) return a;
    plat::Rect castle = g->GetScreenRect(*mainCastleImage);
    plat::Rect footer = g->GetScreenRect(*velmarkFooterImage);
    if (castle.height <= 0 || footer.height <= 0) return a;
    int sw = e->screenWidth();
    // A tenth of the window is kept free on each side, in whole pixels: a width of 1080 gives x =
    // 108 and w = 864.
    a.x = static_cast<float>(sw / 10);
    a.y = castle.y + castle.height;
    a.w = static_cast<float>(sw) - 2 * a.x;
    a.h = footer.y - a.y;
    // Every size on the path follows from the strip's height: 500 pixels give retina 2 and
    // scaleFactor 1.
    a.retina = a.h / 250;
    a.scaleFactor = a.h / 250 * 0.5f;
    // Added after the width is worked out, so a drag or slide moves the whole path sideways
    // without changing its size.
    a.x += deltaX;
    return a;
}

// Gives the place of the cell at column 0, row 0, and the steps to its neighbours. Row 0 is the
// bottom row and rows above it have negative y. With s = 1 and 5 rows itemY is 4 + 65 * 4 = 264,
// so row -4 lands at 4, just under the top of the scrolled content.
calendarScript::ItemArea calendarScript::calcItemArea(float x, float w, float s) const {
    ItemArea i;
    i.verticalOffset = 4 * s;
    i.spacingX = 85 * s;
    i.spacingY = 65 * s;
    i.itemW = 70 * s;
    i.itemH = 54 * s;
    i.itemY = i.verticalOffset + i.spacingY * static_cast<float>(currentMap.h - 1);
    // An even number of columns has no middle one, so column 0 moves half a step to the right.
    // With x = 108, w = 864 and s = 1, an odd width puts it at 502 and an even width at 544.5.
    i.itemX = w / 2 + x - i.itemW / 2 + (currentMap.w % 2 == 1 ? 0 : i.spacingX / 2) - 3;
    return i;
}

std::optional<plat::TextureInfo> calendarScript::pictureSize(const std::string& texture) {
    plat::Engine* e = engine();
    if (!e) return std::nullopt;
    // The map's few pictures come up again and again, frame after frame:
    // their sizes are looked up again only once a texture has changed.
    if (pictureSizesOf_ != &e->resources || pictureSizesRevision_ != e->resources.revision()) {
        // Sizes belong to one resource table at one revision. Both are compared, because another
        // engine's table could happen to have the same revision number.
        pictureSizes_.clear();
        pictureSizesOf_ = &e->resources;
        pictureSizesRevision_ = e->resources.revision();
    }
    if (auto it = pictureSizes_.find(texture); it != pictureSizes_.end()) return it->second;
    return pictureSizes_.emplace(texture, e->resources.texture(texture)).first->second;
}

// Returns a reference to the member, refilled in place when the engine's resources, their revision
// or one of the seven texture names has changed. A caller that holds the reference sees the new
// pictures after the next call.
const calendarScript::PathPictures& calendarScript::pathPictures() {
    PathPictures& p = pathPictures_;
    plat::Engine* e = engine();
    // The order must match the PathPicture constants, since the drawing code uses them as indexes
    // into names and sizes.
    const std::array<const std::string*, pathPictureCount> names{&verticalConnector, &horizontalConnector, &castleConnector, &goldDayItem,
                                                                 &silverDayItem,     &lockedDayItem,       &currentDayItem};
    bool same = e && p.of == &e->resources && p.revision == e->resources.revision();
    for (size_t i = 0; same && i < names.size(); ++i) same = p.names[i] == *names[i];
    // Without an engine the last known pictures are returned as they are.
    if (same || !e) return p;
    p.of = &e->resources;
    p.revision = e->resources.revision();
    for (size_t i = 0; i < names.size(); ++i) {
        p.names[i] = *names[i];
        p.sizes[i] = pictureSize(p.names[i]);
    }
    return p;
}

void calendarScript::GUITexture(const std::string& texture, float x, float y, float scale) {
    drawPicture(texture, pictureSize(texture), x, y, scale);
}

void calendarScript::drawPicture(const std::string& texture, const std::optional<plat::TextureInfo>& info, float x, float y, float scale) {
    plat::Engine* e = engine();
    if (!e) return;
    // A picture of unknown size gets a rectangle of 0 by 0, so a missing texture takes up no room.
    float tw = info ? static_cast<float>(info->width) : 0, th = info ? static_cast<float>(info->height) : 0;
    e->gui().texture({x, y, tw * scale, th * scale}, texture);
}

bool calendarScript::GUIButton(const std::string& texture, float x, float y, float scale, const std::string& id) {
    return pictureButton(texture, pictureSize(texture), x, y, scale, id);
}

bool calendarScript::pictureButton(const std::string& texture, const std::optional<plat::TextureInfo>& info, float x, float y, float scale,
                                   const std::string& id) {
    plat::Engine* e = engine();
    if (!e) return false;
    float tw = info ? static_cast<float>(info->width) : 0, th = info ? static_cast<float>(info->height) : 0;
    plat::Rect r{x, y, tw * scale, th * scale};
    // The picture is what the player sees; the plain button laid over the same rectangle reports
    // the press.
    e->gui().texture(r, texture);
    plat::GuiStyle hidden;
    hidden.plain = true;
    return e->gui().button(r, id, hidden);
}

// Draws the path of the current velmark and handles its taps in one pass. The level data is read
// once at the top, then each cell draws its connector, its marker and perhaps its number. The
// scroll position goes through the scroll view and comes back, so this pass and
// processScrollingMode both write calendarScrollPos.
void calendarScript::showCalendarScreenGUI(float alpha) {
    plat::Engine* e = engine();
    if (!e) return;
    plat::Gui& gui = e->gui();
    gui.setColor({1, 1, 1, alpha});
    MapArea a = calcVisibleMapArea();
    ItemArea it = calcItemArea(a.x, a.w, a.scaleFactor);
    int32_t k = std::clamp(currentVelmarkIndex, 0, velmarks::count - 1);
    uint64_t gold = goldWord(k), silver = silverWord(k);
    // A velmark whose predecessor is not complete starts out locked, so none of its levels can
    // become the current one. The first velmark has no predecessor and is open.
    bool locked = k > 0 && !CheckIfDidCompleteVelmark(k - 1);

    plat::GuiStyle numberStyle;
    numberStyle.fontSize = std::max(1.0f, a.retina * 20);
    numberStyle.alignment = 0;
    numberStyle.bold = true;
    numberStyle.textColor = {0.25f, 0.12f, 0.02f, 1};
    float sw = static_cast<float>(e->screenWidth());
    float contentH = it.spacingY * static_cast<float>(currentMap.h);
    plat::Vec2 pos = gui.beginScrollView({0, a.y, sw, a.h}, calendarScrollPos, {0, 0, sw, contentH});
    calendarScrollPos = pos;
    lastScrollY_ = pos.y;
    // A position reached by touch is remembered, for use after a won game. Without a touch,
    // running past either end drops the scroll mode, which stops the glide: with content 500 high
    // and a view of 400, a position of 120 leaves 380 and ends it.
    if (scrollModeTouched) nextScrollPos = pos.y;
    else if (contentH - pos.y < a.h || pos.y < 0) scrollMode = ScrollMode::unknown;
    // Counts for one pass only; processScrollingMode sets it afresh on its next call.
    scrollModeTouched = false;

    const PathPictures& pics = pathPictures();
    const auto& vert = pics.sizes[pathVertical];
    const auto& castle = pics.sizes[pathCastle];
    float vcW = vert ? static_cast<float>(vert->width) : 0, vcH = vert ? static_cast<float>(vert->height) : 0;
    float ccW = castle ? static_cast<float>(castle->width) : 0;
    auto connectorAt = [&](PathPicture p, float cx, float cy, float s) {
        const auto& info = pics.sizes[p];
        float w = info ? static_cast<float>(info->width) * s : 0, h = info ? static_cast<float>(info->height) * s : 0;
        drawPicture(pics.names[p], info, cx - w / 2, cy - h / 2, s);
    };
    for (size_t i = 0; i < currentMap.items.size(); ++i) {
        const auto& cell = currentMap.items[i];
        float mx = it.itemX + static_cast<float>(cell.x) * it.spacingX;
        float my = it.itemY + static_cast<float>(cell.y) * it.spacingY;
        float opacity = 1;
        // Cells that scroll out at the top fade over one row. With rows 65 apart, a cell 13 pixels
        // above the edge has t = 52 / 65 = 0.8 and is drawn at 0.64.
        if (my < pos.y) {
            float t = std::clamp((my - pos.y + it.spacingY) / it.spacingY, 0.0f, 1.0f);
            opacity = t * t;
        }
        gui.setColor({1, 1, 1, opacity * alpha});
        float cx = mx + it.itemW / 2, cy = my + it.itemH / 2;
        using P = mapGrid::mapGridItemPaths;
        switch (cell.path) {
        case P::up: {
            float s = 1;
            // The connector upward reaches into the row above, so it fades a row earlier than its
            // cell. With rows 65 apart, a cell 32.5 pixels below the edge is still solid while its
            // connector is at 0.5 * 0.5 = 0.25, and at the edge itself the connector is gone.
            if (my - it.spacingY < pos.y) {
                float v = std::clamp((my - pos.y) / it.spacingY, 0.0f, 1.0f);
                s = v * v;
            }
            gui.setColor({1, 1, 1, s * alpha});
            float midY = cy - it.spacingY / 2;
            // In the top row the connector would be centred at the very top of the content and
            // lose its upper half. With scale 1 and the row at 4 its centre would be -1.5; a
            // connector 30 high is moved down 16 to 14.5 and so begins at about the top.
            if (cell.y == currentMap.minY) midY += a.scaleFactor * ((vcH + 2) / 2);
            connectorAt(pathVertical, cx, midY, a.scaleFactor);
            // The marker and its number are drawn after the switch and need the cell's own opacity
            // back.
            gui.setColor({1, 1, 1, opacity * alpha});
            break;
        }
        case P::down: connectorAt(pathVertical, cx, cy + it.spacingY / 2, a.scaleFactor); break;
        case P::left: connectorAt(pathHorizontal, cx - it.spacingX / 2, cy, a.scaleFactor); break;
        case P::right: connectorAt(pathHorizontal, cx + it.spacingX / 2, cy, a.scaleFactor); break;
        case P::curveOut:
            // Lines up the picture by its right edge, which ends half a vertical connector's width
            // beyond the midpoint to the next column. With scale 1, a picture 60 wide and a
            // connector 10 wide, it runs from cx - 12.5 to cx + 47.5.
            drawPicture(pics.names[pathCastle], castle, cx + it.spacingX / 2 - a.scaleFactor * (ccW - vcW / 2), my - it.verticalOffset,
                        a.scaleFactor);
            break;
        default: break;
        }
        // The item's position in the list is its bit in the progress words, so the order of the
        // items must not change and a map can hold at most 64 of them.
        uint64_t bit = uint64_t(1) << i;
        // Gold wins over silver, and a crown shows even where the path is locked. The first cell
        // without a crown is the current level and sets locked for the rest. With gold on 0,
        // silver on 1 and 4 and nothing on 2 and 3, cell 2 is current, 3 is locked and 4 still
        // shows silver.
        PathPicture marker = pathCurrent;
        if (gold & bit) marker = pathGold;
        else if (silver & bit) marker = pathSilver;
        else if (locked) marker = pathLocked;
        bool current = marker == pathCurrent;
        bool pressed = pictureButton(pics.names[marker], pics.sizes[marker], mx, my, a.scaleFactor, cell.label);
        if (current) {
            gui.label({mx, my + a.retina * 4, it.itemW, it.itemH}, cell.label, numberStyle);
            locked = true;
        }
        if (pressed) {
            // Called last in the cell's turn, after everything that reads the cell. The crown
            // words were read before the loop, so progress changed by a tap shows in the next
            // pass.
            onLevelTapped(static_cast<int32_t>(i), cx, a.y + cy);
            pathPictures(); // a tap may have changed the textures
        }
    }
    gui.endScrollView();
    // The colour is shared by whatever is drawn through this interface, so the path's fading must
    // not be left on it.
    gui.setColor({1, 1, 1, 1});
}

// ---- Scrolling.

bool calendarScript::processScrollingMode(float dx, float dy, bool touched, bool returningFromWin) {
    // Lets the next drawing pass know whether the position it gets came from a finger.
    scrollModeTouched = touched;
    GameScript* g = game();
    // After a win the map is held at the remembered position and the call reports the scrolling as
    // handled. The first touch ends this by clearing the table's returningFromGame.
    if (!touched && returningFromWin) {
        calendarScrollPos.y = nextScrollPos;
        return true;
    }
    float sw = engine() ? static_cast<float>(engine()->screenWidth()) : 1080;
    if (touched) {
        if (g) g->returningFromGame = false;
        // A drag must pass 3 pixels on one axis before it gets a direction, which leaves small
        // movements to count as taps. 5 across and 4 up is horizontal; equal distances count as
        // vertical. The direction then holds for the rest of the drag.
        if (scrollMode == ScrollMode::unknown && (std::abs(dx) > 3 || std::abs(dy) > 3))
            scrollMode = std::abs(dx) > std::abs(dy) ? ScrollMode::horizontal : ScrollMode::vertical;
        // Screen y grows upward, the scroll position downward.
        if (scrollMode == ScrollMode::vertical) calendarScrollPos.y += dy;
        else if (scrollMode == ScrollMode::horizontal && !isSwitchingMonths) deltaX += dx * 0.5f;
    } else {
        // With the finger lifted, whatever dy the caller still passes in keeps the path gliding.
        if (scrollMode == ScrollMode::vertical) calendarScrollPos.y += dy;
        if (!isSwitchingMonths) {
            if (std::abs(deltaX) < 1) {
                // Set to exactly 0, because the month arrows work only while deltaX is 0. The mode
                // is kept until the vertical movement has also stopped.
                deltaX = 0;
                if (dy == 0) scrollMode = ScrollMode::unknown;
            } else {
                bool started = false;
                // On a window 1080 wide the path must be more than 135 pixels off its place. As
                // deltaX takes half the finger's movement, that is a drag of over 270 pixels.
                // Dragging to the left brings the next velmark.
                if (deltaX < -(sw / 8)) started = slideTo(+1);
                else if (deltaX > sw / 8) started = slideTo(-1);
                // Too short a drag, or one with nowhere to go, springs back by a third on each
                // call: an offset of 100 becomes 66, then 43.6, and is below 1 after 12 calls.
                if (!started) deltaX *= 0.66f;
            }
        }
    }
    return scrollMode != ScrollMode::unknown;
}

// Starts a slide from where the finger left the path. It goes past the arrows' handlers, which
// refuse while deltaX is not 0. The result tells whether a slide is under way; if not, the caller
// lets the path spring back.
bool calendarScript::slideTo(int direction) {
    if (direction > 0) {
        if (currentVelmarkIndex >= velmarks::count - 1 || !canChangeVelmark(true)) return false;
        onMonthNext(false);
    } else {
        if (currentVelmarkIndex <= 0 || !canChangeVelmark(false)) return false;
        onMonthPrevForced();
    }
    return isSwitchingMonths;
}

void calendarScript::resetScrollPos() {
    MapArea a = calcVisibleMapArea();
    // Before the screen has been laid out there is nothing to measure, so both scroll positions
    // keep their values.
    if (a.w == 0 || std::isnan(a.h)) return;
    calendarScrollPos = {0, 0};
    ItemArea it = calcItemArea(a.x, a.w, a.scaleFactor);
    int32_t k = std::clamp(currentVelmarkIndex, 0, velmarks::count - 1);
    uint64_t crowned = goldWord(k) | silverWord(k);
    for (size_t i = 0; i < currentMap.items.size(); ++i) {
        if (crowned & (uint64_t(1) << i)) continue;
        // Puts the first level without a crown in the middle of the view. With 20 rows, scale 1
        // and a view of 500, a level in row -5 gives 1239 - 325 + 27 - 250 = 691. When every level
        // has a crown the position stays at the top.
        calendarScrollPos.y = it.itemY + static_cast<float>(currentMap.items[i].y) * it.spacingY + it.itemH / 2 - a.h / 2;
        break;
    }
    // Remembered too, so restoring the last scroll does not bring back one from before this reset.
    nextScrollPos = calendarScrollPos.y;
}

void calendarScript::PositionScrollAsLastScroll() { calendarScrollPos.y = nextScrollPos; }

// ---- Changing velmark.

bool calendarScript::canChangeVelmark(bool forward) const {
    if (skipPromptShown() || startPromptShown() || signInShown()) return false;
    // Twenty One blocks only the way forward; going back is still allowed while it is shown.
    if (forward && hooks.twentyOneShown && hooks.twentyOneShown()) return false;
    return true;
}

void calendarScript::onMonthPrev() {
    // An arrow counts only while the path is at rest. Drags come in through slideTo instead.
    if (!disableInput && deltaX == 0) onMonthPrevForced();
}

void calendarScript::onMonthNext() {
    if (!disableInput && deltaX == 0) onMonthNext(false);
}

// Slides in two halves of 0.3 seconds. The old path leaves to the right while the castle fades
// out; then the index and the layout change out of sight, and the new path comes in from the left.
// isSwitchingMonths stays set through both halves, which keeps drags away from deltaX.
void calendarScript::onMonthPrevForced() {
    if (!canChangeVelmark(false)) return;
    plat::Engine* e = engine();
    if (currentVelmarkIndex <= 0 || !e) {
        currentVelmarkIndex = 0;
        return;
    }
    float sw = static_cast<float>(e->screenWidth());
    auto castle = e->scene.refOf(mainCastleImage);
    isSwitchingMonths = true;
    // The tweens belong to the engine and may outlive the map, so each callback asks this guard
    // before it touches a member.
    plat::Lifetime::Guard life = life_.guard();
    if (castle) e->tweens.fade(castle, 0, 0.3f);
    // Two tweens writing deltaX would pull the path to and fro, so the earlier one has to go
    // first.
    if (deltaXTween_) deltaXTween_->kill();
    deltaXTween_ = e->tweens.value(deltaX, sw, 0.3f, [this, life](float v) {
        if (life.alive()) deltaX = v;
    });
    deltaXTween_->onComplete([this, life, sw, castle] {
        if (!life.alive()) return;
        plat::Engine* e2 = engine();
        if (!e2) return;
        if (castle) e2->tweens.fade(castle, 1, 0.3f);
        // Worked out from the index as it is now, not as it was at the press, and held at 0.
        currentVelmarkIndex = std::max(0, currentVelmarkIndex - 1);
        layoutMonth(currentVelmarkIndex);
        deltaX = -sw;
        deltaXTween_ = e2->tweens.value(-sw, 0, 0.3f, [this, life](float v) {
            if (life.alive()) deltaX = v;
        });
        deltaXTween_->onComplete([this, life] {
            if (!life.alive()) return;
            isSwitchingMonths = false;
            deltaX = 0;
        });
    });
}

// The mirror image of onMonthPrevForced: out to the left, in from the right. The animated form
// plays the celebration as well, holds the slide back by 0.4 seconds to let it be seen and fades
// the beams at the turn.
void calendarScript::onMonthNext(bool animated) {
    if (!canChangeVelmark(true) || currentVelmarkIndex >= velmarks::count - 1) return;
    plat::Engine* e = engine();
    if (!e) return;
    if (animated) needAnimate = 2;
    float delay = animated ? 0.4f : 0;
    float sw = static_cast<float>(e->screenWidth());
    auto castle = e->scene.refOf(mainCastleImage);
    isSwitchingMonths = true;
    plat::Lifetime::Guard life = life_.guard();
    if (castle) e->tweens.fade(castle, 0, 0.3f)->delay(delay);
    if (deltaXTween_) deltaXTween_->kill();
    deltaXTween_ = e->tweens.value(deltaX, -sw, 0.3f, [this, life](float v) {
        if (life.alive()) deltaX = v;
    });
    deltaXTween_->delay(delay)->onComplete([this, life, sw, castle, animated] {
        if (!life.alive()) return;
        plat::Engine* e2 = engine();
        if (!e2) return;
        currentVelmarkIndex = std::min(velmarks::count - 1, currentVelmarkIndex + 1);
        layoutMonth(currentVelmarkIndex);
        deltaX = sw;
        if (castle) e2->tweens.fade(castle, 1, 0.3f);
        if (animated && beams) e2->tweens.fade(e2->scene.refOf(beams), 0, 0.3f);
        deltaXTween_ = e2->tweens.value(sw, 0, 0.3f, [this, life](float v) {
            if (life.alive()) deltaX = v;
        });
        deltaXTween_->onComplete([this, life, animated] {
            if (!life.alive()) return;
            // Runs while isSwitchingMonths is still set. The two lines after it reset the offset
            // and the flag, so a new slide must not be started inside this call.
            afterMonthNext(animated);
            deltaX = 0;
            isSwitchingMonths = false;
        });
    });
}

// ---- The celebration.

void calendarScript::StartAnimation() { needAnimate = 2; }

void calendarScript::Animate() {
    plat::Engine* e = engine();
    if (!e || !beams) return;
    auto b = e->scene.refOf(beams);
    // An earlier run may have left the beams at full size or faded out by onMonthNext, so size and
    // opacity are put back before they grow.
    beams->scale = {0, 0, 1};
    if (beams->image) beams->image->color.a = 1;
    e->tweens.scaleTo(b, {1, 1, 1}, 1.0f);
    e->tweens.fade(b, 1, 0.01f);
    static const plat::Vec3 ends[8] = {{-464, 429, 0}, {411, 389, 0}, {-287, 489, 0}, {300, 490, 0},
                                       {-5, 522, 0},   {470, 247, 0}, {-457, 232, 0}, {143, 517, 0}};
    // The end points and times are matched to the stars by index; adding a star needs an entry in
    // both tables.
    static const float times[8] = {0.7f, 0.72f, 0.65f, 0.65f, 0.65f, 0.65f, 0.8f, 0.8f};
    for (size_t i = 0; i < stars.size(); ++i) {
        if (!stars[i]) continue;
        stars[i]->active = true;
        auto s = e->scene.refOf(stars[i]);
        auto seq = e->tweens.sequence();
        // The stars fly out of the castle's middle.
        seq->append(e->tweens.localMove(s, {0, 600, 0}, 0.01f));
        // The end points are given 300 units too low and raised here: the first star flies to
        // (-464, 729).
        seq->append(e->tweens.localMove(s, ends[i] + plat::Vec3{0, 300, 0}, times[i]));
        seq->loops(2);
        // Kept so that StopAnimation can end a flight that is still going.
        starSequences[i] = seq;
    }
}

void calendarScript::StopAnimation() {
    // Also cancels a celebration that has been asked for but has not begun its flight.
    needAnimate = 0;
    for (size_t i = 0; i < stars.size(); ++i) {
        if (starSequences[i]) starSequences[i]->kill(true);
        starSequences[i].reset();
        if (stars[i]) stars[i]->active = false;
    }
    if (beams) beams->scale = {0, 0, 1};
}

// ---- Every frame.

void calendarScript::Update() {
    if (!calendarControl) return;
    // Hidden, the map keeps only the countdown going (asking for it re-stamps
    // the challenge day once it has run out) and its animation's frame count;
    // its buttons and status are brought up to date in the first frame it
    // shows again, before that frame is drawn.
    if (challengeTimerText && hooks.SimpleReadyToShowCheck && hooks.SimpleReadyToShowCheck()) {
        // Asked for in every frame, for the sake of the re-stamping; the text object is touched
        // only when the string differs from the last one.
        std::string t = hooks.challengeTimeRemaining ? hooks.challengeTimeRemaining() : "";
        if (t != lastTimeString) {
            lastTimeString = t;
            if (challengeTimerText->text) challengeTimerText->text->text = t;
        }
    }
    if (calendarControl->active) refreshShownParts();
    // A win's sequence waits for the map in view (it checks that itself).
    showPendingWinOnMap();
    // A start sets the count to 2, so Animate runs in the second Update that reaches this point.
    // As this comes after the pending win is looked at, a start made there has its first frame
    // counted at once.
    if (needAnimate > 0) {
        --needAnimate;
        if (needAnimate == 0) Animate();
    }
}

// Called by Update for a map in view and by showCalendarControl at the moment of opening. Without
// a readiness hook the challenge and spin buttons stay hidden.
void calendarScript::refreshShownParts() {
    if (challengeTimerText) {
        bool ready = hooks.SimpleReadyToShowCheck && hooks.SimpleReadyToShowCheck();
        if (dailyChallengeButton) dailyChallengeButton->active = ready;
        if (freeSpinButton) freeSpinButton->active = ready;
        // The alert marks a free spin not yet used today; without a hook to ask, the spin counts
        // as unused.
        if (ready && prizeWheelAlertImage) prizeWheelAlertImage->active = !(hooks.HasUsedFreeSpinOfTheDay && hooks.HasUsedFreeSpinOfTheDay());
    }
    layoutScenery();
    drawStatusWidgets();
}

void calendarScript::layoutScenery() {
    plat::Engine* e = engine();
    if (!e || e->screenWidth() <= 0 || e->screenHeight() <= 0) return;
    plat::CanvasFit fit = plat::CanvasFit::fit(e->screenWidth(), e->screenHeight());
    // Dividing by the fit's scale turns window pixels into the units the parchment is measured in.
    float halfW = static_cast<float>(e->screenWidth()) / fit.scale / 2, height = static_cast<float>(e->screenHeight()) / fit.scale;
    // The parchment is 1040 wide; beside it, edge to edge, the scenery.
    float side = halfW - 520;
    for (int k = 0; k < 2; ++k) {
        plat::SceneObject* o = scenery_[static_cast<size_t>(k)];
        if (!o) continue;
        // A sliver (a tall phone's few units) stays the map's own green.
        o->active = side > 60;
        o->size = {std::max(0.0f, side), height};
        // Each piece is centred between the parchment's edge and the window's. With a window 1400
        // units wide a side is 700 - 520 = 180, so its centre lies at 610 and it covers 520 to
        // 700.
        o->position = {(k == 0 ? -1.0f : 1.0f) * (520 + side / 2), 0, 0};
    }
}

void calendarScript::drawStatusWidgets() {
    if (!numLivesRemainingText || !nextLifeText) return;
    // The count's parent is the hearts button, so this takes away the press area as well as the
    // number.
    if (!showsOwnLives) {
        for (plat::SceneObject* o : {numLivesRemainingText->parent(), nextLifeText, pinkHeartImage})
            if (o) o->active = false;
        return;
    }
    auto set = [](plat::SceneObject* o, const std::string& s) {
        if (o && o->text) o->text->text = s;
    };
    bool heart = true;
    if (hooks.hasUnlimitedLives && hooks.hasUnlimitedLives()) {
        set(numLivesRemainingText, "<color=white>\u221e</color>");
        set(nextLifeText, hooks.unlimitedLivesTimeLeft ? hooks.unlimitedLivesTimeLeft() : "");
    } else {
        // Without the lives hooks the map shows 5 of 5, which reads as full.
        int toShow = hooks.numberOfLivesToShow ? hooks.numberOfLivesToShow() : 5;
        int left = hooks.numberOfLivesLeft ? hooks.numberOfLivesLeft() : toShow;
        if (left == toShow) {
            set(nextLifeText, "FULL");
            set(numLivesRemainingText, "<color=white>" + std::to_string(toShow) + "</color>");
        } else {
            set(nextLifeText, hooks.getTimeRemainingAsString ? hooks.getTimeRemainingAsString() : "");
            set(numLivesRemainingText, "<color=#ffffff>" + std::to_string(left) + "</color>");
            // The heart picture shows only with full or unlimited lives. With 3 of 5 left the
            // count reads 3, the text beside it gives the time to the next life and the picture is
            // hidden.
            heart = false;
        }
    }
    if (pinkHeartImage) pinkHeartImage->active = heart;
}

// ---- Showing and hiding the map.

void calendarScript::showCalendarControl(bool skipGameStateCheck, bool skipExtraDialog) {
    GameScript* g = game();
    if (!g || !calendarControl) return;
    if (calendarControl->active) {
        plat::Log::write("Already visible - cannot show daily challenge");
        return;
    }
    // Another dialog may own the overlaid state, and opening the map would take it over. Callers
    // that know better pass skipGameStateCheck.
    if (!skipGameStateCheck && g->gameState == GS::overlaid) {
        plat::Log::write("GameState.overlaid - cannot show daily challenge");
        return;
    }
    g->analytics->logEvent("show_daily_challenge_screen", "show_challenge_screen", 1);
    if (hooks.hideDailyChallengePrompt) hooks.hideDailyChallengePrompt();
    if (g->winDialog) g->winDialog->active = false;
    if (g->retryMenu) g->retryMenu->active = false;
    ReStart();
    // While the map is up the table stays overlaid. calendarGameState holds what
    // hideCalendarControl will put back, so code that starts a game from the map must change that
    // field before hiding it.
    g->gameState = GS::overlaid;
    g->calendarGameState = GS::gameSelect;
    shown = true;
    calendarControl->active = true;
    // Done here because Update does not refresh a hidden map, and its first frame would otherwise
    // show old buttons and lives.
    refreshShownParts();
    // Shown again, nothing covers the map yet: a dialog that hid it with the
    // map faded out (a challenge started from the challenge panel) must not
    // leave the path invisible. Dialogs opened from here on fade it again.
    g->setCalendarAlpha(1);
    resetScrollPos();
    // The low-motion popup: a quick fade in.
    if (plat::Engine* e = engine()) {
        // Fades only the map's own background picture. The path's opacity is set separately
        // through the table.
        if (calendarControl->image) calendarControl->image->color.a = 0;
        e->tweens.value(0, 1, 0.15f, [this, life = life_.guard()](float v) {
                 if (life.alive() && calendarControl && calendarControl->image) calendarControl->image->color.a = v;
             })
            ->unscaled();
    }
    if (!skipExtraDialog && !g->isWeeklyChallenge && hooks.shouldShowDailyRewardIfTimeHasPassed) hooks.shouldShowDailyRewardIfTimeHasPassed(false);
}

void calendarScript::hideCalendarControl() {
    GameScript* g = game();
    // The map stays while the level-skip prompt is open, so that prompt must be closed first.
    if (skipPromptShown()) return;
    if (g) g->gameState = g->calendarGameState;
    shown = false;
    if (calendarControl) calendarControl->active = false;
}

bool calendarScript::popupOverMap() const {
    for (plat::SceneObject* o : {startGamePrompt, confirmPopup, infoView, livesFlowDialogs, signInContainer, sorryDialog})
        if (o && o->active) return true;
    // Any other panel above the map's screen (the dialogs of the layers
    // above, the start-up views): the path's invisible buttons lie over
    // every panel and would take its presses.
    if (!calendarControl) return false;
    // The map itself is left out, since it would otherwise count as its own cover.
    auto covers = [this](const plat::SceneObject& o) {
        return o.active && o.sortOrder >= kPanelOrder && o.layer == plat::Layer::UI && &o != calendarControl;
    };
    // Looks at the canvas's direct children and then at the scene's roots, so a panel nested
    // deeper counts only through the one that holds it. The canvas is passed over among the roots
    // because it contains the map.
    if (plat::SceneObject* canvas = calendarControl->parent())
        for (const auto& o : canvas->children())
            if (covers(*o)) return true;
    if (plat::Engine* e = engine())
        for (const auto& o : e->scene.roots())
            if (covers(*o) && o.get() != calendarControl->parent()) return true;
    return false;
}

// ---- Map buttons.

void calendarScript::PlayDailyChallenge() {
    if (GameScript* g = game()) g->analytics->logEvent("pressed_to_play_daily_challenge");
    if (hooks.ShowDailyWeeklyChallengeDialog) hooks.ShowDailyWeeklyChallengeDialog(false);
}

void calendarScript::setChallengeLabel(const std::string& label) {
    if (dailyChallengeCurrentLevelText && dailyChallengeCurrentLevelText->text) dailyChallengeCurrentLevelText->text->text = label;
}

void calendarScript::ShowRewardProgressDialog() {
    if (GameScript* g = game()) g->analytics->logEvent("show_reward_progress_dialog");
    if (hooks.showRewardProgressDialog) hooks.showRewardProgressDialog();
}

void calendarScript::ShowRewardProgressDialogFromDailyChallengeReminder() {
    if (hooks.closeDailyCrownReminder) hooks.closeDailyCrownReminder();
    if (GameScript* g = game()) g->analytics->logEvent("show_reward_progress_dialog_from_daily");
    if (hooks.showRewardProgressDialog) hooks.showRewardProgressDialog();
}

void calendarScript::ShowPrizeWheelFromDialog() {
    if (hooks.closeDailyCrownReminder) hooks.closeDailyCrownReminder();
    if (hooks.ShowPrizeWheel) hooks.ShowPrizeWheel();
}

void calendarScript::PlayTwentyOneChallenge() {
    // Without the hook the path must not fade either, as no screen would open over it.
    if (!hooks.showTwentyOne) return;
    hooks.showTwentyOne();
    tweenCalendarAlpha(0, 0.05f);
}

void calendarScript::ShowLoginOptions() {
    if (!signInContainer || signInShown()) return;
    // The start prompt has its own sign-in button and would otherwise stay open under the popup.
    closeStartGamePrompt(false);
    disableInput = true;
    tweenCalendarAlpha(0, 0.15f);
    showPopup(signInContainer, [this] {
        if (GameScript* g = game()) {
            // In spite of its name this field keeps the table's state from before the sign-in
            // popup; HideLoginOptions puts it back.
            dailyChallengePromptState = static_cast<int32_t>(g->gameState);
            g->gameState = GS::overlaid;
        }
    });
}

void calendarScript::HideLoginOptions() {
    if (!signInShown()) return;
    disableInput = false;
    hidePopup(signInContainer, [this] {
        if (GameScript* g = game()) g->gameState = static_cast<GS>(dailyChallengePromptState);
        tweenCalendarAlpha(1, 0.25f);
    });
}

// ---- Popups, the message box and the map's opacity.

void calendarScript::tweenCalendarAlpha(float to, float seconds) {
    if (GameScript* g = game()) g->fadeCalendarAlpha(to, seconds);
}

void calendarScript::showPopup(plat::SceneObject* o, std::function<void()> done) {
    if (!o) {
        if (done) done();
        return;
    }
    o->active = true;
    plat::Engine* e = engine();
    if (!e) {
        if (done) done();
        return;
    }
    o->scale = {0.6f, 0.6f, 1};
    auto t = e->tweens.scaleTo(e->scene.refOf(o), {1, 1, 1}, 0.3f);
    t->ease(plat::Ease::OutBack)->unscaled();
    if (done) t->onComplete([life = life_.guard(), done] {
        if (life.alive()) done();
    });
}

void calendarScript::hidePopup(plat::SceneObject* o, std::function<void()> done) {
    if (o) {
        // An opening that is still running would go on changing the scale, so it is stopped and
        // the full size set by hand. Closing is not animated: done runs before this call returns,
        // even without a panel.
        if (plat::Engine* e = engine()) e->tweens.killAll(o, false);
        o->scale = {1, 1, 1};
        o->active = false;
    }
    if (done) done();
}

void calendarScript::showInfo(const std::string& title, const std::string& desc) {
    // A set hook replaces the map's own box completely, and the last title and text are then not
    // recorded here.
    if (hooks.showInfoView) {
        hooks.showInfoView(title, desc);
        return;
    }
    lastInfoTitle = title;
    lastInfoText = desc;
    if (!infoView) return;
    if (auto* t = infoView->find("Title"); t && t->text) t->text->text = title;
    if (auto* d = infoView->find("Description"); d && d->text) d->text->text = desc;
    showPopup(infoView);
}

void calendarScript::hideInfoView() { hidePopup(infoView); }
