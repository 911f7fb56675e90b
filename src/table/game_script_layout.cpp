#include <algorithm>
#include <cmath>
#include <limits>

#include "table/screen_rects.h"
#include "table/game_script.h"
#include "platform/canvas.h"

namespace {

using plat::Vec3;

// The bar's items: its buttons in a row in portrait, in a column at the
// side. Other items (badges, pills) keep their offset from the nearest
// button, so they ride along.
constexpr float kBarColumnStep = 0.8f; // column y per row x

Vec3 barSlot(Vec3 p, bool toColumn) {
    return toColumn ? Vec3{0, -p.x * kBarColumnStep, p.z} : Vec3{-p.y / kBarColumnStep, 0, p.z};
}

void moveBarItems(plat::Scene& scene, plat::SceneObject* from, plat::SceneObject* to, bool toColumn) {
    if (!from || !to || from->children().empty()) return;
    std::vector<plat::SceneObject*> items, anchors;
    for (const auto& c : from->children()) {
        items.push_back(c.get());
        if (c->button) anchors.push_back(c.get());
    }
    std::vector<std::pair<plat::SceneObject*, Vec3>> placed;
    for (plat::SceneObject* c : items) {
        Vec3 p = c->position;
        if (!c->button && !anchors.empty()) {
            auto along = [toColumn](Vec3 v) { return toColumn ? v.x : v.y; };
            plat::SceneObject* b = *std::min_element(anchors.begin(), anchors.end(), [&](auto* a1, auto* a2) {
                return std::abs(along(a1->position) - along(p)) < std::abs(along(a2->position) - along(p));
            });
            p = barSlot(b->position, toColumn) + (p - b->position);
        } else if (c->button) {
            p = barSlot(p, toColumn);
        }
        placed.emplace_back(c, p);
    }
    for (auto& [c, p] : placed) {
        scene.setParent(c, to);
        c->position = p;
    }
}

constexpr float kPortraitColumnX0 = -150, kPortraitColumnStep = 50;
// The wide table's extent in table units: the top row's upper edge and a
// column of 19 face-up cards below the tableau row, with a margin.
constexpr float kWideTop = 244, kWideBottom = -248;
constexpr float kWideMinColumn = 540; // canvas units beside the table
// The information column's smallest text (the HUD's captions, 24 units)
// at least this many pixels high, as far as the column's width allows.
constexpr float kSideMinTextPixels = 13, kSideSmallestFont = 24;
// The band's pieces as (half width, distance from the middle) in canvas
// units over the map: the gem and lives counters, the social picture, the
// score, time and moves; and the least spread that keeps them apart.
constexpr float kBandPieces[][2] = {{130, 330}, {42, 458}, {90, 380}};
constexpr float kMinSpread = 0.45f, kColumnMargin = 30;

} // namespace

bool GameScript::usesLandscapeLayout() const { return engine.screenWidth() > engine.screenHeight(); }

GameScript::LayoutStamp GameScript::layoutStamp() const {
    LayoutStamp v{engine.camera.position, plat::Vec3{engine.camera.orthographicSize, 0, 0}};
    size_t i = 2;
    auto put = [&](const Pile* p) {
        if (p) v[i] = p->gameobject->position;
        ++i;
    };
    put(deckPile.get());
    put(wastePile.get());
    for (const auto& t : tablePile) put(t.get());
    for (const auto& t : suitPile) put(t.get());
    return v;
}

void GameScript::applyLayout() {
    bool wanted = isUpdateNeccessary;
    laidOutWidth_ = engine.screenWidth();
    laidOutHeight_ = engine.screenHeight();
    if (usesLandscapeLayout()) UseLandscapeLayout();
    else UsePortraitLayout();
    LayoutStamp stamp = layoutStamp();
    bool tweens = engine.tweens.running() > 0;
    if (!wanted && !tweens && !layoutTweensRan_ && stamp == layoutStamp_) isUpdateNeccessary = false;
    else pointerRecheck_ = true;
    layoutTweensRan_ = tweens;
    layoutStamp_ = stamp;
}

GameScript::LandscapeGeometry GameScript::landscapeGeometry() const {
    LandscapeGeometry g;
    float w = static_cast<float>(engine.screenWidth()), h = static_cast<float>(engine.screenHeight());
    if (w <= 0 || h <= 0) return g;
    float s = plat::CanvasFit::fit(engine.screenWidth(), engine.screenHeight()).scale;
    float tableW = 2 * (3 * g.tableStep + 24 + 8);
    float px = h / (kWideTop - kWideBottom);
    float minColumn = kWideMinColumn * s;
    if ((w - tableW * px) / 2 < minColumn) px = std::max(0.1f, (w - 2 * minColumn) / tableW);
    g.orthographicSize = h / px / 2;
    g.cameraY = kWideTop - g.orthographicSize;
    float column = std::max(0.0f, (w - tableW * px) / 2);
    g.columnW = column / s;
    float centre = (tableW * px / 2 + column / 2) / s;
    bool left = leftHandedToggle && leftHandedToggle->toggle && leftHandedToggle->toggle->isOn;
    g.menuX = left ? -centre : centre;
    g.infoX = -g.menuX;
    g.k = std::min(1.0f, g.columnW / 1100);
    // Bigger for legible text on a low window, the pieces drawn closer
    // together so that the band still fits its column.
    float halfColumn = g.columnW / 2 - kColumnMargin;
    float kMax = std::numeric_limits<float>::max();
    for (const auto& p : kBandPieces) kMax = std::min(kMax, halfColumn / (p[0] + kMinSpread * p[1]));
    float wanted = kSideMinTextPixels / (kSideSmallestFont * s);
    g.k = std::max(g.k, std::min(wanted, kMax));
    g.spread = 1;
    for (const auto& p : kBandPieces) g.spread = std::min(g.spread, (halfColumn / g.k - p[0]) / p[1]);
    g.spread = std::clamp(g.spread, kMinSpread, 1.0f);
    return g;
}

