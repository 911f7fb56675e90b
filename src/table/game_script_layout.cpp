#include <algorithm>

#include "table/screen_rects.h"
#include "table/game_script.h"
#include "platform/canvas.h"

void GameScript::UsePortraitLayout() {
    bool left = leftHandedToggle && leftHandedToggle->toggle && leftHandedToggle->toggle->isOn;
    if (portraitMenu) portraitMenu->active = true;
    if (landscapeMenu) landscapeMenu->active = false;
    if (landscapeMenuRight) landscapeMenuRight->active = false;

    float w = static_cast<float>(engine.screenWidth()), h = static_cast<float>(engine.screenHeight());
    float longSide = std::max(w, h), shortSide = std::min(w, h);
    // The scene's own values first: a resize back from a tablet or a tall
    // screen must not keep their numbers.
    engine.camera.orthographicSize = sceneLayout.orthographicSize;
    if (pauseTable) pauseTable->position.y = sceneLayout.pauseY;
    if (portraitMenu) {
        portraitMenu->scale = sceneLayout.menuScale;
        portraitMenu->position.y = sceneLayout.menuY;
    }
    // Interface anchored to an edge sits at the screen's real edge: the
    // canvas is fitted by its width or height, whichever is tighter, and
    // reaches past its 1920 units on a taller screen.
    if (w > 0 && h > 0) {
        plat::CanvasFit fit = plat::CanvasFit::fit(engine.screenWidth(), engine.screenHeight());
        float half = h / fit.scale / 2;
        for (auto& [o, d] : sceneLayout.top) o->position.y = half - d;
        for (auto& [o, d] : sceneLayout.bottom) o->position.y = d - half;
    }
    float c = 10;
    if (shortSide > 0 && longSide / shortSide < 1.6f) {
        engine.camera.orthographicSize = 330;
        c = 20;
    }
    if (isIphoneX()) {
        engine.camera.orthographicSize = 400;
        if (pauseTable) pauseTable->position.y = -14;
        if (portraitMenu) {
            portraitMenu->scale = {0.9f, 0.9f, portraitMenu->scale.z};
            portraitMenu->position.y = -505;
        }
        c = -45;
    }
    engine.camera.position.y = c;

    if (!deckPile) return;
    for (size_t j = 0; j < 4; ++j) {
        plat::Vec3 p = suitePilePositionsPortrait[j];
        if (left) p.x += 150;
        suitPile[j]->gameobject->position = p;
    }
    deckPile->gameobject->position = {left ? -150.0f : 150.0f, 200, -0.01f};
    wastePile->gameobject->position = {left ? -60.0f : 100.0f, 200, -0.01f};
    isUpdateNeccessary = true;
}

float GameScript::topOverTableY(float canvasY) const {
    int w = engine.screenWidth(), h = engine.screenHeight();
    if ((cs && cs->isShown()) || w <= 0 || h <= 0) return canvasY;
    plat::CanvasFit fit = plat::CanvasFit::fit(w, h);
    return static_cast<float>(h) / fit.scale / 2 - (plat::CanvasFit::kCanvasH / 2 - canvasY);
}

bool GameScript::isIphoneX() const {
    float w = static_cast<float>(engine.screenWidth()), h = static_cast<float>(engine.screenHeight());
    float shortSide = std::min(w, h);
    return shortSide > 0 && std::max(w, h) / shortSide > 2.0f;
}

void GameScript::updateForLeftRightHand() {
    bool on = leftHandedToggle && leftHandedToggle->toggle && leftHandedToggle->toggle->isOn;
    engine.settings().setInt("leftHandToggleOn", on ? 1 : 0);
    engine.settings().save();
    UsePortraitLayout();
}

void GameScript::refreshDrawToggles() {
    // A refresh within 0.25 s of the last one does nothing.
    if (!shouldUpdateSetCardsToDraw) return;
    cardsToDraw = engine.settings().getInt("isDraw3", 0) == 1 ? 3 : 1;
    // The toggles report their own changes; for a moment those are not the
    // player's choice and setCardsToDraw ignores them.
    shouldUpdateSetCardsToDraw = false;
    bool one = cardsToDraw == 1;
    for (auto* t : {draw1Toggle, startGameDraw1Toggle, skipAheadDraw1Toggle})
        if (t && t->toggle) t->toggle->set(one);
    for (auto* t : {draw3Toggle, startGameDraw3Toggle, skipAheadDraw3Toggle})
        if (t && t->toggle) t->toggle->set(!one);
    RunOnMainAfter(0.25f, [this] { shouldUpdateSetCardsToDraw = true; });
}

plat::Rect GameScript::GetScreenRect(const plat::SceneObject& obj) const { return ::GetScreenRect(engine, obj); }

plat::Rect GameScript::toScreenRect(plat::Rect rect) { return ::toScreenRect(rect); }

int GameScript::retinaFor(int screenWidth, int screenHeight) {
    int smaller = std::min(screenWidth, screenHeight);
    return smaller < 320 ? 1 : smaller / 320;
}
