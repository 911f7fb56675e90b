/*
 * Drives the map screen the way a player would and checks what it draws and how it reacts to taps,
 * drags, arrows and dialogs. Two routes are used: frame() draws the map once into a recording GUI
 * and returns the entries, while engine->step() runs the whole scene, including timers, slides and
 * widget updates. Layout checks compare recorded rectangles with calcVisibleMapArea() and
 * calcItemArea(), whose results depend on the castle and footer images placed by gapOf(). Outside
 * services are stood in for by hooks, which the screen asks again as it steps, so changing a
 * captured variable and stepping once is enough to see the effect.
 */
#include <cmath>

#include "map_fixture.h"
#include "platform/log.h"
#include "ui_layout.h"

using GS = GameScript::GameState;

// SetUp() has already started the map, so the tests find it shown at velmark 1 and change its
// state from there.
class ScreenTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        start();
    }
    // Puts the footer so that `gap` screen pixels lie between it and the castle.
    void gapOf(float gap) {
        plat::Rect castle = gs->GetScreenRect(*cs->mainCastleImage);
        float bottom = castle.y + castle.height;
        // Screen y runs down from the top while canvas y runs up from the centre, hence 960 minus
        // the pixel row. With the castle ending at row 300 and a gap of 500, the footer's top is
        // at 960 - 800 = 160.
        float footerTopCanvas = 960 - (bottom + gap); // a 1080 x 1920 screen: one pixel a canvas unit
        // The position is the image's centre, half a height below its top.
        cs->velmarkFooterImage->position.y = footerTopCanvas - cs->velmarkFooterImage->size.y / 2;
    }
    // A tap to be tested is set with press() before this call, because the buttons react while
    // they are being drawn.
    std::vector<plat::RecordingGui::Entry> frame() {
        engine->recordingGui().beginFrame();
        cs->showCalendarScreenGUI(1);
        return engine->recordingGui().entries();
    }
};

TEST_F(ScreenTest, MarkerGeometryOnAWideScreen) {
    gapOf(500);
    auto a = cs->calcVisibleMapArea();
    // A tenth of the 1080 pixels stays free on either side: 108, leaving 864.
    EXPECT_EQ(a.x, 108);
    EXPECT_EQ(a.w, 864);
    EXPECT_FLOAT_EQ(a.h, 500);
    EXPECT_FLOAT_EQ(a.scaleFactor, 1);
    EXPECT_FLOAT_EQ(a.retina, 2);
    auto it = cs->calcItemArea(a.x, a.w, a.scaleFactor);
    EXPECT_FLOAT_EQ(it.itemW, 70);
    EXPECT_FLOAT_EQ(it.itemH, 54);
    EXPECT_FLOAT_EQ(it.spacingX, 85);
    EXPECT_FLOAT_EQ(it.spacingY, 65);
    // The item origin belongs to level 1 in the bottom row, three row steps of 65 below the top
    // margin of 4, so y = 199. Higher rows subtract from it.
    EXPECT_FLOAT_EQ(it.itemY, 4 + 65 * 3);                    // velmark 1 is four rows tall
    EXPECT_FLOAT_EQ(it.itemX, 864.0f / 2 + 108 - 35 + 0 - 3); // and one column wide
    cs->deltaX = -40;
    // A sideways drag shifts the whole area: 108 - 40 = 68.
    EXPECT_EQ(cs->calcVisibleMapArea().x, 68);
}

TEST_F(ScreenTest, TheAreaIsEmptyWithoutItsImages) {
    // A castle without size gives no area to measure; the result is then empty, with a scale of 1
    // rather than 0.
    cs->mainCastleImage->size = {0, 0};
    auto a = cs->calcVisibleMapArea();
    EXPECT_EQ(a.w, 0);
    EXPECT_EQ(a.h, 0);
    EXPECT_EQ(a.scaleFactor, 1);
}

