/*
 * Builds the economy's dialog pieces as scene objects on the UI layer and animates popups in and
 * out. Each builder creates an object under the given parent, fills in its picture, text or
 * button, and returns a raw pointer that does not keep the object alive. Buttons and hearts are a
 * box with a label child. A panel starts inactive, so it stays unseen until showPopup or show
 * turns it on.
 */
#include "economy/economy_ui.h"

namespace econ {

plat::SceneObject* Ui::panel(plat::SceneObject* parent, const std::string& name, plat::Vec2 size, plat::Color color) {
    auto o = engine.scene.create(name, parent, plat::Layer::UI);
    o->active = false;
    o->size = size;
    o->image = plat::Image{"", color};
    o->sortOrder = 50;
    o->modal = true;
    return o.get();
}

plat::SceneObject* Ui::box(plat::SceneObject* parent, const std::string& name, plat::Vec3 pos, plat::Vec2 size, plat::Color color) {
    auto o = engine.scene.create(name, parent, plat::Layer::UI);
    o->position = pos;
    o->size = size;
    o->image = plat::Image{"", color};
    return o.get();
}

plat::SceneObject* Ui::label(plat::SceneObject* parent, const std::string& name, plat::Vec3 pos, float fontSize, const std::string& text,
                             plat::Color color) {
    auto o = engine.scene.create(name, parent, plat::Layer::UI);
    o->position = pos;
    o->text = plat::Text{text, fontSize, color};
    return o.get();
}

plat::SceneObject* Ui::button(plat::SceneObject* parent, const std::string& name, const std::string& text, plat::Vec3 pos, plat::Vec2 size,
                              std::function<void()> onClick, plat::Color color) {
    auto b = box(parent, name, pos, size, color);
    b->button = plat::Button{true, std::move(onClick)};
    // The label takes 40% of the button's height, at most 40: a height of 90 gives 36, while 130
    // would give 52 and is cut to 40. The child's name is what setButtonText and buttonText search
    // for.
    label(b, "Text", {0, 0, 0}, std::min(40.0f, size.y * 0.4f), text);
    return b;
}

plat::SceneObject* Ui::heart(plat::SceneObject* parent, const std::string& name, plat::Vec3 pos, bool on) {
    auto h = box(parent, name, pos, {90, 90}, on ? plat::Color{0.9f, 0.15f, 0.25f, 1} : plat::Color{0.25f, 0.25f, 0.3f, 1});
    label(h, "Glyph", {0, 0, 0}, 60, on ? "\u2665" : "\u2661", {1, 1, 1, 1});
    return h;
}

void setButtonText(plat::SceneObject* button, const std::string& text) {
    if (!button) return;
    if (auto* t = button->find("Text"); t && t->text) t->text->text = text;
}

std::string buttonText(const plat::SceneObject* button) {
    if (!button) return "";
    auto* t = button->find("Text");
    return t && t->text ? t->text->text : "";
}

bool shown(const plat::SceneObject* obj) { return obj && obj->activeInHierarchy(); }

void show(plat::SceneObject* obj, bool on) {
    if (obj) obj->active = on;
}

void showPopup(plat::Engine& engine, plat::SceneObject* obj, std::function<void()> onComplete) {
    if (!obj) return;
    auto ref = engine.scene.refOf(obj);
    // Without this, a shrink still running could reach its end after the popup is shown again and
    // switch it off.
    engine.tweens.killAll(obj, false);
    obj->active = true;
    obj->scale = {0.6f, 0.6f, 1};
    auto t = engine.tweens.scaleTo(ref, {1, 1, 1}, kPopupSeconds)->ease(plat::Ease::OutBack)->unscaled();
    if (onComplete) t->onComplete(std::move(onComplete));
}

void hidePopup(plat::Engine& engine, plat::SceneObject* obj, std::function<void()> onComplete) {
    if (!obj) return;
    auto ref = engine.scene.refOf(obj);
    engine.tweens.killAll(obj, false);
    // The object stays active until the shrink ends, so shown() still reports true for
    // kPopupSeconds. The scale goes back to 1 so that a later plain show() brings it up at full
    // size.
    engine.tweens.scaleTo(ref, {0.6f, 0.6f, 1}, kPopupSeconds)->ease(plat::Ease::InQuad)->unscaled()->onComplete([obj, onComplete] {
        obj->active = false;
        obj->scale = {1, 1, 1};
        if (onComplete) onComplete();
    });
}

} // namespace econ
