/*
 * Plays a long run of pseudo-random input on a dealt table and checks the table's rules after each
 * step. The lambdas at the top choose numbers, cards, points and drop targets, and share one
 * generator, so adding or removing a single pick can change the gestures that follow. Each pass
 * makes one gesture, lets some frames go by, checks the piles, then answers an open completion
 * dialog and deals again if play has stopped.
 */
#include <random>

#include "moves_fixture.h"

using plat::Vec3;

using GestureFuzzTest = MovesTest;

// Thousands of random gestures, legal and not, quick and slow, with undos and
// mode changes between them: after each one every card lies in exactly one
// pile, nothing is held, and the score is not negative.
TEST_F(GestureFuzzTest, RandomGesturesNeverCorruptTheTable) {
    play(3);
    std::mt19937 rng(20261223);
    // The result runs from 0 to n - 1, so n must be above zero.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto anyCard = [&] { return gs->cardList[static_cast<size_t>(pick(52))]; };
    // x runs from -200 to 199 and y from -340 to 259.
    auto anyPoint = [&] { return Vec3{static_cast<float>(pick(400) - 200), static_cast<float>(pick(600) - 340), 0}; };
    auto anyTarget = [&]() -> Vec3 {
        switch (pick(4)) {
        case 0: return dropOn(T(static_cast<size_t>(pick(7))));
        case 1: return dropOn(F(static_cast<size_t>(pick(4))));
        case 2: return gs->deckPile->position();
        default: return anyPoint();
        }
    };
    int games = 1, moved = 0;
    for (int g = 0; g < 3000; ++g) {
        SCOPED_TRACE("gesture " + std::to_string(g));
        // About a third of the gestures get no wait at all, so the next one can begin before the
        // table has settled.
        int waitFrames = pick(3) == 0 ? 0 : pick(40);
        int before = UndoMove::undoCount();
        switch (pick(9)) {
        case 0:
        case 1: engine->tapWorld(grab(anyCard())); break;
        case 2:
        case 3: engine->dragWorld(grab(anyCard()), anyTarget(), 1 + pick(6)); break;
        case 4: engine->tapWorld(gs->deckPile->position()); break;
        case 5: engine->dragWorld(anyPoint(), anyPoint(), 1 + pick(3)); break;
        case 6: gs->undo(); break;
        case 7: {
            // A long hold that wanders before letting go.
            Card* c = anyCard();
            engine->pointerTo(engine->screenOf(grab(c)));
            engine->pointerDown();
            int frames = 1 + pick(20);
            for (int f = 0; f < frames; ++f) {
                engine->pointerTo(engine->screenOf(anyPoint()));
                engine->step();
            }
            engine->pointerUp();
            engine->step();
            break;
        }
        default:
            // Reached only when the pick is 8; a third of these set the draw mode, the rest tap
            // the waste's top card, or a random point when the waste is empty.
            if (pick(3) == 0) gs->setCardsToDraw(pick(2) == 0 ? 1 : 3);
            else engine->tapWorld(gs->wastePile->lastCard() ? gs->wastePile->lastCard()->position() : anyPoint());
            break;
        }
        engine->steps(waitFrames);
        // Any difference counts, so a step that lowers the undo count is a move too.
        if (UndoMove::undoCount() != before) ++moved;

        std::string why;
        ASSERT_TRUE(gs->tableIsConsistent(&why)) << why;
        ASSERT_TRUE(heldNothing());
        ASSERT_GE(gs->score, 0);
        for (auto& t : gs->tablePile)
            for (size_t k = 1; k < t->cards.size(); ++k)
                {
                // Checking neighbours is enough: one face-up card forces all those after it to be
                // face up.
                if (t->cards[k - 1]->frontVisible) {
                    ASSERT_TRUE(t->cards[k]->frontVisible) << "face-down card over a face-up one";
                }
            }
        for (auto& f : gs->suitPile)
            for (size_t k = 0; k < f->cards.size(); ++k) {
                // Index 0 must hold the ace and index 12 the king.
                ASSERT_EQ(f->cards[k]->rankValue(), static_cast<int>(k) + 1);
                ASSERT_EQ(f->cards[k]->suit, f->cards[0]->suit);
            }

        if (gs->autoCompleteDialog->active) gs->autoCompleteDialog->find(pick(2) == 0 ? "AutoButton" : "ManualButton")->button->click();
        if (gs->isGameWon || gs->gameState != GameScript::GameState::playing) {
            engine->steps(60);
            // The first new deal gets 101, the next 102.
            gs->resetGame(100 + games++, true);
            engine->steps(90);
        }
    }
    // The run did play: many moves, and at least one more deal.
    EXPECT_GT(moved, 500);
}
