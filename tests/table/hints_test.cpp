#include <tuple>

#include "case_name.h"
#include "moves_fixture.h"
#include "platform/log.h"

namespace {
constexpr float kFrame = 1.0f / 60;
} // namespace

class HintTest : public MovesTest {
protected:
    // An arranged table: everything in the stock until put elsewhere.
    void arranged() {
        play();
        clearTable();
    }
    // Every card still in the stock goes face down onto that pile (the
    // stock is then empty).
    void bury(Pile& p) {
        std::vector<Card*> rest = gs->deckPile->cards;
        gs->deckPile->Clear();
        for (Card* c : rest) p.addCard(c);
    }
    std::string hintNames() {
        if (!gs->hintList) return "(none)";
        std::string out;
        for (Card* c : *gs->hintList) out += (out.empty() ? "" : " ") + c->notation();
        return out;
    }
    static bool pulsing(const plat::SceneObject& o, plat::Vec3 rest) {
        return std::abs(o.scale.x - rest.x) > 0.01f || std::abs(o.scale.y - rest.y) > 0.01f;
    }
    // Frames (counted from 1) on which a pulse of that object starts: it
    // leaves its rest scale after at least half a second at rest (a pulse
    // springs back and forth through it for 0.75 s).
    std::vector<int> pulseStarts(const plat::SceneObject& o, plat::Vec3 rest, int frames) {
        std::vector<int> starts;
        int lastMoving = pulsing(o, rest) ? 0 : -1000;
        for (int f = 1; f <= frames; ++f) {
            engine->step();
            if (!pulsing(o, rest)) continue;
            if (f - lastMoving > 30) starts.push_back(f);
            lastMoving = f;
        }
        return starts;
    }
    static constexpr plat::Vec3 cardRest{48, 72, 1};
};

// Which cards the search lists, and in what order: the waste's top card,
// then the lowest face-up card of each column that fits another column
// (right to left), then the columns' top cards that fit a foundation.
namespace {
struct SearchCase {
    const char* name;
    const char* waste;
    std::array<const char*, 7> columns;
    std::vector<std::tuple<size_t, char, int>> foundations; // foundation, suit, top rank
    const char* expected;
};
const SearchCase kSearchCases[] = {
    {"a waste card that fits a foundation and a column is listed once",
     "5d", {"6c", "", "", "", "", "", ""}, {{0, 'd', 4}}, "5d"},
    {"a king at the bottom is no candidate; a king with cards under it is",
     "", {"Ks", "(3h) Kh", "", "", "", "", ""}, {}, "Kh"},
    {"order: waste, columns right to left, then tops to foundations right to left",
     "9h", {"Ac", "(4c) 8c", "(5s) As", "", "7d", "Ts", "9d"}, {}, "9h 9d 7d 8c As Ac"},
    {"a card that fits a column and a foundation is listed once",
     "", {"2h", "3s", "", "", "", "", ""}, {{1, 'h', 1}}, "2h"},
    {"a run is judged by its lowest face-up card",
     "", {"(2c) 9c 8h", "Th", "", "", "", "", ""}, {}, "9c"},
    {"only the waste's top card counts",
     "5d 9s", {"Th", "", "", "", "", "", ""}, {{0, 'd', 4}}, "9s"},
};
} // namespace

class HintSearchTest : public HintTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(HintSearchTest, TheSearchListsEachMovableCardOnceInItsOrder) {
    const SearchCase& c = GetParam();
    arranged();
    for (auto [j, suit, top] : c.foundations) fill(j, suit, top);
    put(gs->wastePile.get(), c.waste);
    for (size_t i = 0; i < 7; ++i) put(&T(i), c.columns[i]);
    lay();
    gs->resetHint();
    gs->showHint();
    EXPECT_EQ(hintNames(), c.expected);
    ASSERT_TRUE(gs->hintCard);
    EXPECT_EQ(gs->hintCard, gs->hintList->front());
    EXPECT_EQ(gs->hintCount, GameScript::maxHintCount);
}
INSTANTIATE_TEST_SUITE_P(Cases, HintSearchTest, ::testing::ValuesIn(kSearchCases), CaseNamed());