TEST_F(ScreenTest, VelmarkOneShowsItsPathAndMarkers) {
    gapOf(500);
    // Without scrolling, the recorded rectangles equal the computed item positions.
    cs->calendarScrollPos = {0, 0};
    // Level 1 is gold and level 2 silver, so level 3 is the current one and level 4 is still
    // locked.
    setBits(0, 0b01, 0b10);
    auto e = frame();
    std::vector<std::string> markers;
    std::vector<plat::Rect> rects;
    for (auto& x : e)
        if (x.kind == "texture" && x.text.find("marker_") != std::string::npos) {
            // The part of the texture name after the last underscore is the marker's state.
            markers.push_back(x.text.substr(x.text.rfind('_') + 1));
            rects.push_back(x.rect);
        }
    EXPECT_EQ(markers, (std::vector<std::string>{"gold", "silver", "current", "locked"}));
    // Level 1 at the bottom, each next one a row higher.
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_FLOAT_EQ(rects[0].y, 4 + 65 * 3);
    // Three rows up from 199: 199 - 3 * 65 = 4.
    EXPECT_FLOAT_EQ(rects[3].y, 4);
    EXPECT_FLOAT_EQ(rects[0].width, 70);
    // Only the current marker carries its number, in the level-number style.
    int labels = 0;
    for (auto& x : e)
        if (x.kind == "label") {
            ++labels;
            EXPECT_EQ(x.text, "3");
            EXPECT_FLOAT_EQ(x.style.fontSize, 40);
        }
    EXPECT_EQ(labels, 1);
    int connectors = 0;
    for (auto& x : e) connectors += x.kind == "texture" && x.text.find("connector_vertical") != std::string::npos;
    EXPECT_EQ(connectors, 4);
}

// Velmark 1 has no crowns here, so velmark 2 is closed: its first level must not be shown as
// current, and all eleven markers are locked.
TEST_F(ScreenTest, AClosedVelmarkShowsEveryOpenLevelLocked) {
    gapOf(500);
    cs->currentVelmarkIndex = 1;
    cs->ReStart();
    auto e = frame();
    int locked = 0, current = 0;
    for (auto& x : e) {
        locked += x.kind == "texture" && x.text.find("marker_locked") != std::string::npos;
        current += x.kind == "texture" && x.text.find("marker_current") != std::string::npos;
    }
    EXPECT_EQ(locked, 11);
    EXPECT_EQ(current, 0);
}

TEST_F(ScreenTest, MarkersAboveTheViewFadeOut) {
    gapOf(200);
    // Conquering velmark 1 opens velmark 2, whose path is tall enough to reach above the scrolled
    // view.
    setBits(0, 0b1111, 0);
    setBits(1, 0, 0);
    cs->currentVelmarkIndex = 1;
    cs->ReStart();
    cs->calendarScrollPos = {0, 100};
    auto e = frame();
    for (auto& x : e) {
        if (x.kind != "texture" || x.text.find("marker_") == std::string::npos) continue;
        float my = x.rect.y;
        if (my >= 100) EXPECT_FLOAT_EQ(x.color.a, 1) << my;
        else {
            // The fade covers the 26 pixels (0.4 of a row) above the view's top edge at 100, and
            // the alpha is squared. A marker at y = 87 has t = 13 / 26 = 0.5 and alpha 0.25; at 74
            // and above that it is invisible.
            float t = std::clamp((my - 100 + 65 * 0.4f) / (65 * 0.4f), 0.0f, 1.0f);
            EXPECT_NEAR(x.color.a, t * t, 1e-4) << my;
        }
    }
}

TEST_F(ScreenTest, TappingTheCurrentMarkerOpensTheStartPrompt) {
    gapOf(500);
    // The button is addressed by the level's number; level 1 is current on a fresh record.
    engine->recordingGui().press("1");
    frame();
    EXPECT_TRUE(cs->startPromptShown());
    EXPECT_EQ(cs->indexSelected, 0);
    auto a = cs->calcVisibleMapArea();
    auto it = cs->calcItemArea(a.x, a.w, a.scaleFactor);
    // The prompt is given the marker's centre, half of its 70 pixels from its left edge.
    EXPECT_FLOAT_EQ(cs->currentItemScreenX, it.itemX + 35);
    // A locked marker takes no tap.
    cs->closeStartGamePrompt(true);
    // Lets the closing prompt finish, so the refused tap below is down to the locked marker and
    // not to a prompt still on its way out.
    engine->steps(30);
    engine->recordingGui().press("3");
    frame();
    EXPECT_FALSE(cs->startPromptShown());
}

