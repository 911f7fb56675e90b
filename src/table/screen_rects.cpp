/*
 * Turns a scene object into a pixel rectangle measured from the top left of the screen. It picks
 * the first usable rectangle in the object's tree, projects two opposite corners through the
 * canvas or the camera, and flips y at the end.
 */
#include "table/screen_rects.h"

#include <algorithm>
#include <cmath>

namespace {

// The object itself wins over its children. An interface object counts as soon as either side of
// its size is non-zero.
const plat::SceneObject* firstRect(const plat::SceneObject& o) {
    bool has = o.layer == plat::Layer::UI ? (o.size.x != 0 || o.size.y != 0) : o.hitArea.has_value();
    if (has) return &o;
    for (auto& c : o.children())
        if (auto* f = firstRect(*c)) return f;
    return nullptr;
}

// Rectangle between two screen points given with the origin at the bottom left.
plat::Rect flipped(float screenH, plat::Vec2 topLeft, plat::Vec2 bottomRight) {
    // With a screen height of 1000, corners at y 900 and 700 become 100 and 300, giving a height
    // of 200.
    plat::Vec2 tl{topLeft.x, screenH - topLeft.y}, br{bottomRight.x, screenH - bottomRight.y};
    return {tl.x, tl.y, br.x - tl.x, br.y - tl.y};
}
} // namespace


plat::Rect GetScreenRect(const plat::Engine& engine, const plat::SceneObject& obj) {
    const plat::SceneObject* o = firstRect(obj);
    if (!o) return {};
    plat::Vec3 p = o->worldPosition();
    plat::Vec3 s = o->worldScale();
    float screenH = static_cast<float>(engine.screenHeight());
    if (o->layer == plat::Layer::UI) {
        // The canvas draws straight onto the screen.
        plat::CanvasFit fit = plat::CanvasFit::fit(engine.screenWidth(), engine.screenHeight());
        // The position is taken as the centre; abs keeps the half sizes positive under a mirrored,
        // negative scale.
        float hw = std::abs(o->size.x * s.x) / 2, hh = std::abs(o->size.y * s.y) / 2;
        auto toScreen = [&](float x, float y) { return plat::Vec2{fit.cx + x * fit.scale, fit.cy + y * fit.scale}; };
        return flipped(screenH, toScreen(p.x - hw, p.y + hh), toScreen(p.x + hw, p.y - hh));
    }
    float hw = std::abs(o->hitArea->width * s.x) / 2, hh = std::abs(o->hitArea->height * s.y) / 2;
    plat::Vec3 tl = engine.camera.worldToScreen({p.x - hw, p.y + hh, p.z});
    plat::Vec3 br = engine.camera.worldToScreen({p.x + hw, p.y - hh, p.z});
    return flipped(screenH, {tl.x, tl.y}, {br.x, br.y});
}

plat::Rect toScreenRect(plat::Rect r) {
    // A width of -20 at x 50 becomes x 30 with width 20.
    float x0 = std::min(r.x, r.x + r.width), x1 = std::max(r.x, r.x + r.width);
    float y0 = std::min(r.y, r.y + r.height), y1 = std::max(r.y, r.y + r.height);
    return {x0, y0, x1 - x0, y1 - y0};
}
