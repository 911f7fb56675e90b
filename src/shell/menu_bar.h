#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "table/game_script.h"

// A plain menu bar under the table until the shell's dialogs arrive: new
// deal, restart, undo, hint, draw one / three, statistics and rules. Its
// buttons live under "Canvas/PortraitMenu"; the table draws the statistics
// and rules pages in its GUI pass (GameScript::OnGUI).
class MenuBar {
public:
    explicit MenuBar(GameScript& gs);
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
    plat::SceneObject* leaveButton = nullptr;

    void newGame();
    void restart();
    void undo();
    void leave();
    void hint();
    void switchDrawMode();
    void showStats();
    void showRules();

    // Button labels and which buttons work in the current state.
    void refresh();

private:
    plat::SceneObject* addButton(const std::string& name, const std::string& label, float x, std::function<void()> fn);
    GameScript& gs_;
    int updateId_ = 0;
};
