#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "table/game_script.h"
#include "table/game_stats.h"

// A plain menu bar under the table until the shell's dialogs arrive: new
// deal, restart, undo, hint, draw one / three, statistics and rules. Its
// buttons live under "Canvas/PortraitMenu"; the statistics and rules pages
// are drawn in the GUI phase while the table is in `stats` / `rules`.
class MenuBar {
public:
    // Without `stats` the statistics and rules buttons only call their hooks.
    MenuBar(GameScript& gs, GameStats* stats = nullptr);
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    plat::SceneObject* newGameButton = nullptr;
    plat::SceneObject* restartButton = nullptr;
    plat::SceneObject* undoButton = nullptr;
    plat::SceneObject* hintButton = nullptr;
    plat::SceneObject* drawModeButton = nullptr;
    plat::SceneObject* statsButton = nullptr;
    plat::SceneObject* rulesButton = nullptr;

    std::function<void()> onShowStats;
    std::function<void()> onShowRules;

    void newGame();
    void restart();
    void undo();
    void hint();
    void switchDrawMode();
    void showStats();
    void showRules();

    // Button labels and which buttons work in the current state.
    void refresh();
    std::unique_ptr<GameStatsPages> pages;

private:
    void drawPages();
    plat::SceneObject* addButton(const std::string& name, const std::string& label, float x, std::function<void()> fn);
    GameScript& gs_;
    GameStats* stats_;
    int updateId_ = 0, guiId_ = 0;
};
