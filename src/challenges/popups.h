#pragma once
#include <functional>

#include "platform/engine.h"

// The dialogs' open and close animations. They run on unscaled time, since
// several dialogs open with the game's time stopped.
namespace popups {

// Active, from 0.55 to full size with an out-back ease.
inline void showPopup(plat::Engine& e, plat::SceneObject* view, std::function<void()> action = nullptr) {
    view->active = true;
    view->scale = {0.55f, 0.55f, 1};
    e.tweens.killAll(view);
    auto t = e.tweens.scaleTo(e.scene.refOf(view), {1, 1, 1}, 0.26f)->ease(plat::Ease::OutBack)->unscaled();
    if (action) t->onComplete(std::move(action));
}

// Down to nothing with an out-cubic ease, then the action and inactive.
inline void hidePopup(plat::Engine& e, plat::SceneObject* view, std::function<void()> action = nullptr) {
    e.tweens.killAll(view);
    e.tweens.scaleTo(e.scene.refOf(view), {0, 0, 1}, 0.25f)
        ->ease(plat::Ease::OutCubic)
        ->unscaled()
        ->onComplete([view, action = std::move(action)] {
            if (action) action();
            view->active = false;
        });
}

// In from the left to local x = restingX, and out again.
inline void slideInPopup(plat::Engine& e, plat::SceneObject* view, float restingX) {
    view->active = true;
    view->scale = {1, 1, 1};
    view->position.x = -1000;
    e.tweens.killAll(view);
    e.tweens.localMove(e.scene.refOf(view), {restingX, view->position.y, view->position.z}, 0.7f)->ease(plat::Ease::InOutQuint)->unscaled();
}

inline void hideSlideInPopup(plat::Engine& e, plat::SceneObject* view) {
    e.tweens.killAll(view);
    e.tweens.localMove(e.scene.refOf(view), {-1500, view->position.y, view->position.z}, 0.75f)
        ->ease(plat::Ease::OutCubic)
        ->unscaled()
        ->onComplete([view] { view->active = false; });
}

} // namespace popups
