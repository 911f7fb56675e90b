/*
 * Drives the end-of-game card animations frame by frame on a won table and checks how each one
 * starts, moves, ends and hands the game on. A run takes the cards out of the piles, holds the
 * table in `gameover` while its frames count up, and leaves `gamewon` behind, from which the table
 * opens the win dialog. The parameterized tests put every kind through the same life cycle:
 * natural end, cut by a press, next deal. The remaining tests cover the choice by the clock,
 * interruptions, and the geometry and timing of single kinds. Frames stand for time throughout, 60
 * steps to the second.
 */
#include "shell/celebrations.h"

#include <cmath>
#include <map>
#include <set>

#include "platform/random.h"
#include "shell_fixture.h"
#include "table/pile.h"

using Kind = Celebrations::Kind;
using GS = GameScript::GameState;

namespace {
const Kind kAll[] = {Kind::snake, Kind::bounce, Kind::spin, Kind::pyramid, Kind::spray};
// Gives each parameterized test a readable suffix; gtest accepts only letters, digits and
// underscores there, and no two alike.
std::string kindName(const testing::TestParamInfo<Kind>& i) {
    // Indexed by the enumerator's value, not by the position in `kAll`, so a reordered or extended
    // enum needs this list changed with it.
    static const char* n[] = {"snake", "bounce", "spin", "pyramid", "spray"};
    return n[static_cast<int>(i.param)];
}
} // namespace

class CelebrationTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Built on the table, so the base fixture must have set up `gs` first; `start()` comes
        // last so that the first frames already find the celebrations in place.
        celebrations = std::make_unique<Celebrations>(*gs);
        start();
    }
    void TearDown() override {
        // Released before the base teardown, because it was constructed on the table that the base
        // fixture provides.
        celebrations.reset();
        ShellTest::TearDown();
    }
    // Every card out of sight, upright, no card-back left behind.
    void expectParked() {
        for (Card* c : gs->cardList) {
            EXPECT_EQ(c->position().x, 0) << c->notation();
            EXPECT_EQ(c->position().y, 0) << c->notation();
            EXPECT_EQ(c->position().z, 1000) << c->notation();
            EXPECT_EQ(c->gameobject->rotation, (plat::Vec3{0, 0, 0})) << c->notation();
            // The spray hangs a back on each card as a child object, so both the child list and
            // the card's own pointer must be clear.
            EXPECT_TRUE(c->gameobject->children().empty()) << c->notation();
            EXPECT_EQ(c->backside, nullptr) << c->notation();
        }
        for (Pile* p : gs->allPiles()) EXPECT_EQ(p->count(), 0) << p->getPileName();
    }
    std::unique_ptr<Celebrations> celebrations;
};

class EachCelebration : public CelebrationTest, public testing::WithParamInterface<Kind> {};

// The ending takes three steps in order: the state turns to `gamewon` on the frame the run stops,
// the cards are checked as parked one frame later, and the dialog one frame after that.
TEST_P(EachCelebration, RunsToItsEndAndHandsTheTableItsNextState) {
    wonTable();
    celebrations->start(GetParam());
    ASSERT_TRUE(celebrations->running());
    EXPECT_EQ(celebrations->current(), GetParam());
    // The cards have left the piles at once.
    for (Pile* p : gs->allPiles()) EXPECT_EQ(p->count(), 0);
    engine->steps(30);
    EXPECT_TRUE(celebrations->running()) << "ended before it showed anything";
    EXPECT_EQ(gs->gameState, GS::gameover);
    // The 3000 frames are only a ceiling, 50 seconds, so that a run that never ends fails instead
    // of hanging.
    ASSERT_TRUE(engine->stepUntil([&] { return !celebrations->running(); }, 3000));
    EXPECT_EQ(gs->gameState, GS::gamewon);
    engine->step();
    expectParked();
    // The table opens the win dialog from there.
    engine->step();
    EXPECT_TRUE(gs->winDialog->active);
}

