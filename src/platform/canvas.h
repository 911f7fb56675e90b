#pragma once
#include <algorithm>

#include "platform/math.h"

namespace plat {

// An interface size that covers the whole window whatever its shape: for a
// full-screen backdrop or dim centred on the canvas.
constexpr Vec2 kWholeWindow{8000, 8000};

// The reference portrait canvas of interface objects (1080 x 1920, origin at
// its centre, y up) fitted uniformly into a screen and centred on it.
struct CanvasFit {
    static constexpr float kCanvasW = 1080, kCanvasH = 1920;
    float scale = 1, cx = 540, cy = 960;

    static CanvasFit fit(int screenW, int screenH) {
        CanvasFit f;
        f.scale = std::min(static_cast<float>(screenW) / kCanvasW, static_cast<float>(screenH) / kCanvasH);
        f.cx = static_cast<float>(screenW) / 2;
        f.cy = static_cast<float>(screenH) / 2;
        return f;
    }
    // Canvas units to screen pixels with a top-left origin, and back.
    Vec2 toPixels(Vec2 canvas) const { return {cx + canvas.x * scale, cy - canvas.y * scale}; }
    Vec2 toCanvas(Vec2 px) const { return {(px.x - cx) / scale, (cy - px.y) / scale}; }
};

// Where the immediate-mode pages (statistics, rules, trophies' list) draw:
// the whole window at the integer scale `retina` in a portrait window; in a
// wide one a portrait column centred on it, scaled by the window's height
// as a phone's page is by its width (a page 640 units high).
struct PageFrame {
    Rect area;
    float scale = 1;

    static constexpr float kPageH = 640, kPageW = 480;
    static PageFrame fit(int screenW, int screenH, int retina) {
        float w = static_cast<float>(screenW), h = static_cast<float>(screenH);
        if (screenW <= screenH) return {{0, 0, w, h}, static_cast<float>(retina)};
        float scale = h / kPageH;
        float width = std::min(w, kPageW * scale);
        return {{(w - width) / 2, 0, width, h}, scale};
    }
};

} // namespace plat
