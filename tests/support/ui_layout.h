#pragma once
// Where the window puts interface objects, worked out without a window: each
// object's rectangle in screen pixels, the room a text takes at its font
// size, and the order the objects are drawn in (the last drawn is on top).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/engine.h"
#include "platform/scene.h"

namespace uitest {

// The screen sizes layouts are checked at: phones of two shapes, a tall
// phone and a tablet.
struct ScreenSize {
    int w, h;
};
inline const std::vector<ScreenSize>& screenSizes() {
    static const std::vector<ScreenSize> sizes{{540, 960}, {1080, 1920}, {1080, 2400}, {1536, 2048}};
    return sizes;
}

inline plat::CanvasFit fitOf(const plat::Engine& e) { return plat::CanvasFit::fit(e.screenWidth(), e.screenHeight()); }

// The object's rectangle in pixels, top-left origin, as the renderer lays it.
inline plat::Rect pixelRect(const plat::Engine& e, const plat::SceneObject& o) {
    plat::CanvasFit fit = fitOf(e);
    plat::Vec3 p = o.worldPosition(), s = o.worldScale();
    plat::Vec2 c = fit.toPixels({p.x, p.y});
    float w = o.size.x * std::abs(s.x) * fit.scale, h = o.size.y * std::abs(s.y) * fit.scale;
    return {c.x - w / 2, c.y - h / 2, w, h};
}

// Characters of a text as drawn: colour marks are not.
inline size_t glyphs(const std::string& t) {
    size_t n = 0;
    bool inMark = false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t.compare(i, 7, "<color=") == 0 || t.compare(i, 8, "</color>") == 0) inMark = true;
        if (inMark) {
            if (t[i] == '>') inMark = false;
            continue;
        }
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// The room a text takes: a generous 0.62 em a character and 1.25 em a line,
// wrapped at its rectangle's width when it has one, aligned as the renderer
// aligns it. Empty for an object without text.
inline plat::Rect textRect(const plat::Engine& e, const plat::SceneObject& o) {
    if (!o.text || o.text->text.empty()) return {};
    plat::Rect r = pixelRect(e, o);
    float px = o.text->fontSize * std::abs(o.worldScale().y) * fitOf(e).scale;
    float natural = static_cast<float>(glyphs(o.text->text)) * 0.62f * px;
    float w = natural, lines = 1;
    if (r.width > 0 && natural > r.width) {
        lines = std::ceil(natural / r.width);
        w = r.width;
    }
    float h = lines * 1.25f * px;
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    float x = cx - w / 2;
    if (o.text->alignment < 0) x = r.width > 0 ? r.x : cx;
    else if (o.text->alignment > 0) x = r.width > 0 ? r.x + r.width - w : cx - w;
    return {x, cy - h / 2, w, h};
}

inline bool overlap(plat::Rect a, plat::Rect b) {
    return a.width > 0 && b.width > 0 && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Inside, give or take half a pixel of rounding.
inline bool inside(plat::Rect in, plat::Rect out) {
    return in.x >= out.x - 0.5f && in.y >= out.y - 0.5f && in.x + in.width <= out.x + out.width + 0.5f &&
           in.y + in.height <= out.y + out.height + 0.5f;
}

inline bool contains(plat::Rect r, plat::Vec2 p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

inline plat::Vec2 centre(plat::Rect r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Active interface objects in the order they are drawn: roots by sort
// order, then each object before its children, siblings by sort order.
inline std::vector<const plat::SceneObject*> drawOrder(const plat::Scene& scene) {
    std::vector<const plat::SceneObject*> out;
    auto sorted = [](std::vector<const plat::SceneObject*> v) {
        std::stable_sort(v.begin(), v.end(), [](auto* a, auto* b) { return a->sortOrder < b->sortOrder; });
        return v;
    };
    auto walk = [&](auto& self, const plat::SceneObject& o) -> void {
        if (!o.active || o.destroyed()) return;
        out.push_back(&o);
        std::vector<const plat::SceneObject*> kids;
        for (auto& k : o.children()) kids.push_back(k.get());
        for (auto* k : sorted(kids)) self(self, *k);
    };
    std::vector<const plat::SceneObject*> roots;
    for (auto& r : scene.roots())
        if (r->layer == plat::Layer::UI) roots.push_back(r.get());
    for (auto* r : sorted(roots)) walk(walk, *r);
    return out;
}

// The topmost drawn picture or panel (an object with an image) under a pixel.
inline const plat::SceneObject* topmostImageAt(const plat::Engine& e, const plat::Scene& scene, plat::Vec2 px) {
    auto order = drawOrder(scene);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->image && contains(pixelRect(e, **it), px)) return *it;
    return nullptr;
}

inline bool isWithin(const plat::SceneObject* o, const plat::SceneObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

} // namespace uitest
