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

} // namespace plat
