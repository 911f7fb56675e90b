// Play from the keyboard through the program's own assembly: the shell's
// key handling, the table's keyboard play and its drawn cursor.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../table/dealt_model.h"
#include "program_world.h"
#include "table/drag_card.h"
#include "table/table_keys.h"
#include "table/undo_move.h"

using ksolve::Move;

namespace {
// The keys that play one move of a solver's line, by the names window
// scripts use: a pile key picks, a second one names the destination,
// Return plays the picked card as a tap does (up to a foundation first).
std::vector<std::string> keysFor(const Move& m, const ksolve::State& before) {
    auto column = [](int i) { return std::to_string(i + 1); };
    switch (m.kind) {
    case Move::Draw:
    case Move::Recycle: return {"d"};
    case Move::WasteToFoundation: return {"w", "return"};
    case Move::TableauToFoundation: return {column(m.from), "return"};
    case Move::WasteToTableau: return {"w", column(m.to)};
    case Move::TableauToTableau: {
        std::vector<std::string> k{column(m.from)};
        size_t above = before.tab[static_cast<size_t>(m.from)].size() - 1 - static_cast<size_t>(m.start);
        for (size_t i = 0; i < above; ++i) k.push_back("up");
        k.push_back(column(m.to));
        return k;
    }
    case Move::Undo: return {"u"};
    }
    return {};
}

int codeOf(const std::string& name) {
    if (name == "return") return plat::KeyReturn;
    if (name == "up") return plat::KeyUp;
    if (name == "down") return plat::KeyDown;
    if (name == "left") return plat::KeyLeft;
    if (name == "right") return plat::KeyRight;
    if (name == "space") return plat::KeySpace;
    if (name == "escape") return plat::KeyEscape;
    return std::toupper(static_cast<unsigned char>(name[0]));
}
} // namespace

class KeyboardPlayTest : public ProgramWorld {
protected:
    KeyboardPlayTest() : ProgramWorld("sol_keys_") {}
    void deal(int seed) {
        game->playSeed(seed);
        seconds(1);
        ASSERT_EQ(gs->gameState, GS::playing);
        ASSERT_FALSE(cs->isShown());
    }
    void key(const std::string& name) {
        engine->keyPress(codeOf(name));
        engine->steps(3);
    }
    TableKeys& keys() { return shell->tableKeys; }
    pileTable& T(size_t i) { return *gs->tablePile[i]; }
    bool shown(const char* name) {
        auto* o = engine->scene.find(name);
        return o && o->active;
    }
};

// Seed 0 played to the win with keys alone: a solver's line turned into
// pile keys, arrows and Return, the completion question answered with
// Return. With SOL_KEYS_OUT set, the keys are also written out as a window
// script (tests/e2e/keyboard_win.keys is made so).
TEST_F(KeyboardPlayTest, KnownSeedWonWithKeysAlone) {
    deal(0);
    ksolve::State model = dealtModel(*gs);
    std::vector<Move> line;
    ksolve::Solver solver(gs->cardsToDraw, 100000);
    ASSERT_TRUE(solver.solve(model, line));

    std::vector<std::string> pressed;
    bool asked = false;
    for (size_t n = 0; n < line.size() && !asked; ++n) {
        SCOPED_TRACE("move " + std::to_string(n));
        int records = UndoMove::undoCount();
        for (const std::string& k : keysFor(line[n], model)) {
            key(k);
            pressed.push_back(k);
        }
        model.apply(line[n], gs->cardsToDraw);
        ASSERT_EQ(UndoMove::undoCount(), records + 1) << "the keys made move kind " << line[n].kind << " (state " << static_cast<int>(gs->gameState) << ", dialog " << shell->dialogOverTable() << ")";
        ASSERT_EQ(DragCard::dragPile->count(), 0u);
        if (gs->autoCompleteDialog->active) {
            asked = true;
            key("return");
            pressed.push_back("return");
        }
    }
    ASSERT_TRUE(asked);
    ASSERT_TRUE(engine->stepUntil([&] { return gs->isGameWon; }, 60 * 60));
    for (auto& f : gs->suitPile) EXPECT_EQ(f->count(), 13);

    if (const char* out = std::getenv("SOL_KEYS_OUT")) {
        std::ofstream f(out);
        double t = 0;
        for (const std::string& k : pressed) f << (t += 0.1) << " key " << k << "\n";
    }
}

// Each key of keyboard play, and Space between the stock and the cursor.
TEST_F(KeyboardPlayTest, CursorPickAndDestination) {
    deal(0);
    // Space with the cursor hidden draws, as it always did.
    size_t stock = gs->deckPile->count();
    key("space");
    EXPECT_EQ(gs->deckPile->count(), stock - 1);
    EXPECT_FALSE(shown("KeyCursor"));

    // A column key shows the cursor and picks the top card; the same key
    // puts it back; Esc does too, before it opens the options.
    key("4");
    EXPECT_TRUE(shown("KeyCursor"));
    EXPECT_TRUE(shown("KeyPick"));
    EXPECT_EQ(keys().pickedCard(), T(3).lastCard());
    key("4");
    EXPECT_EQ(keys().pickedCard(), nullptr);
    EXPECT_FALSE(shown("KeyPick"));
    key("4");
    key("escape");
    EXPECT_EQ(keys().pickedCard(), nullptr);
    EXPECT_FALSE(gs->blockingDialogs[GameScript::Options]->active);

    // Arrows walk the piles; the outline stands on the cursor's card.
    key("right");
    EXPECT_EQ(keys().cursorPile(), &T(4));
    key("left");
    key("left");
    EXPECT_EQ(keys().cursorPile(), &T(2));
    plat::SceneObject* cursor = engine->scene.find("KeyCursor");
    EXPECT_NEAR(cursor->position.x, T(2).lastCard()->position().x, 1);
    key("up"); // the top row over the third column
    EXPECT_FALSE(gs->isTablePile(keys().cursorPile()));
    key("down");
    EXPECT_EQ(keys().cursorPile(), &T(2));

    // Space on a card plays it as a tap; a picked card and a second key move
    // it there or nowhere (refused: it stays).
    int records = UndoMove::undoCount();
    key("4");
    key("1"); // the jack of diamonds does not go on the first column's card
    EXPECT_EQ(UndoMove::undoCount(), records);
    key("4");
    key("2"); // onto the queen of clubs
    EXPECT_EQ(UndoMove::undoCount(), records + 1);
    EXPECT_EQ(T(1).lastCard()->notation(), "Jd");

    // The pointer takes over: the cursor goes.
    engine->pointerTo({10, 10});
    engine->steps(2);
    EXPECT_FALSE(shown("KeyCursor"));
    key("space"); // hidden again: a draw
    EXPECT_EQ(gs->deckPile->count(), stock - 2);
}
