#pragma once
#include <algorithm>
#include <functional>
#include <limits>
#include <string>

#include "platform/scene.h"
#include "platform/tween.h"
#include "table/game_script.h"

// What the challenge dialogs build their panels from: their colours, named
// objects placed under a parent, texts, and buttons carrying a white label.
namespace dialog {

inline const plat::Color kWhite{1, 1, 1, 1};
inline const plat::Color kDim{0.75f, 0.78f, 0.86f, 1};
inline const plat::Color kGold{0.98f, 0.8f, 0.25f, 1};

struct Parts {
    plat::Scene& scene;
    float labelShare;                                      // a label's size, as a share of its button's height
    float labelInset;                                      // how much narrower than its button a label is
    float labelMax = std::numeric_limits<float>::max();    // and the largest it gets

    plat::SceneObject* make(plat::SceneObject* parent, const std::string& name, plat::Vec3 pos) const {
        auto o = scene.create(name, parent);
        o->position = pos;
        return o.get();
    }
    plat::SceneObject* text(plat::SceneObject* parent, const std::string& name, plat::Vec3 pos, float size, plat::Color c,
                            const std::string& s = "") const {
        auto o = make(parent, name, pos);
        o->text = plat::Text{s, size, c};
        return o;
    }
    plat::SceneObject* button(plat::SceneObject* parent, const std::string& name, const std::string& label, plat::Vec3 pos, plat::Vec2 size,
                              plat::Color c, std::function<void()> fn) const {
        auto b = make(parent, name, pos);
        b->size = size;
        b->image = plat::Image{"", c};
        b->button = plat::Button{true, std::move(fn)};
        auto t = text(b, "Text", {0, 0, 0}, std::min(labelMax, size.y * labelShare), kWhite, label);
        t->size = {size.x - labelInset, size.y};
        return b;
    }
};

// The navy full-height panel of a map dialog, hidden until shown.
inline plat::SceneObject* mapPanel(plat::Scene& scene, const std::string& name, int sortOrder) {
    auto* panel = scene.create(name, scene.find("Canvas")).get();
    panel->active = false;
    panel->sortOrder = sortOrder;
    panel->size = {960, 1500};
    panel->image = plat::Image{"", {0.1f, 0.14f, 0.27f, 1}};
    return panel;
}

// Fades the map behind a dialog from where it stands now: the map's one
// fade, so a fade of another screen still running stops first.
inline void fadeMap(GameScript& gs, float to, float seconds) { gs.fadeCalendarAlpha(to, seconds); }

} // namespace dialog