// Two pixels leave the mode undecided and the scroll untouched; four commit it, and the whole four
// pixels are applied, not just the part above the threshold. The larger movement picks the
// direction: -10 across against 4 down is horizontal, and deltaX takes half of it, -5.
TEST_F(ScreenTest, ScrollCommitsAfterThreePixels) {
    cs->scrollMode = calendarScript::ScrollMode::unknown;
    float y0 = cs->calendarScrollPos.y;
    EXPECT_FALSE(cs->processScrollingMode(0, 2, true, false));
    EXPECT_EQ(cs->calendarScrollPos.y, y0);
    EXPECT_TRUE(cs->processScrollingMode(0, 4, true, false));
    EXPECT_EQ(cs->scrollMode, calendarScript::ScrollMode::vertical);
    EXPECT_EQ(cs->calendarScrollPos.y, y0 + 4);
    // Sideways first: a horizontal swipe moves the whole path at half speed.
    cs->scrollMode = calendarScript::ScrollMode::unknown;
    EXPECT_TRUE(cs->processScrollingMode(-10, 4, true, false));
    EXPECT_EQ(cs->scrollMode, calendarScript::ScrollMode::horizontal);
    EXPECT_EQ(cs->deltaX, -5);
}

TEST_F(ScreenTest, TheTableHandsTheDragToTheMap) {
    engine->pointerTo({500, 800});
    engine->pointerDown();
    // Each pointer change gets its own step, because the table passes the drag on as it steps.
    engine->step();
    engine->pointerTo({500, 802});
    engine->step();
    // Two pixels so far are too few; the next move brings the total to five.
    EXPECT_EQ(cs->scrollMode, calendarScript::ScrollMode::unknown);
    engine->pointerTo({500, 805}); // the small moves add up
    engine->step();
    EXPECT_EQ(cs->scrollMode, calendarScript::ScrollMode::vertical);
    engine->pointerUp();
    engine->step();
}

TEST_F(ScreenTest, SwipeReleaseSlidesOrDecays) {
    // The threshold is an eighth of the screen width, so the numbers below hold for this width
    // alone.
    ASSERT_EQ(engine->screenWidth(), 1080); // threshold 135
    setBits(0, 0b1111, 0);
    cs->scrollMode = calendarScript::ScrollMode::horizontal;
    cs->deltaX = -100;
    cs->processScrollingMode(0, 0, false, false);
    // A release short of the threshold springs back by a factor of 0.66 a call: -100 becomes -66.
    EXPECT_FLOAT_EQ(cs->deltaX, -66);
    EXPECT_FALSE(cs->isSwitchingMonths);
    for (int i = 0; i < 20; ++i) cs->processScrollingMode(0, 0, false, false);
    // After 21 calls the factor alone would leave about 0.016, so an exact 0 shows that a small
    // remainder is snapped away, and the mode is released with it.
    EXPECT_EQ(cs->deltaX, 0);
    EXPECT_EQ(cs->scrollMode, calendarScript::ScrollMode::unknown);

    cs->scrollMode = calendarScript::ScrollMode::horizontal;
    // Past the 135 threshold, so the release slides to the next velmark instead of springing back.
    cs->deltaX = -150;
    cs->processScrollingMode(0, 0, false, false);
    EXPECT_TRUE(cs->isSwitchingMonths);
    // The slide takes many steps; the limit of 200 makes a stuck one fail instead of hanging.
    ASSERT_TRUE(engine->stepUntil([&] { return !cs->isSwitchingMonths; }, 200));
    EXPECT_EQ(cs->currentVelmarkIndex, 1);
    EXPECT_EQ(cs->deltaX, 0);
    // And back to the right.
    cs->scrollMode = calendarScript::ScrollMode::horizontal;
    // A drag to the right has a positive deltaX and leads to the previous velmark.
    cs->deltaX = 150;
    cs->processScrollingMode(0, 0, false, false);
    ASSERT_TRUE(engine->stepUntil([&] { return !cs->isSwitchingMonths; }, 200));
    EXPECT_EQ(cs->currentVelmarkIndex, 0);
}

