#include <memory>
#include <optional>

#include "platform/random.h"

#include "solver/solver.h"
#include "table/game_script.h"
#include "table/map_link.h"
#include "table/solver_link.h"

void GameScript::askWinnable(std::function<void(const std::string& answer)> done) {
    auto position = solverlink::positionOf(*this);
    if (!position) {
        RunOnMain([done] { done("Can't tell"); });
        return;
    }
    // The solve runs off the main thread on a copy of the position; only the
    // answer's text comes back.
    engine.timers().runAfter(0, [main = &engine.mainQueue, p = *position, done = std::move(done)] {
        solver::Budget budget;
        budget.ms = winnableBudgetMs;
        solver::Result r = solver::Solver(23).solve(p, budget);
        std::string answer = r.verdict == solver::Verdict::Winnable      ? "Yes \u2014 " + std::to_string(r.line.size()) + " moves"
                             : r.verdict == solver::Verdict::NotWinnable ? "No"
                                                                         : "Can't tell";
        main->post([done, answer] { done(answer); });
    });
}

bool GameScript::smartHintsOn() { return engine.settings().getInt(smartHintsKey, 0) == 1; }

bool GameScript::winnableDealsOn() { return engine.settings().getInt(winnableDealsKey, 0) == 1; }

// A granted hint with smart hints on: its display waits for the solver's
// answer (posted as askWinnable's is) up to smartHintWaitSeconds. A hint
// already found for this position is shown again without a new solve.
void GameScript::askSmartHint() {
    if (autoplay || hintList || !smartHintsOn()) return;
    auto position = solverlink::positionOf(*this);
    if (!position) return;
    int ask = ++smartHintAsk_;
    hintTimer = smartHintWaitSeconds;
    engine.timers().runAfter(0, [this, main = &engine.mainQueue, p = *position, ask] {
        std::optional<solver::Step> first = smartHintStep(p);
        main->post([this, ask, first] { takeSmartHint(ask, first); });
    });
}

std::optional<solver::Step> GameScript::smartHintStep(const solver::Position& p) {
    solver::Budget budget;
    budget.ms = smartHintBudgetMs;
    solver::Result r = solver::Solver(22).solve(p, budget);
    if (r.verdict != solver::Verdict::Winnable || r.line.empty()) return std::nullopt;
    return r.line.front();
}

void GameScript::takeSmartHint(int ask, std::optional<solver::Step> first) {
    // The position moved on, or the candidate search's hint is already up.
    if (ask != smartHintAsk_ || hintList) return;
    hintTimer = 0;
    if (!first) return; // not winnable or not decided: the candidate search
    Card* card = nullptr;
    if (first->kind == solver::Step::Draw) {
        card = deckPile->lastCard();
    } else if (first->kind == solver::Step::Play) {
        card = cardList[first->card];
        smartHintTarget_ = solverlink::targetOf(*this, *first);
        if (!smartHintTarget_) return;
    }
    hintList.emplace(std::move(hintListStorage_));
    hintList->clear();
    if (card) {
        hintList->push_back(card);
        hintCard = card;
    } else {
        // The line recycles the waste: the empty stock's place pulses, as
        // the candidate search shows an empty stock.
        pulseStockPlace();
    }
}

int32_t GameScript::randomSeed() { return static_cast<int32_t>(plat::Random::global().value() * 200000); }

void GameScript::dealRandom(int32_t s) {
    if (levelHeader) levelHeader->active = false;
    // Not a level of the map: its record says so, and a resume shows no level.
    if (!isWeeklyChallenge) isDailyChallenge = false;
    levelDealSeed.reset();
    resetGame(s, isWeeklyChallenge);
}

// One seed per round on the background work, so that the timers' other
// users wait at most one seed's budget.
void GameScript::drawWinnableDeal(int triesLeft) {
    int32_t s = randomSeed();
    int ask = ++dealAsk_;
    solver::Position p = solverlink::dealOf(s, engine.settings().getInt("isDraw3", 0) == 1 ? 3 : 1);
    engine.timers().runAfter(0, [this, main = &engine.mainQueue, p, s, ask, triesLeft] {
        solver::Budget budget;
        budget.ms = winnableDealBudgetMs;
        bool winnable = solver::Solver(22).solve(p, budget).verdict == solver::Verdict::Winnable;
        main->post([this, s, ask, triesLeft, winnable] {
            // Another deal came first, or the map was opened over the table.
            if (ask != dealAsk_ || (cs && cs->isShown())) return;
            if (winnable || triesLeft <= 1) dealRandom(s);
            else drawWinnableDeal(triesLeft - 1);
        });
    });
}
