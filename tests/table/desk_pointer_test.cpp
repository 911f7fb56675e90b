// The desktop pointer on the table: a double-click is one move, the right
// button taps, the pointer's shape over what can be picked up, and the
// hint's outlines.
#include <functional>

#include "moves_fixture.h"
#include "table/frame_marker.h"

using plat::Vec3;

class DeskPointerTest : public MovesTest {
protected:
    // Two taps on the same spot, `gap` seconds apart (press to press).
    void twoTaps(Vec3 at, float gap) {
        engine->tapWorld(at);
        int frames = static_cast<int>(gap * 60 + 0.5f) - 3;
        if (frames > 0) engine->steps(frames);
        engine->tapWorld(at);
        settle();
    }
    void rightClick(Vec3 at) {
        engine->pointerTo(engine->screenOf(at));
        engine->pointerDown(1);
        engine->step();
        engine->pointerUp(1);
        engine->step();
        settle();
    }
};

// Each case: a table, where the first tap lands, how far apart the two taps
// are, and the moves counted after both. The second tap of a double-click
// would otherwise play the card the first one uncovered.
TEST_F(DeskPointerTest, DoubleClickIsOneMove) {
    play();
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* tapped; // null: the stock
        float gap;
        int moves, draws;
        const char* left;   // card that must not have moved, and its pile
        std::function<Pile*()> leftPile;
    };
    const Case cases[] = {
        {"ace up, the card it uncovered stays", [&] { put(&T(0), "(7c) Ah"); put(&T(1), "8h"); }, "Ah", 0.2f, 1, 0, "7c", [&] { return &T(0); }},
        {"a tableau move, the card it uncovered stays", [&] { put(&T(0), "(5d) 9h"); put(&T(1), "Ts"); put(&T(2), "6c"); }, "9h", 0.3f, 1, 0,
         "5d", [&] { return &T(0); }},
        {"waste ace up, the next waste card stays", [&] { put(gs->wastePile.get(), "2s As"); }, "As", 0.2f, 1, 0, "2s",
         [&] { return gs->wastePile.get(); }},
        {"two taps further apart are two moves", [&] { put(&T(0), "(7c) Ah"); put(&T(1), "8h"); }, "Ah", 0.7f, 2, 0, nullptr, nullptr},
        {"the stock draws at each press", [&] { put(&T(0), "Kd"); }, nullptr, 0.2f, 2, 2, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layCase(c.setup);
        size_t stock = gs->deckPile->count();
        twoTaps(c.tapped ? grab(card(c.tapped)) : gs->deckPile->position(), c.gap);
        EXPECT_EQ(gs->moves, c.moves);
        EXPECT_EQ(stock - gs->deckPile->count(), static_cast<size_t>(c.draws));
        if (c.left) {
            EXPECT_EQ(card(c.left)->pile, c.leftPile());
        }
        EXPECT_TRUE(heldNothing());
        EXPECT_TRUE(gs->tableIsConsistent());
        settle(40); // the next case's first tap opens no double-click
    }
}

// The right button plays the card under it as a tap (foundations first),
// once per click; on a face-down card or the stock it does nothing.
TEST_F(DeskPointerTest, RightClickTaps) {
    play();
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<Vec3()> at;
        const char* moved;
        std::function<Pile*()> to;
        int moves;
    };
    const Case cases[] = {
        {"a two up onto its ace, before the column", [&] { fill(2, 'h', 1); put(&T(0), "3s"); put(&T(4), "2h"); },
         [&] { return grab(card("2h")); }, "2h", [&] { return &F(2); }, 1},
        {"a run onto a column", [&] { put(&T(0), "(5d) 9h 8s"); put(&T(1), "Ts"); }, [&] { return grab(card("9h")); }, "8s",
         [&] { return &T(1); }, 1},
        {"a face-down card: nothing", [&] { put(&T(0), "(Ah) 9h"); }, [&] { return grab(card("Ah")); }, nullptr, nullptr, 0},
        {"the stock: nothing", [&] { put(&T(0), "Kd"); }, [&] { return gs->deckPile->position(); }, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layCase(c.setup);
        size_t stock = gs->deckPile->count();
        int records = UndoMove::undoCount();
        rightClick(c.at());
        if (c.moved) {
            EXPECT_EQ(card(c.moved)->pile, c.to());
        }
        EXPECT_EQ(gs->moves, c.moves);
        EXPECT_EQ(UndoMove::undoCount(), records + c.moves);
        EXPECT_EQ(gs->deckPile->count(), stock);
        EXPECT_TRUE(heldNothing());
        EXPECT_TRUE(gs->tableIsConsistent());
    }
}