TEST_P(EachCelebration, APressCutsItShortOnThatFrame) {
    wonTable();
    celebrations->start(GetParam());
    engine->steps(40);
    ASSERT_TRUE(celebrations->running());
    engine->pointerTo({540, 960});
    engine->pointerDown();
    engine->step();
    EXPECT_FALSE(celebrations->running());
    EXPECT_EQ(gs->gameState, GS::gamewon);
    engine->pointerUp();
    engine->steps(10); // the scale reset glides for 0.1 s
    expectParked();
    // Size is checked here and not in `expectParked()`, which the natural-end test calls after a
    // single frame, too early for a scale that is still gliding.
    for (Card* c : gs->cardList) EXPECT_EQ(c->gameobject->scale, (plat::Vec3{48, 72, 1}));
}

// Only a press that begins during the run counts. The button is already down at the start, so
// neither holding it nor letting it go ends anything; the second press does.
TEST_P(EachCelebration, APressHeldFromBeforeDoesNotCount) {
    engine->pointerTo({540, 960});
    engine->pointerDown();
    engine->step();
    wonTable();
    celebrations->start(GetParam());
    engine->steps(40);
    EXPECT_TRUE(celebrations->running());
    engine->pointerUp();
    engine->step();
    EXPECT_TRUE(celebrations->running());
    engine->pointerDown();
    engine->step();
    EXPECT_FALSE(celebrations->running());
}

TEST_P(EachCelebration, CardsAreReadyForTheNextDeal) {
    wonTable();
    celebrations->start(GetParam());
    engine->steps(60);
    engine->pointerDown();
    engine->step();
    engine->pointerUp();
    ASSERT_FALSE(celebrations->running());
    gs->resetGame(1, true);
    // Three seconds, for the dealing animation to come to rest before positions are compared.
    engine->steps(180);
    std::string why;
    EXPECT_TRUE(gs->tableIsConsistent(&why)) << why;
    int onTableau = 0;
    for (auto& t : gs->tablePile) onTableau += t->count();
    // Seven tableau piles of 1 to 7 cards make 28, which leaves 52 - 28 = 24 for the stock.
    EXPECT_EQ(onTableau, 28);
    EXPECT_EQ(gs->deckPile->count(), 24);
    // Every card lies where the layout puts it, upright and full size.
    std::map<Card*, plat::Vec3> at;
    for (Card* c : gs->cardList) {
        at[c] = c->position();
        EXPECT_EQ(c->gameobject->rotation, (plat::Vec3{0, 0, 0})) << c->notation();
        EXPECT_EQ(c->gameobject->scale, (plat::Vec3{48, 72, 1})) << c->notation();
        EXPECT_FALSE(c->isAnimating) << c->notation();
    }
    // Lays the cards out afresh: a card that a leftover of the celebration had shifted would now
    // move away from its recorded place.
    gs->updateCards(true);
    for (Card* c : gs->cardList) EXPECT_EQ(c->position(), at[c]) << c->notation();
    size_t backs = 0;
    engine->scene.forEach([&](plat::SceneObject& o) {
        // Searches the whole scene, so a back that was detached from its card but never destroyed
        // is found too. The length test keeps the subtraction from wrapping below zero on short
        // names.
        if (o.name.size() > 5 && o.name.compare(o.name.size() - 5, 5, "_back") == 0) ++backs;
    });
    EXPECT_EQ(backs, 0u);
}

// Four tests over five kinds, so twenty runs.
INSTANTIATE_TEST_SUITE_P(Kinds, EachCelebration, testing::ValuesIn(kAll), kindName);

TEST_F(CelebrationTest, AWinPlaysACelebrationChosenByTheClockThenShowsTheWinDialog) {
    fillFoundations(*gs);
    gs->actualTime = 30;
    engine->step();
    ASSERT_EQ(gs->gameState, GS::gameover);
    EXPECT_EQ(gs->nextGameState, GS::gamewon);
    // The table posts the celebration 0.75 s after the win.
    EXPECT_FALSE(celebrations->running());
    // With the step above this makes 41 frames, about 0.68 s and still short of the delay; the
    // start must then fall within the next 20.
    engine->steps(40);
    EXPECT_FALSE(celebrations->running());
    int64_t ticks = 0;
    ASSERT_TRUE(engine->stepUntil([&] {
        // Read anew at each check, so the value kept is the clock on the very frame the
        // celebration was first seen running.
        ticks = engine->clock().nowTicks();
        return celebrations->running();
    }, 20));
    plat::Random expected;
    // The seed is the low 32 bits of the tick count: 4294967301 ticks, which is 2^32 + 5, would
    // give seed 5. Going through unsigned types makes the cut explicit.
    expected.seed(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ticks))));
    // The upper bound is exclusive, so the draw gives 0 to 4, one value per kind.
    EXPECT_EQ(static_cast<int>(celebrations->current()), expected.range(0, 5));
    ASSERT_TRUE(engine->stepUntil([&] { return !celebrations->running(); }, 3000));
    engine->step();
    EXPECT_EQ(gs->gameState, GS::gamewon);
    EXPECT_TRUE(gs->winDialog->active);
}