// A granted hint is searched on the next frame, pulses on the frame after
// and then twice more, three seconds apart; then nothing until asked again.
TEST_F(HintTest, AHintPulsesThreeTimesThreeSecondsApart) {
    arranged();
    fill(0, 'd', 4);
    put(gs->wastePile.get(), "5d");
    lay();
    Card* five = card("5d");
    gs->giveHint();
    engine->step();
    EXPECT_EQ(hintNames(), "5d");
    EXPECT_FALSE(pulsing(*five->gameobject, cardRest));
    std::vector<int> starts = pulseStarts(*five->gameobject, cardRest, 60 * 12);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], 1);
    EXPECT_NEAR((starts[1] - starts[0]) * kFrame, 3.0f, 2 * kFrame);
    EXPECT_NEAR((starts[2] - starts[1]) * kFrame, 3.0f, 2 * kFrame);
    EXPECT_EQ(gs->hintCount, 0);

    // Asked again in the same position: the same list, no new search, so the
    // first pulse comes on the very next frame.
    Card* ten = card("Ts");
    put(&T(3), "Ts"); // a change the old list does not know about
    gs->giveHint();
    starts = pulseStarts(*five->gameobject, cardRest, 60 * 7);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], 1);
    EXPECT_EQ(hintNames(), "5d");
    EXPECT_FALSE(pulsing(*ten->gameobject, cardRest));
}

TEST_F(HintTest, AMoveClearsTheHint) {
    arranged();
    fill(0, 'd', 4);
    put(gs->wastePile.get(), "5d");
    put(&T(0), "6c");
    lay();
    gs->giveHint();
    engine->steps(2); // searched, first pulse
    ASSERT_TRUE(gs->hintList);
    tap(card("5d"));
    EXPECT_EQ(card("5d")->pile, &F(0));
    EXPECT_FALSE(gs->hintList);
    EXPECT_EQ(gs->hintCount, 0);
    EXPECT_GT(gs->hintTimer, 9000);
    engine->steps(60 * 8);
    EXPECT_FALSE(gs->hintList) << "no pulse is pending after the move";
}

// With nothing to play the stock's top card pulses.
TEST_F(HintTest, WithNoCandidateTheStockIsShown) {
    arranged();
    put(&T(0), "5c");
    lay();
    Card* top = gs->deckPile->lastCard();
    gs->giveHint();
    engine->step();
    EXPECT_EQ(gs->hintCard, top);
    EXPECT_EQ(hintNames(), top->notation());
    EXPECT_EQ(pulseStarts(*top->gameobject, cardRest, 60 * 8).size(), 3u);
}

// With an empty stock too the empty stock place pulses, once.
TEST_F(HintTest, WithNoCandidateAndAnEmptyStockThePlaceIsShown) {
    arranged();
    put(&T(0), "5c");
    bury(T(1));
    lay();
    ASSERT_EQ(gs->deckPile->count(), 0);
    plat::SceneObject& stock = *gs->deckPile->gameobject;
    plat::Vec3 rest = stock.scale;
    gs->giveHint();
    std::vector<int> starts = pulseStarts(stock, rest, 60 * 8);
    EXPECT_EQ(starts, std::vector<int>{1});
    EXPECT_FALSE(gs->hintCard);
    EXPECT_EQ(hintNames(), "");
    EXPECT_EQ(stock.scale.x, rest.x);
}

// The hint command and the allowance: who pays, what is refused, what is
// reported. Unset allowance hooks mean hints are free.
namespace {
enum Where { Table, Overlaid, Map, AlreadyPulsing };
struct CommandCase {
    const char* name;
    Where where;
    bool allowanceAttached, left, unlockedByReward, unlimited;
    int hintCountAfter; // 3 granted, 0 refused, 2 the display under way
    int spent;
    bool unlimitedEvent;
    const char* log;
};
const CommandCase kCommandCases[] = {
    {"free without an allowance", Table, false, false, false, false, 3, 0, false, nullptr},
    {"spends one when one is left", Table, true, true, false, false, 3, 1, false, nullptr},
    {"none left: the buy dialog is due", Table, true, false, false, false, 0, 0, false, "show buy more hints dialog"},
    {"unlocked by the daily reward", Table, true, true, true, false, 3, 0, true, nullptr},
    {"an unlimited period", Table, true, false, false, true, 3, 0, true, nullptr},
    {"ignored under a dialog", Overlaid, true, true, false, false, 0, 0, false, nullptr},
    {"not on the map", Map, true, true, false, false, 0, 0, false, "not going to use hint cal"},
    {"asking while it pulses spends nothing", AlreadyPulsing, true, true, false, false, 2, 0, false, nullptr},
};
} // namespace

