// The solver's options through the program's own assembly: "Smart hints"
// and "Winnable deals only", set in the options dialog and kept.
#include <optional>
#include <string>

#include "economy/economy.h"
#include "platform/random.h"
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

// Off, N deals the generator's next seed, lost or not; on, seeds are drawn
// until the solver wins one (a proven loss is never dealt), and the level
// map's deals stay the seed list's. The choice survives a restart.
TEST_F(SolverOptionsTest, WinnableDealsOnlySkipsLostSeedsForRandomGames) {
    EXPECT_FALSE(shell->winnableDealsToggle->toggle->isOn);
    EXPECT_FALSE(gs->winnableDealsOn());
    ASSERT_NO_FATAL_FAILURE(playLevel(0));
    const int32_t levelSeed = gs->seed;
    gs->draw3Toggle->toggle->set(true);
    ASSERT_EQ(engine->settings().getInt("isDraw3", 0), 1);
    deal(1);

    auto solve = [](int32_t seed) {
        solver::Budget b;
        b.nodes = 100'000;
        return solver::Solver().solve(solverlink::dealOf(seed, 3), b).verdict;
    };
    auto seedAfter = [](plat::Random r) { return static_cast<int32_t>(r.value() * 200000); };
    // A state of the program's generator whose next random seed is a
    // proven loss (by nodes, so on any machine).
    plat::Random state;
    int k = 0;
    for (; k < 400; ++k) {
        state.seed(k);
        if (solve(seedAfter(state)) == solver::Verdict::NotWinnable) break;
    }
    ASSERT_LT(k, 400) << "no lost seed drawn";
    const int32_t lost = seedAfter(state);

    plat::Random::global() = state;
    pressKey('N', 1);
    EXPECT_EQ(gs->seed, lost);

    setOption(shell->winnableDealsToggle, true);
    EXPECT_TRUE(gs->winnableDealsOn());
    plat::Random::global() = state;
    pressKey('N', 2);
    EXPECT_NE(gs->seed, lost);
    EXPECT_FALSE(gs->levelOnTable());
    // One of the seeds the draw takes in turn, and a winnable one.
    plat::Random drawn = state;
    bool among = false;
    for (int i = 0; i < GameScript::winnableDealTries && !among; ++i) among = static_cast<int32_t>(drawn.value() * 200000) == gs->seed;
    EXPECT_TRUE(among) << "seed " << gs->seed;
    solver::Budget b;
    b.nodes = 5'000'000;
    EXPECT_EQ(solver::Solver().solve(*solverlink::positionOf(*gs), b).verdict, solver::Verdict::Winnable) << "seed " << gs->seed;

    // A deal made while the draw is on its way wins: the draw is dropped.
    plat::Random::global() = state;
    const int32_t before = gs->seed;
    engine->keyPress('N');
    engine->step();
    // The first seed drawn is the lost one: the draw goes on.
    ASSERT_EQ(gs->seed, before);
    game->playSeed(lost);
    seconds(2);
    EXPECT_EQ(gs->seed, lost);

    ASSERT_NO_FATAL_FAILURE(playLevel(0));
    EXPECT_EQ(gs->seed, levelSeed);

    restartProgram();
    EXPECT_TRUE(gs->winnableDealsOn());
    EXPECT_TRUE(shell->winnableDealsToggle->toggle->isOn);
    EXPECT_FALSE(gs->smartHintsOn());
}