// A hand over a card that can be picked up (and the stock), the arrow over
// a face-down card and the felt, the move shape while cards are held.
TEST_F(DeskPointerTest, PointerShape) {
    using P = plat::Engine::Pointer;
    play();
    clearTable();
    put(&T(0), "(7c) Ah");
    put(&T(2), "(9d) (8d) 5s");
    lay();
    auto over = [&](Vec3 w) {
        engine->pointerTo(engine->screenOf(w));
        engine->steps(2);
        return engine->pointer();
    };
    EXPECT_EQ(over(grab(card("Ah"))), P::Hand);
    EXPECT_EQ(over(grab(card("9d"))), P::Arrow);
    EXPECT_EQ(over(gs->deckPile->position()), P::Hand);
    EXPECT_EQ(over(T(5).position() + Vec3{0, -200, 0}), P::Arrow);
    engine->pointerTo(engine->screenOf(grab(card("5s"))));
    engine->pointerDown();
    engine->steps(2);
    engine->pointerTo(engine->screenOf(grab(card("5s")) + Vec3{40, -40, 0}));
    engine->steps(2);
    EXPECT_EQ(engine->pointer(), P::Move);
    engine->pointerUp();
    settle();
}

// Each hint display outlines the first candidate's run and the pile a tap
// sends it to, then lets them go after about a second; with nothing to
// play, the stock alone.
TEST_F(DeskPointerTest, HintOutlinesSourceAndDestination) {
    play();
    clearTable();
    put(&T(1), "(5d) 9h 8s");
    put(&T(4), "Ts");
    lay();
    gs->giveHint();
    engine->steps(3);
    ASSERT_TRUE(gs->hintSourceMarker && gs->hintSourceMarker->shown());
    ASSERT_TRUE(gs->hintTargetMarker->shown());
    EXPECT_NEAR(gs->hintSourceMarker->centre().x, card("9h")->position().x, 1);
    // The outline spans the run from the nine to the eight.
    EXPECT_GT(gs->hintSourceMarker->size().y, plat::distance(card("9h")->position(), card("8s")->position()));
    EXPECT_NEAR(gs->hintTargetMarker->centre().x, T(4).position().x, 1);
    engine->steps(90);
    EXPECT_FALSE(gs->hintSourceMarker->shown());
    EXPECT_FALSE(gs->hintTargetMarker->shown());

    // A move clears them at once.
    gs->resetHint();
    gs->giveHint();
    engine->steps(3);
    ASSERT_TRUE(gs->hintSourceMarker->shown());
    drag(card("9h"), dropOn(T(4)));
    EXPECT_FALSE(gs->hintSourceMarker->shown());

    // Nothing to play: the stock is outlined, no destination.
    clearTable();
    put(&T(0), "(Ah) 2d");
    lay();
    gs->resetHint();
    gs->giveHint();
    engine->steps(3);
    ASSERT_TRUE(gs->hintSourceMarker->shown());
    EXPECT_NEAR(gs->hintSourceMarker->centre().x, gs->deckPile->position().x, 1);
    EXPECT_FALSE(gs->hintTargetMarker->shown());
}