TEST_F(ScreenTest, NothingPastTheLastVelmark) {
    // Index 49 is the last of fifty velmarks.
    cs->currentVelmarkIndex = 49;
    cs->ReStart();
    EXPECT_FALSE(cs->right->button->interactable);
    EXPECT_TRUE(cs->left->button->interactable);
    cs->onMonthNext();
    EXPECT_FALSE(cs->isSwitchingMonths);
    cs->scrollMode = calendarScript::ScrollMode::horizontal;
    // More than twice the threshold, yet there is no velmark to slide to, so it springs back like
    // a short swipe: -300 * 0.66 = -198.
    cs->deltaX = -300;
    cs->processScrollingMode(0, 0, false, false);
    EXPECT_FALSE(cs->isSwitchingMonths);
    EXPECT_FLOAT_EQ(cs->deltaX, -198);
    EXPECT_EQ(cs->currentVelmarkIndex, 49);
    cs->currentVelmarkIndex = 0;
    cs->ReStart();
    EXPECT_FALSE(cs->left->button->interactable);
    // Even the forced variant must not go below index 0.
    cs->onMonthPrevForced();
    EXPECT_FALSE(cs->isSwitchingMonths);
    EXPECT_EQ(cs->currentVelmarkIndex, 0);
}

// Puts up one obstacle at a time and removes it before the next, so each refused press has a
// single cause: an unsettled offset, disabled input, an open start prompt. With all of them gone
// the same call works.
TEST_F(ScreenTest, ArrowsWaitForTheMapToSettle) {
    cs->deltaX = 5;
    cs->onMonthNext();
    EXPECT_FALSE(cs->isSwitchingMonths);
    cs->deltaX = 0;
    cs->disableInput = true;
    cs->onMonthNext();
    EXPECT_FALSE(cs->isSwitchingMonths);
    cs->disableInput = false;
    cs->prepareGameOfSelectedIndex(0, 0, false); // the start prompt is up
    cs->onMonthNext();
    EXPECT_FALSE(cs->isSwitchingMonths);
    cs->closeStartGamePrompt(true);
    cs->onMonthNext();
    EXPECT_TRUE(cs->isSwitchingMonths);
    cs->onMonthNext(false); // a second press while sliding is refused by the arrows' check
    ASSERT_TRUE(engine->stepUntil([&] { return !cs->isSwitchingMonths; }, 200));
    // One velmark further, not two: the press during the slide had no effect.
    EXPECT_EQ(cs->currentVelmarkIndex, 1);
}

TEST_F(ScreenTest, ScrollStartsAtTheFirstUncrownedLevel) {
    gapOf(300);
    setBits(0, 0b1111, 0);
    cs->currentVelmarkIndex = 1; // eleven levels in six rows
    cs->ReStart();
    // Seven bits crown levels 1 to 7, so the first uncrowned one is level 8, index 7. The crowns
    // change after ReStart(), which is why the scroll position is worked out again by the next
    // call.
    setBits(1, 0b1111111, 0); // levels 1-7 crowned: level 8 is on row 3 up
    cs->resetScrollPos();
    auto a = cs->calcVisibleMapArea();
    auto it = cs->calcItemArea(a.x, a.w, a.scaleFactor);
    // Rows going up have negative y, so this lies above level 1's itemY.
    float y8 = it.itemY + static_cast<float>(cs->currentMap.items[7].y) * it.spacingY;
    // Puts the marker's centre in the middle of the visible height.
    EXPECT_FLOAT_EQ(cs->calendarScrollPos.y, y8 + it.itemH / 2 - a.h / 2);
    // All eleven levels are crowned, so there is none to scroll to and the position falls back to
    // 0.
    setBits(1, 0x7FF, 0);
    cs->resetScrollPos();
    EXPECT_EQ(cs->calendarScrollPos.y, 0);
}

