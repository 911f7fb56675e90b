#pragma once
#include <functional>
#include <string>

#include "platform/engine.h"

namespace econ {

// Interface pieces of the economy's dialogs, on the reference canvas.
struct Ui {
    plat::Engine& engine;

    plat::SceneObject* panel(plat::SceneObject* parent, const std::string& name, plat::Vec2 size, plat::Color color = {0.09f, 0.12f, 0.2f, 1});
    plat::SceneObject* box(plat::SceneObject* parent, const std::string& name, plat::Vec3 pos, plat::Vec2 size, plat::Color color);
    plat::SceneObject* label(plat::SceneObject* parent, const std::string& name, plat::Vec3 pos, float fontSize, const std::string& text = "",
                             plat::Color color = {1, 1, 1, 1});
    plat::SceneObject* button(plat::SceneObject* parent, const std::string& name, const std::string& text, plat::Vec3 pos, plat::Vec2 size,
                              std::function<void()> onClick, plat::Color color = {0.2f, 0.55f, 0.3f, 1});
    // A heart: red when on, dark when off.
    plat::SceneObject* heart(plat::SceneObject* parent, const std::string& name, plat::Vec3 pos, bool on);
};

// The text of a button's label child.
void setButtonText(plat::SceneObject* button, const std::string& text);
std::string buttonText(const plat::SceneObject* button);
bool shown(const plat::SceneObject* obj);
void show(plat::SceneObject* obj, bool on);

// Popups: grow in on unscaled time (the game's time may stand still), and
// shrink out, then run the completion.
void showPopup(plat::Engine& engine, plat::SceneObject* obj, std::function<void()> onComplete = nullptr);
void hidePopup(plat::Engine& engine, plat::SceneObject* obj, std::function<void()> onComplete = nullptr);
constexpr float kPopupSeconds = 0.15f;

} // namespace econ
