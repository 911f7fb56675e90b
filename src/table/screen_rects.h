#pragma once
#include "platform/canvas.h"
#include "platform/engine.h"

// Screen rectangles of scene objects, for pages that draw immediately over
// them. Results are screen pixels with the origin at the top left, the
// rectangles of the immediate-mode GUI.

// The first rectangle in the object or below it (depth first): an interface
// object's `size`, or a world object's hit area. Interface rectangles go
// through the canvas, world ones through the camera. An object without any
// rectangle gives an empty one at (0, 0).
plat::Rect GetScreenRect(const plat::Engine& engine, const plat::SceneObject& obj);

// Immediate-mode coordinates are already screen pixels from the top left:
// the rectangle between the two corners, whichever way round they come.
plat::Rect toScreenRect(plat::Rect rect);
