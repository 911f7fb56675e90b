#include "moves_fixture.h"

using CompletionTest = MovesTest;

namespace {
void answer(GameScript& gs, const char* button) {
    ASSERT_TRUE(gs.autoCompleteDialog->active);
    gs.autoCompleteDialog->find(button)->button->click();
}
} // namespace

class CompletionEndgame : public CompletionTest {
protected:
    // Three cards left: the king of clubs face down under the king of spades,
    // the queen of clubs alone.
    void layEndgame() {
        clearTable();
        fill(0, 'd', 13);
        fill(1, 'h', 13);
        fill(2, 's', 12);
        fill(3, 'c', 11);
        put(&T(0), "(Kc) Ks");
        put(&T(1), "Qc");
        lay();
    }
    void endgame() {
        play();
        layEndgame();
        ASSERT_EQ(gs->deckPile->count(), 0);
        ASSERT_EQ(gs->gameState, GameScript::GameState::playing);
    }
};

TEST_F(CompletionEndgame, PlaysTheLastCardsUpOneEverySeventhFrame) {
    endgame();
    gs->score = 100;
    tap(card("Ks")); // turns the last face-down card over
    EXPECT_EQ(gs->score, 115);
    answer(*gs, "AutoButton");
    auto& items = gs->saveRestore->items;
    size_t before = items.size();
    std::vector<int> landed;
    for (int f = 1; f <= 20 && !gs->isGameWon; ++f) {
        size_t onTable = T(0).cards.size() + T(1).cards.size();
        engine->step();
        if (T(0).cards.size() + T(1).cards.size() < onTable) landed.push_back(f);
        EXPECT_TRUE(gs->tableIsConsistent());
    }
    EXPECT_EQ(landed, (std::vector<int>{2, 9}));
    EXPECT_TRUE(gs->isGameWon);
    EXPECT_EQ(gs->score, 135);
    EXPECT_EQ(items.size(), before + 2);
}

// An undo during completion that brings a face-down card back ends the
// completion: nothing is buried, and the player finishes by hand.
TEST_F(CompletionEndgame, AnUndoThatBringsAFaceDownCardBackEndsIt) {
    endgame();
    tap(card("Ks"));
    answer(*gs, "AutoButton");
    engine->steps(2); // the queen goes up first
    ASSERT_EQ(card("Qc")->pile, &F(3));
    ASSERT_TRUE(gs->isInAutocomplete);
    gs->undo(); // the queen comes back
    gs->undo(); // the king of spades comes back over the turned-down king of clubs
    EXPECT_FALSE(card("Kc")->frontVisible);
    engine->steps(30);
    EXPECT_FALSE(gs->isInAutocomplete);
    EXPECT_FALSE(gs->isGameWon);
    EXPECT_EQ(names(T(0)), "(Kc) Ks");
    EXPECT_EQ(names(T(1)), "Qc");
    EXPECT_TRUE(heldNothing());
    EXPECT_TRUE(gs->tableIsConsistent());
    // By hand: the king of spades up, the king of clubs turns, and the rest.
    tap(card("Ks"));
    EXPECT_TRUE(card("Kc")->frontVisible);
    EXPECT_FALSE(gs->autoCompleteDialog->active); // asked once per game
    tap(card("Qc"));
    tap(card("Kc"));
    EXPECT_TRUE(gs->isGameWon);
}

TEST_F(CompletionEndgame, AnUndoThatBringsNoFaceDownCardLetsItGoOn) {
    endgame();
    tap(card("Ks"));
    answer(*gs, "AutoButton");
    engine->steps(2);
    ASSERT_EQ(card("Qc")->pile, &F(3));
    gs->undo();
    EXPECT_EQ(card("Qc")->pile, &T(1));
    engine->steps(30);
    EXPECT_TRUE(gs->isGameWon);
}

// Completion leaves a card the player is holding alone until the release.
TEST_F(CompletionEndgame, WaitsForACardThePlayerHolds) {
    endgame();
    tap(card("Ks"));
    answer(*gs, "AutoButton");
    engine->step(); // completion is under way
    ASSERT_TRUE(gs->isInAutocomplete);
    engine->pointerTo(engine->screenOf(card("Qc")->position()));
    engine->pointerDown();
    engine->steps(20);
    EXPECT_EQ(DragCard::dragPile->count(), 1);
    EXPECT_EQ(names(T(0)), "Kc");
    EXPECT_EQ(F(3).count(), 11);
    EXPECT_TRUE(gs->tableIsConsistent());
    engine->pointerUp();
    engine->step();
    EXPECT_TRUE(heldNothing());
    engine->steps(30);
    EXPECT_TRUE(gs->isGameWon);
    EXPECT_TRUE(gs->tableIsConsistent());
}