TEST_F(CelebrationTest, TheFiveAreEquallyLikely) {
    std::map<int, int> seen;
    for (int i = 0; i < 200; ++i) {
        wonTable();
        // Adds 79,190,000,000 ticks, which moves the low 32 bits used as the seed by 1,880,588,672
        // after wrapping, so successive rounds get well-separated seeds.
        engine->virtualClock().startTicks += 7919LL * 10'000'000; // another moment each time
        celebrations->clearCardsFromTable();
        ++seen[static_cast<int>(celebrations->current())];
        engine->pointerDown();
        engine->step();
        // The release needs a frame of its own, or the next round would see a button held from
        // before, which does not end a run.
        engine->pointerUp();
        engine->step();
        ASSERT_FALSE(celebrations->running());
    }
    ASSERT_EQ(seen.size(), 5u);
    // An even share would be 200 / 5 = 40; the bound is loose enough for ordinary scatter and
    // still catches a kind that is hardly ever drawn.
    for (auto& [k, n] : seen) EXPECT_GT(n, 15) << k;
}

TEST_F(CelebrationTest, ANewDealWhileWaitingStopsItWithoutTouchingTheCards) {
    wonTable();
    gs->debugKeys = true; // a developer's table deals anew on space while it waits
    celebrations->start(Kind::spray);
    engine->steps(20);
    engine->keyPress(plat::KeySpace);
    engine->steps(3);
    EXPECT_FALSE(celebrations->running());
    // `playing` and not `gamewon`: a run stopped by a new deal must not announce the win any more.
    EXPECT_EQ(gs->gameState, GS::playing);
    engine->steps(180);
    std::string why;
    EXPECT_TRUE(gs->tableIsConsistent(&why)) << why;
    for (Card* c : gs->cardList) {
        // Parked cards sit at depth 1000, so a small depth shows that the stopped run did not park
        // the cards just dealt.
        EXPECT_LT(c->position().z, 10) << c->notation();
        EXPECT_TRUE(c->gameobject->children().empty()) << c->notation();
    }
}

// The run advances only while the table is in `gameover`. Under another state it stays alive but
// frozen, then goes on from the same frame, one count per step.
TEST_F(CelebrationTest, ADialogOverTheTableHoldsItUntilTheStateComesBack) {
    wonTable();
    celebrations->start(Kind::spin);
    engine->steps(30);
    int frames = celebrations->framesRun();
    gs->gameState = GS::overlaid;
    engine->steps(20);
    EXPECT_TRUE(celebrations->running());
    EXPECT_EQ(celebrations->framesRun(), frames);
    gs->gameState = GS::gameover;
    engine->steps(5);
    EXPECT_EQ(celebrations->framesRun(), frames + 5);
    ASSERT_TRUE(engine->stepUntil([&] { return !celebrations->running(); }, 1000));
    EXPECT_EQ(gs->gameState, GS::gamewon);
}

TEST_F(CelebrationTest, BounceKeepsCardsInsideTheWallsAndEndsOnceTheyHaveFallen) {
    wonTable();
    celebrations->start(Kind::bounce);
    // 1080 x 1920: retina 3, walls at +-(180 + 60), floor at 320 - 570.
    ASSERT_EQ(celebrations->retina(), 3);
    const float wall = 240, floor = -250;
    bool fellThrough = false;
    while (celebrations->running()) {
        engine->step();
        // Before the first frame has run, the cards are not yet where the bounce puts them.
        if (celebrations->framesRun() < 1) continue;
        if (!celebrations->running()) break;
        for (Card* c : gs->cardList) {
            ASSERT_LE(std::abs(c->position().x), wall) << "frame " << celebrations->framesRun();
            // The floor holds for the first 180 frames, three seconds; after that cards may drop
            // through it, and at least one must.
            if (celebrations->framesRun() <= 180) {
                ASSERT_GE(c->position().y, floor) << "frame " << celebrations->framesRun();
            }
            if (c->position().y < floor) fellThrough = true;
        }
        ASSERT_LT(celebrations->framesRun(), 2000);
    }
    EXPECT_TRUE(fellThrough);
    EXPECT_GT(celebrations->framesRun(), 180);
    EXPECT_EQ(gs->gameState, GS::gamewon);
}

