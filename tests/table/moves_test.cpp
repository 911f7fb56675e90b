#include <algorithm>
#include <cfloat>
#include <functional>

#include "moves_fixture.h"
#include "platform/log.h"

using plat::Vec3;

namespace {
bool near(Vec3 a, Vec3 b, float eps = 0.01f) { return plat::distance(a, b) < eps; }
} // namespace

// Each kind of move through a gesture, with its points, its count and the
// points its undo record carries.
TEST_F(MovesTest, ScoringTable) {
    play();
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<void()> gesture;
        const char* moved;   // card that must have moved
        std::function<Pile*()> destination;
        int points, counted, recorded;
    };
    const Case cases[] = {
        {"waste to tableau", [&] { put(gs->wastePile.get(), "5h"); put(&T(0), "6s"); },
         [&] { drag(card("5h"), dropOn(T(0))); }, "5h", [&] { return &T(0); }, 5, 1, 5},
        {"waste to foundation", [&] { fill(2, 'h', 1); put(gs->wastePile.get(), "2h"); },
         [&] { tap(card("2h")); }, "2h", [&] { return &F(2); }, 10, 1, 10},
        {"waste ace to foundation", [&] { put(gs->wastePile.get(), "Ah"); },
         [&] { tap(card("Ah")); }, "Ah", [&] { return &F(0); }, 10, 1, 10},
        {"tableau to foundation", [&] { fill(1, 'c', 4); put(&T(3), "5c"); },
         [&] { tap(card("5c")); }, "5c", [&] { return &F(1); }, 10, 1, 10},
        {"tableau to foundation by drag", [&] { fill(1, 'c', 4); put(&T(3), "5c"); },
         [&] { drag(card("5c"), dropOn(F(1))); }, "5c", [&] { return &F(1); }, 10, 1, 10},
        {"foundation to tableau", [&] { fill(0, 'd', 2); put(&T(4), "3s"); },
         [&] { drag(card("2d"), dropOn(T(4))); }, "2d", [&] { return &T(4); }, -15, 1, -15},
        {"tableau to tableau", [&] { put(&T(0), "Ts"); put(&T(5), "9h 8s"); },
         [&] { drag(card("9h"), dropOn(T(0))); }, "9h", [&] { return &T(0); }, 0, 1, 0},
        {"ace between foundations", [&] { fill(0, 's', 1); },
         [&] { drag(card("As"), F(3).position()); }, "As", [&] { return &F(3); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTable();
        c.setup();
        lay();
        gs->score = 100;
        gs->moves = 0;
        int records = UndoMove::undoCount();
        c.gesture();
        EXPECT_EQ(card(c.moved)->pile, c.destination());
        EXPECT_EQ(gs->score, 100 + c.points);
        EXPECT_EQ(gs->moves, c.counted);
        ASSERT_EQ(UndoMove::undoCount(), records + 1);
        EXPECT_EQ(lastRecord().cardScore, c.recorded);
        EXPECT_TRUE(heldNothing());
        EXPECT_TRUE(gs->tableIsConsistent());
    }
}

TEST_F(MovesTest, FoundationToTableauIsClampedAtZero) {
    play();
    clearTable();
    fill(0, 'd', 2);
    put(&T(4), "3s");
    lay();
    gs->score = 10;
    drag(card("2d"), dropOn(T(4)));
    EXPECT_EQ(card("2d")->pile, &T(4));
    EXPECT_EQ(gs->score, 0);
    EXPECT_EQ(lastRecord().cardScore, -15);
}

// The first legal target in the order: foundations 0..3, then tableau 0..6.
TEST_F(MovesTest, TapOrder) {
    play();
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* tapped;
        std::function<Pile*()> destination;
        int points, counted;
    };
    const Case cases[] = {
        // 0 for the king, 5 for the card it uncovered.
        {"king over face-down cards to the leftmost empty pile", [&] { put(&T(0), "Qd"); put(&T(2), "(5d) Kc"); },
         "Kc", [&] { return &T(1); }, 5, 1},
        {"lone king to another empty pile", [&] { put(&T(0), "Qd"); put(&T(2), "Kc"); },
         "Kc", [&] { return &T(1); }, 0, 0},
        {"foundations before the tableau", [&] { fill(2, 'h', 1); put(&T(0), "3s"); put(&T(5), "2h"); },
         "2h", [&] { return &F(2); }, 10, 1},
        {"first fitting tableau pile", [&] { put(&T(1), "9d"); put(&T(3), "9c"); put(&T(6), "8h"); },
         "8h", [&] { return &T(3); }, 0, 1},
        {"a run goes with its card", [&] { put(&T(0), "Ts 9h 8s"); put(&T(4), "Tc"); },
         "9h", [&] { return &T(4); }, 0, 1},
        {"waste card to the tableau", [&] { put(&T(6), "7c"); put(gs->wastePile.get(), "Kd 6h"); },
         "6h", [&] { return &T(6); }, 5, 1},
        {"nothing fits: it stays", [&] { put(&T(0), "9d"); put(&T(3), "5s"); },
         "5s", [&] { return &T(3); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTable();
        c.setup();
        lay();
        gs->score = 100;
        gs->moves = 0;
        tap(card(c.tapped));
        EXPECT_EQ(card(c.tapped)->pile, c.destination());
        EXPECT_EQ(gs->score, 100 + c.points);
        EXPECT_EQ(gs->moves, c.counted);
        EXPECT_TRUE(heldNothing());
        EXPECT_TRUE(gs->tableIsConsistent());
    }
    // The run kept its order on the new pile.
    clearTable();
    put(&T(0), "Ts 9h 8s");
    put(&T(4), "Tc");
    lay();
    tap(card("9h"));
    EXPECT_EQ(names(T(4)), "Tc 9h 8s");
    EXPECT_EQ(names(T(0)), "Ts");
}

// Failed drops: the cards glide back to their place in the source.
TEST_F(MovesTest, RefusedDropsReturnTheCards) {
    play();
    struct Case {
        const char* name;
        std::function<Vec3()> to;
    };
    const Case cases[] = {
        {"empty table space", [&] { return Vec3{0, -250, 0}; }},
        {"an illegal pile", [&] { return dropOn(T(1)); }},
        {"an empty pile for a non-king", [&] { return T(3).position(); }},
        {"the stock", [&] { return gs->deckPile->position(); }},
        {"the waste", [&] { return gs->wastePile->lastCard()->position(); }},
        {"an illegal foundation", [&] { return dropOn(F(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTable();
        put(&T(2), "(4c) 9h 8s");
        put(&T(1), "9d");
        put(gs->wastePile.get(), "Jc");
        fill(0, 'h', 3);
        // the stock keeps the rest
        lay();
        Vec3 was = card("9h")->position();
        gs->moves = 0;
        gs->score = 20;
        drag(card("9h"), c.to());
        EXPECT_EQ(names(T(2)), "(4c) 9h 8s");
        EXPECT_TRUE(near(card("9h")->position(), was));
        EXPECT_EQ(gs->moves, 0);
        EXPECT_EQ(gs->score, 20);
        EXPECT_TRUE(heldNothing());
        EXPECT_TRUE(gs->tableIsConsistent());
    }
}

TEST_F(MovesTest, DropOnTheSourcePileIsRefused) {
    play();
    clearTable();
    put(&T(2), "Kd");
    put(&T(3), "Qs");
    lay();
    int records = UndoMove::undoCount();
    // Down the own column, far enough to be a drag.
    drag(card("Qs"), card("Qs")->position() + Vec3{0, -30, 0});
    EXPECT_EQ(card("Qs")->pile, &T(3));
    EXPECT_EQ(UndoMove::undoCount(), records);
    EXPECT_EQ(gs->moves, 0);
}

// Only the pointer point decides, unless it misses: then the corners of the
// run's top card are tried, the nearer of two piles winning.
TEST_F(MovesTest, CornerRaysCatchADropBetweenPiles) {
    play();
    struct Case {
        const char* name;
        float dx;          // pointer x offset from the gap's left pile
        size_t expected;   // pile the card lands on
    };
    const Case cases[] = {
        {"right corner nearer", 25.5f, 4},
        {"left corner nearer", 24.5f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTable();
        put(&T(0), "7d");
        put(&T(3), "8c");
        put(&T(4), "8s");
        lay();
        // Grabbed at its centre, so the card's corners lie 24 units either side
        // of the pointer; the pointer itself is in the 2-unit gap.
        Vec3 gap = T(3).position() + Vec3{c.dx, 0, 0};
        Vec3 to{gap.x, card("8c")->position().y - 10, 0};
        Pile* hit = nullptr;
        Card* hc = nullptr;
        plat::Ray r = engine->camera.screenPointToRay(engine->screenOf(to));
        r.origin.z = -10.3f;
        ASSERT_FALSE(gs->getOverThings(r, hit, hc)) << "the pointer must miss";
        drag(card("7d"), to);
        EXPECT_EQ(card("7d")->pile, &T(c.expected));
    }
    // Corners over piles that refuse it: the card goes back.
    clearTable();
    put(&T(0), "7d");
    put(&T(3), "8h");
    lay();
    drag(card("7d"), Vec3{T(3).position().x + 25.5f, card("8h")->position().y - 10, 0});
    EXPECT_EQ(card("7d")->pile, &T(0));
}

TEST_F(MovesTest, SixteenUnitsMakeADrag) {
    play();
    struct Case {
        const char* name;
        std::vector<Vec3> path; // pointer offsets from the grab point, frame by frame
        bool movedByTap;
    };
    const Case cases[] = {
        {"still", {{0, 0, 0}}, true},
        {"a small wobble is still a tap", {{6, 5, 0}, {10, 10, 0}}, true},
        {"beyond 16 units it is a drag", {{10, 10, 0}, {20, 12, 0}}, false},
        {"coming back within 16 is a tap again", {{30, 0, 0}, {40, -20, 0}, {8, 0, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearTable();
        fill(1, 'h', 2);
        put(&T(5), "3h");
        lay();
        Vec3 from = grab(card("3h"));
        engine->pointerTo(engine->screenOf(from));
        engine->pointerDown();
        engine->step();
        for (Vec3 d : c.path) {
            engine->pointerTo(engine->screenOf(from + d));
            engine->step();
        }
        engine->pointerUp();
        engine->step();
        settle();
        // A tap goes to its foundation; a drag released near the source goes back.
        EXPECT_EQ(card("3h")->pile, c.movedByTap ? static_cast<Pile*>(&F(1)) : &T(5));
        EXPECT_TRUE(heldNothing());
    }
}

namespace {
// Whether the card's scale leaves its rest size within the next frames.
bool shakes(plat::HeadlessEngine& e, Card* c) {
    bool moved = false;
    for (int i = 0; i < 12; ++i) {
        e.step();
        if (std::abs(c->gameobject->scale.x - 48) > 0.5f) moved = true;
    }
    return moved;
}
} // namespace

TEST_F(MovesTest, AFailedTapShakesAFailedDragDoesNot) {
    play();
    clearTable();
    put(&T(2), "5s");
    put(&T(4), "Kd");
    lay();
    engine->tapWorld(grab(card("5s")));
    EXPECT_TRUE(shakes(*engine, card("5s")));
    settle();
    EXPECT_EQ(card("5s")->gameobject->scale.x, 48);
    engine->dragWorld(grab(card("5s")), {0, -250, 0});
    EXPECT_FALSE(shakes(*engine, card("5s")));
    EXPECT_EQ(card("5s")->pile, &T(2));
}

TEST_F(MovesTest, FoundationCardsStayPutWhenRedrawIsNotAllowed) {
    play();
    clearTable();
    fill(0, 'd', 2);
    put(&T(4), "3s");
    lay();
    gs->allowRedraw(false);
    engine->pointerTo(engine->screenOf(card("2d")->position()));
    engine->pointerDown();
    engine->step();
    EXPECT_TRUE(heldNothing());
    EXPECT_TRUE(shakes(*engine, card("2d")));
    engine->pointerUp();
    engine->step();
    drag(card("2d"), dropOn(T(4)));
    EXPECT_EQ(card("2d")->pile, &F(0));
    gs->allowRedraw(true);
    drag(card("2d"), dropOn(T(4)));
    EXPECT_EQ(card("2d")->pile, &T(4));
}

TEST_F(MovesTest, PressingAFaceDownCardPicksNothingUp) {
    play();
    clearTable();
    put(&T(6), "(Ah) (3c) Qd");
    lay();
    engine->pointerTo(engine->screenOf(grab(card("3c"))));
    engine->pointerDown();
    engine->step();
    EXPECT_TRUE(heldNothing());
    engine->pointerUp();
    engine->step();
    EXPECT_EQ(names(T(6)), "(Ah) (3c) Qd");
}

TEST_F(MovesTest, MovingTheLastFaceUpCardTurnsTheNextOne) {
    play();
    clearTable();
    put(&T(1), "(2c) (Jc) 9h 8c");
    put(&T(5), "Ts");
    lay();
    gs->score = 0;
    drag(card("9h"), dropOn(T(5)));
    EXPECT_EQ(names(T(1)), "(2c) Jc");
    EXPECT_EQ(gs->score, 5);
    EXPECT_EQ(lastRecord().cardScore, 5);
    EXPECT_FALSE(lastRecord().nextSourceCardWasVisible);
    EXPECT_EQ(gs->moves, 1);
}

// The ace's 10 points arrive with its landing, 0.3 s later; in a replay at once.
TEST_F(MovesTest, AceToFoundationPointsArriveLater) {
    play();
    clearTable();
    put(gs->wastePile.get(), "Ad");
    lay();
    gs->score = 0;
    int thunks = engine->audioLog().count("thunk");
    engine->tapWorld(card("Ad")->position());
    EXPECT_EQ(card("Ad")->pile, &F(0));
    EXPECT_EQ(gs->score, 0);
    engine->steps(15); // 0.25 s
    EXPECT_EQ(gs->score, 0);
    engine->steps(5);
    EXPECT_EQ(gs->score, 10);
    EXPECT_EQ(engine->audioLog().count("thunk"), thunks + 1);
    // The punch springs the card and settles back.
    bool sprang = false;
    for (int i = 0; i < 30; ++i) {
        engine->step();
        if (card("Ad")->gameobject->scale.x > 49) sprang = true;
    }
    EXPECT_TRUE(sprang);
    settle();
    EXPECT_EQ(card("Ad")->gameobject->scale.x, 48);

    // Replayed: pressed and dropped as the saved game does, points at once.
    clearTable();
    put(gs->wastePile.get(), "Ac");
    lay();
    gs->score = 0;
    gs->saveRestore->inPlayback = true;
    DragCard* d = card("Ac")->gameobject->getBehaviour<DragCard>();
    d->doMouseDown();
    d->releasedOverSomething(&F(2), nullptr, true);
    EXPECT_EQ(gs->score, 10);
    // An ace between foundations earns and counts nothing, replayed too.
    gs->moves = 0;
    d->doMouseDown();
    d->releasedOverSomething(&F(3), nullptr, true);
    EXPECT_EQ(card("Ac")->pile, &F(3));
    EXPECT_EQ(gs->score, 10);
    EXPECT_EQ(gs->moves, 0);
    gs->saveRestore->inPlayback = false;
    EXPECT_TRUE(gs->tableIsConsistent());
}

TEST_F(MovesTest, HitSearch) {
    play();
    clearTable();
    put(&T(0), "(9s) 7h 6c");
    put(&T(1), "Kh");
    put(gs->wastePile.get(), "2d 3d 4d");
    put(gs->deckPile.get(), "Qs");
    fill(3, 's', 1);
    lay();
    auto at = [&](Vec3 w, Pile*& p, Card*& c) { return gs->getOverThings(engine->camera.screenPointToRay(engine->screenOf(w)), p, c); };
    Pile* p = nullptr;
    Card* c = nullptr;

    // The front card of an overlap wins.
    ASSERT_TRUE(at(card("6c")->position() + Vec3{0, 20, 0}, p, c));
    EXPECT_EQ(c, card("6c"));
    EXPECT_EQ(p, &T(0));
    ASSERT_TRUE(at(grab(card("7h")), p, c));
    EXPECT_EQ(c, card("7h"));
    // An empty pile gives the pile alone.
    ASSERT_TRUE(at(T(4).position(), p, c));
    EXPECT_EQ(p, &T(4));
    EXPECT_EQ(c, nullptr);
    // The stock answers with its top card even through a card above it.
    card("Kh")->setPosition(gs->deckPile->position() + Vec3{5, 5, -40});
    ASSERT_TRUE(at(gs->deckPile->position(), p, c));
    EXPECT_EQ(p, gs->deckPile.get());
    EXPECT_EQ(c, gs->deckPile->lastCard());
    gs->updateCards(true);
    // A waste card under the top one gives nothing; the top one itself does.
    EXPECT_FALSE(at(card("2d")->position() + Vec3{-15, 0, 0}, p, c));
    ASSERT_TRUE(at(card("4d")->position(), p, c));
    EXPECT_EQ(c, card("4d"));
    EXPECT_EQ(p, gs->wastePile.get());
    // A card that may not be tapped is looked through.
    card("6c")->isTappable = false;
    ASSERT_TRUE(at(card("6c")->position() + Vec3{0, 20, 0}, p, c));
    EXPECT_EQ(c, card("7h"));
    card("6c")->isTappable = true;
    // Held cards are not under the pointer.
    engine->pointerTo(engine->screenOf(card("Kh")->position()));
    engine->pointerDown();
    engine->step();
    engine->step();
    ASSERT_EQ(DragCard::dragPile->count(), 1);
    gs->handleGameClicks(); // the table's own ray, started at the drag pile
    ASSERT_TRUE(gs->getOverThings(gs->vRay, p, c));
    EXPECT_EQ(p, &T(1));
    EXPECT_EQ(c, nullptr);
    engine->pointerUp();
    engine->step();
    settle();
    EXPECT_EQ(card("Kh")->pile, &T(2)); // it was a tap: the lone king moved on
    EXPECT_TRUE(heldNothing());
    // Nothing at all: empty space.
    EXPECT_FALSE(at({0, -300, 0}, p, c));
}

// A press that finds cards still held from an unfinished gesture puts them
// back where they came from.
TEST_F(MovesTest, AnUnfinishedGestureGivesItsCardsBack) {
    play();
    clearTable();
    put(&T(0), "(4c) 9h 8s");
    put(&T(3), "Qd");
    lay();
    engine->pointerTo(engine->screenOf(grab(card("9h"))));
    engine->pointerDown();
    engine->step();
    ASSERT_EQ(DragCard::dragPile->count(), 2);
    card("Qd")->gameobject->getBehaviour<DragCard>()->doMouseDown();
    EXPECT_TRUE(heldNothing());
    EXPECT_EQ(names(T(0)), "(4c) 9h 8s");
    EXPECT_TRUE(gs->tableIsConsistent());
    gs->mouseMode = GameScript::MouseMode::MouseModeUp;
    engine->pointerUp();
    engine->step();
    EXPECT_TRUE(heldNothing());
}

TEST_F(MovesTest, TheClockStartsAtTheFirstPressOnACard) {
    play();
    EXPECT_LT(gs->actualTime, 0);
    tapAt({0, -300, 0});
    EXPECT_LT(gs->actualTime, 0);
    tap(gs->tablePile[0]->lastCard());
    EXPECT_GE(gs->actualTime, 0);
}

TEST_F(MovesTest, NothingHappensWhileTheMapIsShown) {
    play();
    clearTable();
    fill(0, 'c', 1);
    put(&T(2), "2c");
    lay();
    cs->shown = true;
    tap(card("2c"));
    EXPECT_EQ(card("2c")->pile, &T(2));
    EXPECT_TRUE(heldNothing());
    cs->shown = false;
    tap(card("2c"));
    EXPECT_EQ(card("2c")->pile, &F(0));
}

// Each release that moved something becomes one saved move; the rest none.
TEST_F(MovesTest, ReleasesFillThePendingSavedMove) {
    play();
    clearTable();
    put(&T(0), "(Jd) 6s");
    put(&T(2), "5h");
    put(&T(3), "9c");
    lay();
    auto& items = gs->saveRestore->items;
    items.clear();
    tap(card("9c")); // nowhere to go
    tapAt({0, -300, 0});
    drag(card("5h"), {0, -250, 0});
    EXPECT_TRUE(items.empty());
    gs->score = 40;
    drag(card("5h"), dropOn(T(0)));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].card, 0x40 | (1 << 4) | 5);
    EXPECT_EQ(items[0].pile, 4);
    EXPECT_EQ(items[0].nCardsTurned, 0);
    EXPECT_EQ(items[0].score, 40);
    EXPECT_NEAR(items[0].time, gs->actualTime - 31.0f / 60.0f, 1e-3); // the release frame and the settling after it
    EXPECT_EQ(SaveRestore::tappedCard, nullptr);
}

TEST_F(MovesTest, TheHudCountsMovesDownToTheGoldTarget) {
    play();
    cs->movesToWinGold = 3;
    clearTable();
    put(&T(0), "Ts");
    put(&T(5), "9h");
    lay();
    int flicks = static_cast<int>(std::count_if(engine->audioLog().plays.begin(), engine->audioLog().plays.end(),
                                                [](const auto& p) { return p.source == "card"; }));
    tapStock();
    EXPECT_EQ(gs->hud.movesText->text->text, "2");
    drag(card("9h"), dropOn(T(0)));
    EXPECT_EQ(gs->hud.movesText->text->text, "1");
    gs->undo();
    EXPECT_EQ(gs->hud.movesText->text->text, "0");
    tapStock();
    EXPECT_EQ(gs->hud.movesText->text->text, "0");
    EXPECT_EQ(gs->moves, 4);
    // Each draw turns its cards with one flick of sound.
    int after = static_cast<int>(std::count_if(engine->audioLog().plays.begin(), engine->audioLog().plays.end(),
                                               [](const auto& p) { return p.source == "card"; }));
    EXPECT_EQ(after - flicks, 2);
}