TEST_F(ScreenTest, StatusWidgetsShowLives) {
    // Captured by reference, so changing it and stepping once shows the new count.
    int left = 5;
    cs->hooks.numberOfLivesLeft = [&] { return left; };
    cs->hooks.numberOfLivesToShow = [] { return 5; };
    cs->hooks.getTimeRemainingAsString = [] { return "12:34"; };
    engine->step();
    // All five lives are there, so "FULL" takes the place of the countdown and the pink heart is
    // lit.
    EXPECT_EQ(cs->nextLifeText->text->text, "FULL");
    EXPECT_EQ(cs->numLivesRemainingText->text->text, "<color=white>5</color>");
    EXPECT_TRUE(cs->pinkHeartImage->active);
    left = 2;
    engine->step();
    EXPECT_EQ(cs->nextLifeText->text->text, "12:34");
    EXPECT_EQ(cs->numLivesRemainingText->text->text, "<color=#ffffff>2</color>");
    EXPECT_FALSE(cs->pinkHeartImage->active);
    // Unlimited lives override the count: two are left, yet the text is the infinity sign with the
    // unlimited time under it.
    cs->hooks.hasUnlimitedLives = [] { return true; };
    cs->hooks.unlimitedLivesTimeLeft = [] { return "1:00:00"; };
    engine->step();
    EXPECT_EQ(cs->numLivesRemainingText->text->text, "<color=white>\u221e</color>");
    EXPECT_EQ(cs->nextLifeText->text->text, "1:00:00");
    EXPECT_TRUE(cs->pinkHeartImage->active);
}

TEST_F(ScreenTest, DailyChallengeButtonFollowsItsReadiness) {
    bool ready = false, usedSpin = false;
    cs->hooks.SimpleReadyToShowCheck = [&] { return ready; };
    cs->hooks.HasUsedFreeSpinOfTheDay = [&] { return usedSpin; };
    cs->hooks.challengeTimeRemaining = [] { return "3:21:00"; };
    engine->step();
    EXPECT_FALSE(cs->dailyChallengeButton->active);
    EXPECT_FALSE(cs->freeSpinButton->active);
    ready = true;
    engine->step();
    EXPECT_TRUE(cs->dailyChallengeButton->active);
    // The alert needs both a ready challenge and an unused free spin; using the spin turns it off.
    EXPECT_TRUE(cs->prizeWheelAlertImage->active);
    EXPECT_EQ(cs->challengeTimerText->text->text, "3:21:00");
    usedSpin = true;
    engine->step();
    EXPECT_FALSE(cs->prizeWheelAlertImage->active);
}

TEST_F(ScreenTest, ShowAndHide) {
    EXPECT_TRUE(cs->isShown());
    plat::Log::startCapture();
    // Asking again while the map is visible just logs.
    cs->showCalendarControl(true, true);
    EXPECT_TRUE(plat::Log::contains("Already visible - cannot show daily challenge"));
    cs->hideCalendarControl();
    EXPECT_FALSE(cs->isShown());
    // Something else already lies over the table, so the map must refuse and stay hidden.
    gs->gameState = GS::overlaid;
    cs->showCalendarControl(false, false);
    EXPECT_TRUE(plat::Log::contains("GameState.overlaid - cannot show daily challenge"));
    plat::Log::stopCapture();
    EXPECT_FALSE(cs->isShown());
    gs->gameState = GS::playing;
    int rewards = 0;
    cs->hooks.shouldShowDailyRewardIfTimeHasPassed = [&](bool) { ++rewards; };
    cs->showCalendarControl(false, false);
    EXPECT_TRUE(cs->isShown());
    // The map itself now puts the table in the overlaid state, the same state that refused the
    // request above.
    EXPECT_EQ(gs->gameState, GS::overlaid);
    EXPECT_EQ(gs->calendarGameState, GS::gameSelect);
    EXPECT_EQ(rewards, 1);
}