TEST_F(CompletionEndgame, AManualAnswerMakesNoAutomaticMoves) {
    endgame();
    tap(card("Ks"));
    answer(*gs, "ManualButton");
    engine->steps(60);
    EXPECT_EQ(names(T(0)), "Kc");
    EXPECT_EQ(names(T(1)), "Qc");
    EXPECT_FALSE(gs->isInAutocomplete);
}

// The lowest-ranked top card goes up first; on equal ranks the waste's card
// before the columns, and columns left to right.
TEST_F(CompletionTest, TheLowestTopCardGoesFirstWasteThenColumnsLeftToRight) {
    play();
    clearTable();
    fill(0, 'd', 11);
    fill(1, 'h', 11);
    fill(2, 's', 11);
    fill(3, 'c', 11);
    put(gs->wastePile.get(), "Qh");
    put(&T(0), "Kc Qd");
    put(&T(1), "Ks");
    put(&T(2), "Kh Qs");
    put(&T(3), "Kd Qc");
    lay();
    gs->fireUpdate();
    engine->step();
    answer(*gs, "AutoButton");
    std::vector<std::string> order;
    std::vector<int> frames;
    for (int f = 1; f <= 80 && !gs->isGameWon; ++f) {
        std::array<int, 4> before{};
        for (size_t j = 0; j < 4; ++j) before[j] = F(j).count();
        engine->step();
        for (size_t j = 0; j < 4; ++j)
            if (F(j).count() > before[j]) {
                order.push_back(F(j).lastCard()->notation());
                frames.push_back(f);
            }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Qh", "Qd", "Qs", "Qc", "Kc", "Ks", "Kh", "Kd"}));
    ASSERT_EQ(frames.size(), 8u);
    for (size_t k = 1; k < frames.size(); ++k) EXPECT_EQ(frames[k] - frames[k - 1], GameScript::autocompleteDelay);
    EXPECT_TRUE(gs->isGameWon);
    EXPECT_EQ(frames.back(), frames.front() + 7 * 7) << "won in the frame the last card lands";
}

// Asked once per game: a new deal asks again.
// A table that is already won (a replayed record ending with four full
// foundations) is not asked about: the win follows, and no question is
// left behind under the win panel.
TEST_F(CompletionEndgame, AWonTableIsNotAsked) {
    play();
    clearTable();
    fill(0, 'd', 13);
    fill(1, 'h', 13);
    fill(2, 's', 13);
    fill(3, 'c', 13);
    lay();
    gs->isUpdateNeccessary = true;
    for (int f = 0; f < 60; ++f) {
        engine->step();
        EXPECT_FALSE(gs->autoCompleteDialog->active) << "frame " << f;
    }
    EXPECT_TRUE(gs->isGameWon);
    EXPECT_NE(gs->gameState, GameScript::GameState::overlaid);
}

// The question is readable: an opaque panel and light text on it.
TEST_F(CompletionEndgame, TheQuestionIsLightTextOnAnOpaquePanel) {
    endgame();
    tap(card("Ks"));
    ASSERT_TRUE(gs->autoCompleteDialog->active);
    EXPECT_EQ(gs->autoCompleteDialog->image->color.a, 1.0f);
    const plat::Color c = gs->autoCompleteDialog->find("Prompt")->text->color;
    const plat::Color bg = gs->autoCompleteDialog->image->color;
    auto luminance = [](plat::Color k) { return 0.2126f * k.r + 0.7152f * k.g + 0.0722f * k.b; };
    EXPECT_GT((luminance(c) + 0.05f) / (luminance(bg) + 0.05f), 4.5f); // contrast fit for text
}

TEST_F(CompletionEndgame, TheQuestionIsAskedAgainInTheNextGame) {
    endgame();
    tap(card("Ks"));
    answer(*gs, "ManualButton");
    engine->steps(10);
    EXPECT_FALSE(gs->autoCompleteDialog->active);
    gs->resetGame(2, true);
    settle(120);
    layEndgame();
    tap(card("Ks"));
    EXPECT_TRUE(gs->autoCompleteDialog->active);
}