TEST_F(CelebrationTest, BounceRunsOnOnlyWhileACardIsAboveTheFloorMargin) {
    wonTable();
    celebrations->start(Kind::bounce);
    // -400 at retina 3. One card above it is enough to keep the run going, so the highest card
    // decides.
    const float margin = -250 - 150; // floor - 50 x retina
    int frames = 0;
    while (celebrations->running()) {
        engine->step();
        ASSERT_LT(++frames, 2000);
        if (!celebrations->running() || celebrations->framesRun() <= 180) continue;
        float highest = -1e9f;
        for (Card* c : gs->cardList) highest = std::max(highest, c->position().y);
        ASSERT_GT(highest, margin) << "still running at frame " << celebrations->framesRun();
    }
}

TEST_F(CelebrationTest, SpinRadiusPeaksAtNinetySixTimesRetinaInEachPass) {
    wonTable();
    celebrations->start(Kind::spin);
    std::vector<float> radii;
    while (celebrations->running()) {
        int before = celebrations->framesRun();
        engine->step();
        // A step that does not advance the run, such as one that only ends it, adds no radius; the
        // list holds one entry per animated frame.
        if (celebrations->framesRun() > before) radii.push_back(celebrations->spinRadius());
    }
    ASSERT_EQ(radii.size(), 240u);
    const float peak = 96.0f * 3;
    for (int pass = 0; pass < 2; ++pass) {
        // Two passes of 120 frames: entries 0 to 119, then 120 to 239. Each opens from near zero,
        // peaks at 96 x 3 = 288 in its middle and closes again.
        auto first = radii.begin() + pass * 120;
        EXPECT_NEAR(*std::max_element(first, first + 120), peak, 1e-3);
        EXPECT_NEAR(first[60], peak, 1e-3) << "pass " << pass; // done = 60
        EXPECT_LT(first[0], 5.0f);
        EXPECT_LT(first[119], 5.0f);
    }
}

TEST_F(CelebrationTest, PyramidSeatsEveryCardInTenRows) {
    std::map<float, int> rows;
    std::set<std::pair<float, float>> seats;
    for (int n = 0; n < 52; ++n) {
        plat::Vec3 s = Celebrations::pyramidSeat(n);
        ++rows[s.y];
        seats.insert({s.x, s.y});
    }
    EXPECT_EQ(seats.size(), 52u);
    // Rows of 1 to 9 cards take 45, so the tenth holds only the remaining 7.
    std::map<float, int> want{{180, 1}, {150, 2}, {120, 3}, {90, 4}, {60, 5}, {30, 6}, {0, 7}, {-30, 8}, {-60, 9}, {-90, 7}};
    EXPECT_EQ(rows, want);
    // Spot checks of the seat table: x from the row centre, depth per row.
    EXPECT_EQ(Celebrations::pyramidSeat(0), (plat::Vec3{0, 180, -10}));
    EXPECT_EQ(Celebrations::pyramidSeat(1).x, -20);
    EXPECT_EQ(Celebrations::pyramidSeat(1).y, 150);
    EXPECT_NEAR(Celebrations::pyramidSeat(1).z, -11.1f, 1e-4);
    EXPECT_EQ(Celebrations::pyramidSeat(51).x, 120);
    EXPECT_NEAR(Celebrations::pyramidSeat(51).z, -5.1f - 19, 1e-4);
    // Seat 45 opens the last row and seat 51 closes it: from -120 to 120 in six gaps of 40.
    EXPECT_EQ(Celebrations::pyramidSeat(45).x, -120);

    wonTable();
    celebrations->start(Kind::pyramid);
    ASSERT_TRUE(engine->stepUntil([&] { return celebrations->pyramidCard == 52; }, 1000));
    engine->steps(30); // the last glide takes 0.4 s
    ASSERT_TRUE(celebrations->running());
    for (int n = 0; n < 52; ++n) {
        plat::Vec3 p = gs->cardList[static_cast<size_t>(n)]->position(), seat = Celebrations::pyramidSeat(n);
        EXPECT_NEAR(p.x, seat.x, 1e-3) << n;
        EXPECT_NEAR(p.y, seat.y, 1e-3) << n;
        EXPECT_NEAR(p.z, seat.z, 1e-3) << n;
    }
    // It stands for 120 frames after the last placement, then ends.
    int framesAfterLast = 0;
    while (celebrations->running()) {
        engine->step();
        ++framesAfterLast;
    }
    // 30 of the 120 standing frames were already spent waiting for the last glide, leaving 90,
    // give or take two for where the count starts.
    EXPECT_NEAR(framesAfterLast, 120 - 30, 2);
}

