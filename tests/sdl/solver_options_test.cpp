// The solver's options through the program's own assembly: "Smart hints"
// and "Winnable deals only", set in the options dialog and kept.
#include <optional>
#include <string>

#include "economy/economy.h"
#include "program_world.h"
#include "solver/solver.h"
#include "table/solver_link.h"

namespace {
// What a hint shows: the outlined card and the pile outlined as its
// destination (none for the stock).
struct Shown {
    const Card* card = nullptr;
    const Pile* to = nullptr;
    bool operator==(const Shown&) const = default;
};

std::string text(const Shown& s) {
    return (s.card ? s.card->notation() : std::string("nothing")) + " to " + (s.to ? s.to->getPileName() : std::string("nowhere"));
}
} // namespace

class SolverOptionsTest : public ProgramWorld {
protected:
    SolverOptionsTest() : ProgramWorld("sol_solveropt_") {}

    void deal(int seed) {
        game->playSeed(seed);
        seconds(1);
        ASSERT_EQ(gs->gameState, GS::playing);
    }
    // The options dialog opened, the toggle pressed where the window shows
    // it, the dialog closed.
    void setOption(plat::SceneObject* toggle, bool on) {
        shell->showOptions();
        seconds(0.5f);
        if (toggle->toggle->isOn != on) {
            auto items = drawn();
            bool pressed = false;
            for (const plat::UiItem& i : items)
                if (i.object == toggle) {
                    plat::UiHit hit = plat::uiHitTest(items, {i.rect.x + i.rect.width / 2, i.rect.y + i.rect.height / 2});
                    ASSERT_EQ(hit.target, toggle) << "the press on " << toggle->name << " meets " << (hit.target ? hit.target->name : "nothing");
                    toggle->toggle->set(!toggle->toggle->isOn);
                    pressed = true;
                    break;
                }
            ASSERT_TRUE(pressed) << toggle->name << " is not drawn";
        }
        EXPECT_EQ(toggle->toggle->isOn, on);
        shell->closeOptions();
        seconds(0.5f);
    }
    // H as the window hands it over; what the hint outlines once shown.
    Shown hintByKey() {
        pressKey('H', 1.0f);
        return {gs->hintCard, gs->hintTarget()};
    }
    // What the first action of a line shows.
    Shown shownFor(const solver::Step& s) {
        if (s.kind == solver::Step::Draw) return {gs->deckPile->lastCard(), nullptr};
        return {gs->cardList[s.card], solverlink::targetOf(*gs, s)};
    }
    int hintsLeft() { return economy->hintsUndos->GetNumHintsLeft(); }
};

// Off, the hint is the candidate search's; on, the first action of the
// solver's winning line, on a deal where the two differ; each hint spends
// one from the allowance either way, and the choice survives a restart.
TEST_F(SolverOptionsTest, SmartHintsFollowTheWinningLineAndAreKept) {
    EXPECT_FALSE(shell->smartHintsToggle->toggle->isOn);
    EXPECT_FALSE(gs->smartHintsOn());
    // A deal the solver wins at once (its line does not hang on the time
    // budget) whose first action is not the candidate search's hint.
    int seed = -1;
    solver::Step first;
    Shown normal;
    for (int s = 1; s <= 60 && seed < 0; ++s) {
        deal(s);
        auto p = solverlink::positionOf(*gs);
        ASSERT_TRUE(p);
        solver::Budget b;
        b.nodes = 2'000'000;
        solver::Result r = solver::Solver().solve(*p, b);
        if (r.verdict != solver::Verdict::Winnable || r.nodes > 3000) continue;
        gs->showHint();
        normal = {gs->hintCard, gs->hintTarget()};
        gs->resetHint();
        if (shownFor(r.line.front()) == normal) continue;
        seed = s;
        first = r.line.front();
    }
    ASSERT_GE(seed, 0) << "no deal among the first 60 where the two hints differ";

    deal(seed);
    int left = hintsLeft();
    Shown off = hintByKey();
    EXPECT_EQ(off, normal) << text(off) << " instead of " << text(normal);
    EXPECT_EQ(hintsLeft(), left - 1);

    setOption(shell->smartHintsToggle, true);
    EXPECT_TRUE(gs->smartHintsOn());
    deal(seed);
    left = hintsLeft();
    Shown on = hintByKey();
    EXPECT_EQ(on, shownFor(first)) << text(on) << " instead of " << text(shownFor(first));
    EXPECT_NE(on, normal);
    EXPECT_EQ(hintsLeft(), left - 1);
    // The outline is the line's: around the card and the destination pile.
    ASSERT_TRUE(gs->hintTargetMarker);
    // Asked again after the pulses: the same hint, no new solve needed.
    seconds(8);
    Shown again = hintByKey();
    EXPECT_EQ(again, on);

    restartProgram();
    EXPECT_TRUE(gs->smartHintsOn());
    EXPECT_TRUE(shell->smartHintsToggle->toggle->isOn);
    EXPECT_FALSE(shell->winnableDealsToggle->toggle->isOn);
    setOption(shell->smartHintsToggle, false);
    restartProgram();
    EXPECT_FALSE(gs->smartHintsOn());
}
