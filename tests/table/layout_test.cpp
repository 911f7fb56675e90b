#include "table_fixture.h"

#include "platform/canvas.h"

using LayoutTest = TableTest;

TEST_F(LayoutTest, CameraForScreenProportions) {
    start();
    struct Case { int w, h; float size, y; bool tall; };
    const Case cases[] = {
        {1536, 2048, 330, 20, false},  // tablet 1.33
        {1080, 2340, 400, -45, true},  // tall phone 2.17
        {1080, 1920, 360, 10, false},  // phone 1.78: size as the scene sets it
    };
    for (auto& c : cases) {
        engine->camera.orthographicSize = 360;
        engine->setScreenSize(c.w, c.h);
        gs->portraitMenu->scale = {1, 1, 1};
        gs->UsePortraitLayout();
        EXPECT_EQ(engine->camera.orthographicSize, c.size) << c.w << "x" << c.h;
        EXPECT_EQ(engine->camera.position.y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(gs->isIphoneX(), c.tall);
        EXPECT_EQ(gs->portraitMenu->scale.x, c.tall ? 0.9f : 1.0f);
    }
}

// A resize back from a tall phone or a tablet to 16:9 puts back the scene's
// own numbers: the layout changes them only for the proportions it handles.
TEST_F(LayoutTest, ResizingBackRestoresTheScenesValues) {
    start();
    auto expectScene = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(engine->camera.orthographicSize, 360);
        EXPECT_EQ(engine->camera.position.y, 10);
        EXPECT_EQ(gs->portraitMenu->scale.x, 1.0f);
        EXPECT_EQ(gs->portraitMenu->scale.y, 1.0f);
        EXPECT_EQ(gs->portraitMenu->position.y, -480);
        EXPECT_EQ(gs->pauseTable->position.y, 0);
    };
    engine->setScreenSize(1080, 1920);
    engine->step();
    expectScene("16:9 at the start");
    engine->setScreenSize(1080, 2340);
    engine->step();
    EXPECT_EQ(engine->camera.orthographicSize, 400);
    EXPECT_EQ(gs->portraitMenu->position.y, -505);
    EXPECT_EQ(gs->pauseTable->position.y, -14);
    engine->setScreenSize(1080, 1920);
    engine->step();
    expectScene("16:9 after the tall phone");
    engine->setScreenSize(1536, 2048);
    engine->step();
    EXPECT_EQ(engine->camera.orthographicSize, 330);
    engine->setScreenSize(1080, 1920);
    engine->step();
    expectScene("16:9 after the tablet");
}

