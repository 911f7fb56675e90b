/*
 * Builds a row of buttons that pass their presses on to GameScript, and on each engine update sets
 * which of them respond and what the draw button says. It keeps no game state of its own: refresh
 * reads everything from GameScript, so changes made elsewhere show up too. The constructor creates
 * the objects before it registers refresh, which uses the button pointers.
 */
#include "shell/menu_bar.h"

#include <algorithm>

using GS = GameScript::GameState;

namespace {
// A step of 150 leaves a gap of 10 between buttons 140 wide.
constexpr float kButtonW = 140, kButtonH = 110, kStep = 150;
} // namespace

MenuBar::MenuBar(GameScript& gs) : gs_(gs) {
    // Seven buttons centred on 0: x runs from -450 to 450. Each later call moves x on before using
    // it, so the order of these statements is the order on screen.
    float x = -3 * kStep;
    newGameButton = addButton("NewGameButton", "New", x, [this] { newGame(); });
    restartButton = addButton("RestartButton", "Restart", x += kStep, [this] { restart(); });
    undoButton = addButton("UndoButton", "Undo", x += kStep, [this] { undo(); });
    hintButton = addButton("HintButton", "Hint", x += kStep, [this] { hint(); });
    drawModeButton = addButton("DrawModeButton", "Draw 1", x += kStep, [this] { switchDrawMode(); });
    statsButton = addButton("StatsButton", "Stats", x += kStep, [this] { showStats(); });
    rulesButton = addButton("RulesButton", "Rules", x += kStep, [this] { showRules(); });
    // Back to the map, above the row: leaving a level with moves made costs a life.
    leaveButton = addButton("LeaveButton", "Map", -3 * kStep, [this] { leave(); });
    leaveButton->position.y = kButtonH + 20;

    // The HUD texts sit on the dark table: light text, with captions above.
    auto& sc = gs_.engine.scene;
    for (plat::SceneObject* t : {gs_.hud.scoreText, gs_.hud.timeText, gs_.hud.movesText}) {
        if (!t || !t->text) continue;
        t->text->color = {1, 1, 1, 1};
        // The caption is a sibling of the text, so the offset of 45 is measured in the same
        // parent's coordinates.
        if (t->parent()) {
            auto caption = sc.create(t->name + "Caption", t->parent());
            caption->position = t->position + plat::Vec3{0, 45, 0};
            std::string label = t == gs_.hud.scoreText ? "Score" : t == gs_.hud.timeText ? "Time" : "Moves";
            caption->text = plat::Text{label, 26, {0.85f, 0.95f, 0.85f, 1}};
        }
    }

    // The direct call after registering sets the buttons and label without waiting for the first
    // update.
    updateId_ = gs_.engine.addUpdate([this] { refresh(); });
    refresh();
}

// The update callback captures this object and must not outlive it.
MenuBar::~MenuBar() { gs_.engine.removeCallback(updateId_); }

// Without a portrait menu the button hangs under "Canvas". The returned pointer does not own the
// button. The child's name "Text" matters, because refresh looks the label up by it.
plat::SceneObject* MenuBar::addButton(const std::string& name, const std::string& label, float x, std::function<void()> fn) {
    auto& sc = gs_.engine.scene;
    plat::SceneObject* parent = gs_.portraitMenu;
    if (!parent) parent = sc.find("Canvas");
    auto b = sc.create(name, parent, plat::Layer::UI);
    b->position = {x, 0, 0};
    b->size = {kButtonW, kButtonH};
    b->image = plat::Image{"", {0.12f, 0.3f, 0.55f, 0.95f}};
    b->button = plat::Button{true, std::move(fn)};
    auto t = sc.create("Text", b.get());
    t->text = plat::Text{label, 30, {1, 1, 1, 1}};
    return b.get();
}

void MenuBar::newGame() { gs_.resetGame(); }

void MenuBar::restart() { gs_.restartGameFromMenuButton(); }

void MenuBar::undo() { gs_.undo(); }

void MenuBar::leave() { gs_.exitGameFromRetryMenuButtonSelected(); }

void MenuBar::hint() {
    if (gs_.onShowHint) gs_.onShowHint();
}

// A count of 1 becomes 3; any other count becomes 1.
void MenuBar::switchDrawMode() { gs_.setCardsToDraw(gs_.cardsToDraw == 1 ? 3 : 1); }

void MenuBar::showStats() { gs_.showStats(); }

void MenuBar::showRules() { gs_.showRules(); }

// Restart, undo, hint, draw mode and map act on a deal in progress, so they need the playing
// state. New, stats and rules also work after a game has ended, but not on the stats or rules page
// or under an overlay.
void MenuBar::refresh() {
    bool playing = gs_.gameState == GS::playing;
    bool onPage = gs_.gameState == GS::stats || gs_.gameState == GS::rules;
    if (newGameButton) newGameButton->button->interactable = !onPage && gs_.gameState != GS::overlaid;
    for (plat::SceneObject* b : {restartButton, undoButton, hintButton, drawModeButton, leaveButton}) b->button->interactable = playing;
    statsButton->button->interactable = !onPage && gs_.gameState != GS::overlaid;
    rulesButton->button->interactable = !onPage && gs_.gameState != GS::overlaid;
    if (auto* t = drawModeButton->find("Text"); t && t->text) t->text->text = gs_.cardsToDraw == 3 ? "Draw 3" : "Draw 1";
}