TEST_F(ScreenTest, CelebrationRunsAfterTwoFrames) {
    cs->StartAnimation();
    engine->step();
    // One step after the start nothing may show yet; the second step turns the stars on.
    EXPECT_FALSE(cs->stars[0]->active);
    engine->step();
    EXPECT_TRUE(cs->stars[0]->active);
    engine->steps(30);
    EXPECT_GT(cs->beams->scale.x, 0);
    // Stopping takes effect at once, without another step: stars off and beams back to scale 0.
    cs->StopAnimation();
    for (auto* s : cs->stars) EXPECT_FALSE(s->active);
    EXPECT_EQ(cs->beams->scale.x, 0);
}

// The path's markers are invisible buttons drawn above every window panel:
// while any dialog covers the map they must not be drawn, or the last
// marker under the pointer takes the dialog's press.
TEST_F(ScreenTest, PanelsOverTheMapTakeThePathsPresses) {
    gapOf(500);
    // Steps the whole scene rather than calling frame(), because the decision whether to draw the
    // path must see the panels in it.
    auto markerButtons = [&] {
        engine->step();
        int n = 0;
        for (auto& x : engine->recordingGui().entries()) n += x.kind == "button";
        return n;
    };
    // The baseline: without buttons here, the counts of 0 below would prove nothing.
    ASSERT_GT(markerButtons(), 0);
    plat::SceneObject* canvas = engine->scene.find("Canvas");
    ASSERT_NE(canvas, nullptr);
    struct Case { const char* name; int sortOrder; bool covers; };
    // Sort orders from 20 up cover the map. The display at 8 is on screen too but must leave the
    // path usable.
    for (Case c : {Case{"ConsentView", 50, true}, Case{"DailyRewardDialog", 60, true}, Case{"SignInDialog", 20, true},
                   Case{"EconomyHud", 8, false}}) {
        auto panel = engine->scene.create(c.name, canvas, plat::Layer::UI);
        panel->sortOrder = c.sortOrder;
        panel->image = plat::Image{"", {0, 0, 0, 1}};
        EXPECT_EQ(markerButtons() > 0, !c.covers) << c.name;
        // An inactive panel must give the presses back even though it still exists in the scene.
        panel->active = false;
        EXPECT_GT(markerButtons(), 0) << c.name << " closed";
        engine->scene.destroy(panel.get());
    }
    // The map's own prompt as well.
    cs->showStartGamePrompt(0, 0);
    EXPECT_EQ(markerButtons(), 0);
}

// The day's progress sits on the daily-challenge button, under its title.
TEST_F(ScreenTest, TheChallengeLabelIsOnTheDailyChallengeButton) {
    ASSERT_NE(cs->dailyChallengeCurrentLevelText, nullptr);
    EXPECT_EQ(cs->dailyChallengeCurrentLevelText->parent(), cs->dailyChallengeButton);
    for (const char* label : {"2 of 5", "Collect!", "COMPLETE", "7 of 10"}) {
        cs->setChallengeLabel(label);
        EXPECT_EQ(cs->dailyChallengeCurrentLevelText->text->text, label);
    }
    // The label is an object of its own, so changing it must leave the button's title as it was.
    EXPECT_EQ(cs->dailyChallengeButton->find("Text")->text->text, "Daily Challenge");
}

// The challenge, rewards and wheel panels put the table in its game-select
// state over the map: the table's game menu opens only with the map away.
TEST_F(ScreenTest, TheGameMenuWaitsWhileTheMapIsUp) {
    int menus = 0;
    gs->hooks.onShowGameResetMenu = [&] { ++menus; };
    ASSERT_TRUE(cs->isShown());
    // Set while the map is still up; five steps must pass without the menu opening.
    gs->gameState = GS::gameSelect;
    engine->steps(5);
    EXPECT_EQ(menus, 0);
    cs->hideCalendarControl();
    gs->gameState = GS::gameSelect;
    engine->steps(1);
    // The hook may be called more than once while the state lasts, so the count is not fixed.
    EXPECT_GT(menus, 0);
}