// Interface anchored to the top or the bottom sits at the screen's edges.
// Canvas units to pixels: scale = min(w / 1080, h / 1920), origin at the
// screen's centre. At 1080 x 2400 the scale is 1 and the canvas reaches
// 1200 units up and down: the score row (60 below the top) is at pixel 60,
// the level header (140 below) at 140, and the menu bar (80 above the bottom
// edge, 0.9 high on a tall screen: 55 above it) at pixel 2400 - 55 = 2345.
TEST_F(LayoutTest, EdgeAnchoredInterfaceSitsAtTheRealEdges) {
    start();
    gs->levelHeader->active = true;
    struct Case { int w, h; float hudY, headerY, menuY; };
    const Case cases[] = {
        {1080, 2400, 60, 140, 2345},
        {1080, 1920, 60, 140, 1840},
        {540, 960, 30, 70, 920},
        // scale min(1.422, 1.0667) = 1.0667: the canvas is 1920 high on it.
        {1536, 2048, 64, 149.33f, 1962.67f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        engine->setScreenSize(c.w, c.h);
        engine->step();
        plat::CanvasFit fit = plat::CanvasFit::fit(c.w, c.h);
        auto pixelY = [&](const plat::SceneObject* o) { return fit.toPixels({0, o->worldPosition().y}).y; };
        EXPECT_NEAR(pixelY(gs->hud.scoreText), c.hudY, 0.05);
        EXPECT_NEAR(pixelY(gs->levelHeader), c.headerY, 0.05);
        EXPECT_NEAR(pixelY(gs->portraitMenu), c.menuY, 0.05);
        // The header's text ends above the foundation row's top edge.
        float cardTop = static_cast<float>(c.h) - engine->camera.worldToScreen({0, 200 + 36, 0}).y;
        EXPECT_LT(pixelY(gs->levelHeader) + gs->levelHeader->text->fontSize * fit.scale / 2, cardTop);
    }
}

TEST_F(LayoutTest, LeftHandedPlacement) {
    start();
    gs->leftHandedToggle->toggle->isOn = true;
    gs->updateForLeftRightHand();
    EXPECT_EQ(engine->settings().getInt("leftHandToggleOn"), 1);
    EXPECT_EQ(gs->deckPile->position().x, -150);
    EXPECT_EQ(gs->wastePile->position().x, -60);
    std::vector<float> xs;
    for (auto& s : gs->suitPile) xs.push_back(s->position().x);
    EXPECT_EQ(xs, (std::vector<float>{0, 50, 100, 150}));
    gs->leftHandedToggle->toggle->isOn = false;
    gs->updateForLeftRightHand();
    EXPECT_EQ(gs->deckPile->position().x, 150);
    EXPECT_EQ(gs->wastePile->position().x, 100);
    EXPECT_EQ(gs->suitPile[0]->position().x, -150);
}

TEST_F(LayoutTest, DrawTogglesFollowTheStoredModeWithAGuard) {
    start();
    // The in-game toggles are wired to setCardsToDraw, as the scene does.
    gs->draw3Toggle->toggle->onValueChanged = [this](bool on) { gs->setCardsToDraw(on ? 3 : 1); };
    gs->draw1Toggle->toggle->onValueChanged = [this](bool on) { gs->setCardsToDraw(on ? 1 : 3); };
    engine->settings().setInt("isDraw3", 1);
    gs->refreshDrawToggles();
    EXPECT_EQ(gs->cardsToDraw, 3);
    EXPECT_TRUE(gs->draw3Toggle->toggle->isOn);
    EXPECT_FALSE(gs->startGameDraw1Toggle->toggle->isOn);
    EXPECT_TRUE(gs->skipAheadDraw3Toggle->toggle->isOn);
    // The toggles' own notifications were not taken for the player's change.
    EXPECT_FALSE(gs->changedSetCardsToDrawThisRound);

    // A second refresh within 0.25 s does nothing.
    engine->settings().setInt("isDraw3", 0);
    engine->steps(6); // 0.1 s
    gs->refreshDrawToggles();
    EXPECT_EQ(gs->cardsToDraw, 3);
    EXPECT_TRUE(gs->draw3Toggle->toggle->isOn);
    // Within the guard a toggle change is not the player's.
    gs->draw1Toggle->toggle->set(true);
    EXPECT_FALSE(gs->changedSetCardsToDrawThisRound);
    EXPECT_EQ(gs->cardsToDraw, 3);
    gs->draw1Toggle->toggle->isOn = false;
    engine->steps(12); // past 0.25 s
    gs->refreshDrawToggles();
    EXPECT_EQ(gs->cardsToDraw, 1);
    EXPECT_TRUE(gs->draw1Toggle->toggle->isOn);
    EXPECT_FALSE(gs->draw3Toggle->toggle->isOn);
    EXPECT_FALSE(gs->changedSetCardsToDrawThisRound);
    engine->steps(16);
    // Now a toggle change is the player's.
    gs->draw3Toggle->toggle->set(true);
    EXPECT_TRUE(gs->changedSetCardsToDrawThisRound);
    EXPECT_EQ(gs->cardsToDraw, 3);
    EXPECT_EQ(engine->settings().getInt("isDraw3"), 1);
}

TEST(Retina, SmallerSideOver320) {
    struct Case { int w, h, retina; };
    const Case cases[] = {{1080, 1920, 3}, {300, 500, 1}, {1920, 1080, 3}, {540, 960, 1}, {640, 960, 2}, {319, 2000, 1}};
    for (auto& c : cases) EXPECT_EQ(GameScript::retinaFor(c.w, c.h), c.retina) << c.w << "x" << c.h;
}

TEST_F(LayoutTest, TallScreensKeepTheMenuBarAtTheBottom) {
    start();
    float normal = gs->portraitMenu->worldPosition().y;
    engine->setScreenSize(1080, 2340);
    gs->UsePortraitLayout();
    float tall = gs->portraitMenu->worldPosition().y;
    EXPECT_EQ(gs->portraitMenu->position.y, -505);
    // Both lie in the lowest tenth of the 1920-unit canvas.
    EXPECT_LT(normal, -960 + 192);
    EXPECT_LT(tall, -960 + 192);
}

// The cards are laid out on the frame after what they lie on changed, not on
// every frame: whatever changes a pile, a card's face or the layout must be
// seen. After one frame each card is where a full layout puts it.
TEST_F(LayoutTest, CardsFollowEveryChangeOnTheNextFrame) {
    struct Case {
        const char* name;
        std::function<void(GameScript&, plat::HeadlessEngine&)> change;
    };
    const Case cases[] = {
        {"a stock card put on a column by the pile alone", [](GameScript& g, plat::HeadlessEngine&) {
             Card* c = g.deckPile->getCard();
             c->setVisible(true);
             g.tablePile[0]->addCard(c);
         }},
        {"a column's bottom card turned face up", [](GameScript& g, plat::HeadlessEngine&) { g.tablePile[6]->cards.front()->setVisible(true); }},
        {"a column cleared into the stock", [](GameScript& g, plat::HeadlessEngine&) {
             std::vector<Card*> moved = g.tablePile[3]->cards;
             g.tablePile[3]->Clear();
             for (Card* c : moved) g.deckPile->addCard(c);
         }},
        {"the window turned to landscape", [](GameScript&, plat::HeadlessEngine& e) { e.setScreenSize(1920, 1080); }},
        {"a tall phone", [](GameScript&, plat::HeadlessEngine& e) { e.setScreenSize(1080, 2340); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeWorld();
        start();
        engine->steps(120); // the deal settles
        c.change(*gs, *engine);
        engine->step();
        std::vector<plat::Vec3> shown;
        for (Card* card : gs->cardList) shown.push_back(card->gameobject->position);
        gs->updateCards(true);
        for (size_t i = 0; i < gs->cardList.size(); ++i) EXPECT_EQ(shown[i], gs->cardList[i]->gameobject->position) << gs->cardList[i]->gameobject->name;
    }
}