void GameScript::spreadChildren(plat::SceneObject* o, float spread) const {
    // Nothing was ever drawn closer together: every child is at its own place.
    if (!o || (spread == 1 && spreadX_.empty())) return;
    for (const auto& c : o->children()) {
        auto [it, fresh] = spreadX_.try_emplace(c.get(), SpreadX{c->position.x, c->position.x});
        // Moved by its owner since (or a new object in an old one's place).
        if (!fresh && c->position.x != it->second.applied) it->second.own = c->position.x;
        it->second.applied = it->second.own * spread;
        c->position.x = it->second.applied;
    }
}

void GameScript::UseLandscapeLayout() {
    bool left = leftHandedToggle && leftHandedToggle->toggle && leftHandedToggle->toggle->isOn;
    LandscapeGeometry g = landscapeGeometry();
    plat::SceneObject* bar = left ? landscapeMenu : landscapeMenuRight;
    plat::SceneObject* other = left ? landscapeMenuRight : landscapeMenu;
    if (portraitMenu) portraitMenu->active = false;
    if (other) {
        other->active = false;
        // Both side bars hold column slots: only the parent changes.
        if (bar) {
            std::vector<plat::SceneObject*> items;
            for (const auto& c : other->children()) items.push_back(c.get());
            for (plat::SceneObject* c : items) engine.scene.setParent(c, bar);
        }
    }
    if (bar) {
        bar->active = true;
        moveBarItems(engine.scene, portraitMenu, bar, true);
        float k = std::min(1.0f, g.columnW / 600);
        bar->position = {g.menuX, 0, 0};
        bar->scale = {k, k, 1};
    }
    engine.camera.orthographicSize = g.orthographicSize;
    engine.camera.position.y = g.cameraY;
    if (pauseTable) pauseTable->position.y = sceneLayout.pauseY;
    float half = static_cast<float>(engine.screenHeight()) / plat::CanvasFit::fit(engine.screenWidth(), engine.screenHeight()).scale / 2;
    for (auto& [o, d] : sceneLayout.top) {
        o->position = {g.infoX, half - d * g.k, o->position.z};
        o->scale = {g.k, g.k, 1};
        spreadChildren(o, g.spread);
    }

    if (!deckPile) return;
    float x0 = -3 * g.tableStep;
    for (size_t i = 0; i < tablePile.size(); ++i) tablePile[i]->gameobject->position.x = x0 + g.tableStep * static_cast<float>(i);
    for (size_t j = 0; j < 4; ++j)
        suitPile[j]->gameobject->position = {x0 + g.tableStep * static_cast<float>(j) + (left ? 3 * g.tableStep : 0), 200, -0.01f};
    deckPile->gameobject->position = {left ? x0 : -x0, 200, -0.01f};
    // The waste fans its last three cards 40 units towards the table's middle.
    wastePile->gameobject->position = {left ? x0 + g.tableStep + 40 : -x0 - g.tableStep, 200, -0.01f};
    isUpdateNeccessary = true;
}

void GameScript::placeOverTable(plat::SceneObject* o, plat::Vec3 canvasPos) const {
    if (!o) return;
    if (usesLandscapeLayout() && !(cs && cs->isShown())) {
        LandscapeGeometry g = landscapeGeometry();
        float half = static_cast<float>(engine.screenHeight()) / plat::CanvasFit::fit(engine.screenWidth(), engine.screenHeight()).scale / 2;
        o->position = {g.infoX + canvasPos.x * g.k * g.spread, half - (plat::CanvasFit::kCanvasH / 2 - canvasPos.y) * g.k, canvasPos.z};
        o->scale = {g.k, g.k, 1};
        spreadChildren(o, g.spread);
        return;
    }
    o->position = {canvasPos.x, topOverTableY(canvasPos.y), canvasPos.z};
    o->scale = {1, 1, 1};
    spreadChildren(o, 1);
}

void GameScript::UsePortraitLayout() {
    bool left = leftHandedToggle && leftHandedToggle->toggle && leftHandedToggle->toggle->isOn;
    if (portraitMenu) portraitMenu->active = true;
    if (landscapeMenu) landscapeMenu->active = false;
    if (landscapeMenuRight) landscapeMenuRight->active = false;
    // Back from a wide window: the bar's items in their row again, the top
    // band unscaled on the canvas's middle, the columns at their places.
    moveBarItems(engine.scene, landscapeMenu, portraitMenu, false);
    moveBarItems(engine.scene, landscapeMenuRight, portraitMenu, false);
    for (auto& [o, d] : sceneLayout.top) {
        o->position.x = 0;
        o->scale = {1, 1, 1};
        spreadChildren(o, 1);
    }
    if (deckPile)
        for (size_t i = 0; i < tablePile.size(); ++i)
            tablePile[i]->gameobject->position.x = kPortraitColumnX0 + kPortraitColumnStep * static_cast<float>(i);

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
    applyLayout();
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