// The map's buttons and texts keep apart, each label inside its button and
// everything on the screen and on the parchment, signed out and signed in
// (the sign-in button gives way to "progress synced" and the user id), at
// every screen size.
TEST_F(ScreenTest, ButtonsAndTextsKeepApartAtEverySize) {
    // The accounts' side of the sign-in button.
    cs->hooks.UpdateAsLoggedIn = [this] { cs->loginButton->active = false; };
    cs->hooks.UpdateAsLoggedOut = [this] { cs->loginButton->active = true; };
    cs->hooks.SimpleReadyToShowCheck = [] { return true; };
    cs->hooks.challengeTimeRemaining = [] { return "05:55:54"; };
    cs->hooks.numberOfLivesLeft = [] { return 2; };
    cs->hooks.numberOfLivesToShow = [] { return 3; };
    cs->hooks.getTimeRemainingAsString = [] { return "29:59"; };
    cs->setChallengeLabel("0 of 5");
    bool trophies = false;
    cs->hooks.showTrophyScreen = [&] { trophies = true; };
    // Signed out comes first, because the sign-in is not undone within this test.
    for (bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        // A user id as long as the cloud issues them.
        if (signedIn) signIn("Zq3kP9wXb2LmN7vR4tY8hJ6cF1sD");
        for (auto size : uitest::screenSizes()) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
            engine->setScreenSize(size.w, size.h);
            // The layout is measured after the scene has stepped at the new size.
            engine->steps(2);
            // The user id is visible in just one of the two rounds; otherwise the comparison would
            // run on the wrong set of pieces.
            ASSERT_EQ(cs->uuidText->activeInHierarchy(), signedIn);
            ASSERT_TRUE(cs->trophiesButton->activeInHierarchy());
            plat::Rect screen{0, 0, float(size.w), float(size.h)};
            plat::SceneObject* parchment = cs->calendarControl->find("Parchment");
            ASSERT_NE(parchment, nullptr);
            // Less its shaded rim, where a button looks as if it hung over the edge.
            float rim = 20 * uitest::fitOf(*engine).scale;
            plat::Rect sheet = uitest::pixelRect(*engine, *parchment);
            sheet = {sheet.x + rim, sheet.y + rim, sheet.width - 2 * rim, sheet.height - 2 * rim};
            // Something that must keep clear of the others: a button, or a text that belongs to
            // none.
            struct Piece {
                const plat::SceneObject* o;
                plat::Rect r;
            };
            std::vector<Piece> pieces;
            engine->scene.forEach([&](plat::SceneObject& o) {
                if (!uitest::isWithin(&o, cs->calendarControl)) return;
                const plat::SceneObject* owner = nullptr;
                // Climbs to the nearest ancestor with a button and stops there.
                for (auto* a = o.parent(); a && !owner; a = a->parent())
                    if (a->button) owner = a;
                // A label is measured against its own button and then left out of the pieces,
                // since it overlaps that button by design.
                if (owner) {
                    if (o.text && !o.text->text.empty()) {
                        EXPECT_TRUE(uitest::inside(uitest::textRect(*engine, o), uitest::pixelRect(*engine, *owner))) << o.path();
                    }
                    return;
                }
                // A button counts with its full rectangle, a free text with the area its letters
                // take. Empty texts are left out because they show nothing.
                if (o.button) pieces.push_back({&o, uitest::pixelRect(*engine, o)});
                else if (o.text && !o.text->text.empty()) pieces.push_back({&o, uitest::textRect(*engine, o)});
            });
            for (size_t i = 0; i < pieces.size(); ++i) {
                EXPECT_TRUE(uitest::inside(pieces[i].r, screen)) << pieces[i].o->path();
                EXPECT_TRUE(uitest::inside(pieces[i].r, sheet)) << pieces[i].o->path();
                // Starting at i + 1 compares each pair once and never a piece with itself.
                for (size_t j = i + 1; j < pieces.size(); ++j)
                    EXPECT_FALSE(uitest::overlap(pieces[i].r, pieces[j].r)) << pieces[i].o->path() << " and " << pieces[j].o->path();
            }
        }
    }
    // Shows that the trophies button checked above also reaches its hook.
    cs->trophiesButton->button->click();
    EXPECT_TRUE(trophies);
}
