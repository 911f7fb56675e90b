#pragma once
#include <array>

#include "platform/engine.h"

class TwentyOneDir;

// The four pages that explain Twenty One before its first game.
class TwentyOneIntroTutorialView {
public:
    TwentyOneIntroTutorialView(TwentyOneDir& dir, plat::SceneObject* parent);

    plat::SceneObject* root = nullptr;
    plat::SceneObject *screen_1 = nullptr, *screen_2 = nullptr, *screen_3 = nullptr, *screen_4 = nullptr;
    plat::SceneObject* backButton = nullptr;
    int currentIndex = 1;

    // Switches the tutorial on at page 1.
    void show();
    void hide();
    bool shown() const { return root && root->active; }
    void GotToScreen(int index);
    void GoBack();
    void DoneWithTutorial();

private:
    std::array<plat::SceneObject*, 4> pages() const { return {screen_1, screen_2, screen_3, screen_4}; }
    TwentyOneDir& dir_;
};
