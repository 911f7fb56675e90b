#include "table/screen_rects.h"

#include "shell_fixture.h"

namespace {
void expectRect(plat::Rect got, plat::Rect want) {
    EXPECT_NEAR(got.x, want.x, 1e-3);
    EXPECT_NEAR(got.y, want.y, 1e-3);
    EXPECT_NEAR(got.width, want.width, 1e-3);
    EXPECT_NEAR(got.height, want.height, 1e-3);
}
} // namespace

class ScreenRectTest : public ShellTest {};

TEST_F(ScreenRectTest, InterfaceRectanglesGoThroughTheFittedCanvas) {
    auto canvas = engine->scene.find("Canvas");
    auto panel = engine->scene.create("Panel", canvas);
    panel->position = {100, 200, 0};
    panel->size = {200, 100};
    struct Case { int w, h; plat::Rect want; };
    // Canvas 1080 x 1920 fitted by the smaller ratio and centred; y flips to top-left origin.
    for (Case c : {Case{1080, 1920, {540 + 0, 960 - 250, 200, 100}}, Case{540, 960, {270, 355, 100, 50}},
                   Case{1080, 2340, {540, 1170 - 250, 200, 100}}, Case{1920, 1080, {960 + 0 * 0.5625f, 540 - 250 * 0.5625f, 112.5f, 56.25f}}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        engine->setScreenSize(c.w, c.h);
        expectRect(GetScreenRect(*engine, *panel), c.want);
    }
}

TEST_F(ScreenRectTest, TheFirstRectangleBelowAnObjectCountsAndScaleApplies) {
    auto canvas = engine->scene.find("Canvas");
    auto holder = engine->scene.create("Holder", canvas);
    holder->position = {0, -100, 0};
    holder->scale = {2, 2, 1};
    auto empty = engine->scene.create("Empty", holder.get());
    auto inner = engine->scene.create("Inner", empty.get());
    inner->size = {50, 40};
    auto second = engine->scene.create("Second", holder.get());
    second->size = {500, 500};
    engine->setScreenSize(1080, 1920);
    // Inner at canvas (0, -100), 100 x 80 after the parent's scale.
    expectRect(GetScreenRect(*engine, *holder), {490, 1020, 100, 80});
    expectRect(GetScreenRect(*engine, *engine->scene.create("Bare", canvas)), {0, 0, 0, 0});
}

TEST_F(ScreenRectTest, WorldObjectsGoThroughTheCamera) {
    gs->createPiles();
    engine->setScreenSize(1080, 1920);
    gs->UsePortraitLayout();
    // Orthographic size 360 over 1920 pixels: 0.375 units per pixel, 8/3
    // pixels per unit. The stock (48 x 72 units) at (150, 200) under the
    // camera at y 10: centre x 540 + 150 * 8/3 = 940, centre y from the top
    // 960 - (200 - 10) * 8/3 = 453.333; 128 x 192 pixels.
    plat::SceneObject& stock = *gs->deckPile->gameobject;
    expectRect(GetScreenRect(*engine, stock), {876, 357.3333f, 128, 192});
}

TEST_F(ScreenRectTest, ImmediateModeRectanglesAreAlreadyScreenRectangles) {
    expectRect(toScreenRect({10, 20, 30, 40}), {10, 20, 30, 40});
    expectRect(toScreenRect({40, 60, -30, -40}), {10, 20, 30, 40});
}