class HintCommandTest : public HintTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(HintCommandTest, TheHintCommandSpendsFromTheAllowanceUnlessUnlocked) {
    const CommandCase& c = GetParam();
    arranged();
    put(&T(0), "5c");
    bury(T(1)); // nothing to show at all: a hint still costs one
    lay();
    events.events.clear();
    int spent = 0, refreshed = 0;
    if (c.allowanceAttached) {
        gs->hooks.useHint = [&, left = c.left] {
            if (!left) return false;
            ++spent;
            return true;
        };
        gs->hooks.updateTextForHintUndoButton = [&] { ++refreshed; };
    }
    gs->hooks.hasUnlockedHints = [&] { return c.unlockedByReward; };
    gs->hooks.hasUnlimitedHintsUndos = [&] { return c.unlimited; };
    if (c.where == Overlaid) gs->gameState = GameScript::GameState::overlaid;
    if (c.where == Map) cs->shown = true;
    if (c.where == AlreadyPulsing) {
        gs->hintCount = 2;
        gs->hintTimer = 2;
    }
    plat::Log::startCapture();
    gs->hooks.onShowHint(); // the menu's hint button
    auto log = plat::Log::stopCapture();
    EXPECT_EQ(gs->hintCount, c.hintCountAfter);
    if (c.hintCountAfter == GameScript::maxHintCount) {
        EXPECT_EQ(gs->hintTimer, 0);
    }
    EXPECT_EQ(spent, c.spent);
    engine->steps(2); // the search finds nothing; nothing is given back or spent again
    EXPECT_FALSE(gs->hintCard);
    EXPECT_EQ(spent, c.spent);
    EXPECT_EQ(events.count("use_hint_unlimited"), c.unlimitedEvent ? 1 : 0);
    if (c.log) {
        EXPECT_NE(std::find(log.begin(), log.end(), c.log), log.end());
    }
    bool asksAllowance = c.where == Table && c.allowanceAttached && !c.unlockedByReward && !c.unlimited;
    EXPECT_EQ(refreshed, asksAllowance ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(Cases, HintCommandTest, ::testing::ValuesIn(kCommandCases), CaseNamed());

namespace {
struct KingCase {
    const char* name;
    std::array<const char*, 7> columns;
    const char* stockTop;
    bool expected;
};
const KingCase kKingCases[] = {
    {"a face-up king over other cards", {"(3h) Kh", "", "", "", "", "", ""}, nullptr, true},
    {"a king at the bottom of its column", {"Kh Qs", "", "", "", "", "", ""}, nullptr, false},
    {"a face-down king over other cards", {"(3h) (Kh) 5c", "", "", "", "", "", ""}, nullptr, false},
    {"a king on top of the stock", {"5c", "", "", "", "", "", ""}, "(Kd)", true},
    {"no king anywhere that counts", {"5c", "", "", "", "", "", ""}, "(Qd)", false},
};
} // namespace

class KingColumnTest : public HintTest, public ::testing::WithParamInterface<KingCase> {};

TEST_P(KingColumnTest, AKingNeedsAColumnWhenOneIsFreeToMoveOrOnTheStock) {
    const KingCase& c = GetParam();
    arranged();
    for (size_t i = 0; i < 7; ++i) put(&T(i), c.columns[i]);
    // The stock's top card is the last put there; the rest stays below it.
    if (c.stockTop) put(gs->deckPile.get(), c.stockTop);
    else put(gs->deckPile.get(), "(Jd)");
    lay();
    EXPECT_EQ(gs->kingNeedsColumn(), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, KingColumnTest, ::testing::ValuesIn(kKingCases), CaseNamed());