TEST_F(CelebrationTest, SnakePathIsClosedAndPassesThroughItsPoints) {
    auto pts = Celebrations::snakePoints();
    ASSERT_EQ(pts.size(), 17u);
    auto path = Celebrations::catmullRomClosed(pts, 10);
    // Ten samples for each of the 17 segments, plus a last one that repeats the first to close the
    // loop: 171.
    ASSERT_EQ(path.size(), 17u * 10 + 1);
    EXPECT_EQ(path.front(), path.back());
    for (size_t i = 0; i < pts.size(); ++i) {
        // Point i is sample i x 10, so point 3 lies at index 30; the curve runs through its points
        // and not merely near them.
        EXPECT_NEAR(path[i * 10].x, pts[i].x, 1e-3) << i;
        EXPECT_NEAR(path[i * 10].y, pts[i].y, 1e-3) << i;
    }
    for (auto& p : path) EXPECT_FLOAT_EQ(p.z, -10);
}

TEST_F(CelebrationTest, SnakeCardsFollowThePathOneAfterAnother) {
    wonTable();
    celebrations->start(Kind::snake);
    engine->steps(30); // 0.5 s: the first cards are on their way, the last still waits
    Card* first = gs->cardList.front();
    Card* last = gs->cardList.back();
    EXPECT_FLOAT_EQ(first->position().z, -10);
    EXPECT_EQ(last->position().x, 0);
    // A card that has not set off waits at (0, 100).
    EXPECT_EQ(last->position().y, 100);
    EXPECT_NE(first->gameobject->rotation.z, 0); // turned along its way
    // The first card ends 5.2 s in and is parked, the others still run.
    engine->steps(5 * 60);
    EXPECT_EQ(first->position().z, 1000);
    EXPECT_TRUE(celebrations->running());
}

TEST_F(CelebrationTest, SprayTurnsCardsOverOntoTheirBacks) {
    wonTable();
    celebrations->start(Kind::spray);
    // Checked before any step: the backs must be on the cards from the start, each with its own
    // card's back texture.
    for (Card* c : gs->cardList) {
        ASSERT_NE(c->backside, nullptr);
        EXPECT_EQ(c->backside->parent(), c->gameobject.get());
        EXPECT_EQ(c->backside->sprite->texture, c->back);
    }
    engine->steps(60);
    // Launched every second frame, in list order.
    int moved = 0;
    for (Card* c : gs->cardList)
        if (c->position().z == -43) ++moved;
    // 60 frames at one launch every second frame give 30; the depth of -43 tells launched cards
    // from waiting ones.
    EXPECT_NEAR(moved, 30, 1);
    ASSERT_TRUE(engine->stepUntil([&] { return !celebrations->running(); }, 3000));
    EXPECT_EQ(gs->gameState, GS::gamewon);
}

TEST_F(CelebrationTest, SmallWindowsMeasureLikeThePhoneTheyScale) {
    // Half the phone's width, so both sides are doubled and the retina factor is that of the
    // full-size screen.
    engine->setScreenSize(540, 960);
    Celebrations::Screen s = celebrations->screen();
    EXPECT_EQ(s.width, 1080);
    EXPECT_EQ(s.height, 1920);
    EXPECT_EQ(s.retina, 3);
    // A taller screen of the same width keeps its own measures, and the extra height does not
    // raise the retina factor.
    engine->setScreenSize(1080, 2340);
    s = celebrations->screen();
    EXPECT_EQ(s.width, 1080);
    EXPECT_EQ(s.height, 2340);
    EXPECT_EQ(s.retina, 3);
    engine->setScreenSize(1536, 2048);
    EXPECT_EQ(celebrations->retina(), 4);
}
