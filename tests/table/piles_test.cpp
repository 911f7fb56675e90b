/*
 * Checks the piles and cards by calling them directly, without pointer gestures. A test starts the
 * table, then either empties the piles and adds chosen cards, or deals seed 0 and runs 120 frames
 * so the animations end before it reads positions. The cards and the drag pile are shared through
 * the game script and the static drag pile, so what one step leaves there shapes the next. Timed
 * effects advance only when the engine is stepped, at 60 frames a second.
 */
#include "table_fixture.h"

#include "table/drag_card.h"

using PilesTest = TableTest;

namespace {
// Ranks count from 1 (ace) to 13 (king), and the card list runs in blocks of thirteen per suit. A
// suit of value 1 with rank 12 gives 1 * 13 + 12 - 1 = 24. Nothing checks the range: rank 0 would
// reach into the suit before.
Card* find(GameScript& gs, Card::Suit s, int rank) { return gs.cardList[static_cast<size_t>(static_cast<int>(s) * 13 + rank - 1)]; }
} // namespace

// Null is the answer an empty pile owes its callers; a drop helper, for one, tests lastCard() for
// null to fall back on the pile's own place.
TEST_F(PilesTest, EmptyPileAccessors) {
    start();
    for (Pile* p : gs->allPiles()) p->Clear();
    Pile& p = *gs->wastePile;
    EXPECT_EQ(p.getCard(), nullptr);
    EXPECT_EQ(p.firstCard(), nullptr);
    EXPECT_EQ(p.lastCard(), nullptr);
    EXPECT_EQ(p.firstVisibleCard(), nullptr);
}

TEST_F(PilesTest, ListOperations) {
    start();
    for (Pile* p : gs->allPiles()) p->Clear();
    Pile& p = *gs->tablePile[0];
    Card* a = find(*gs, Card::Suit::Club, 13);
    Card* b = find(*gs, Card::Suit::Heart, 12);
    Card* c = find(*gs, Card::Suit::Spade, 11);
    p.addCards({a, b, c});
    EXPECT_EQ(a->pile, &p);
    // The king stays face down, so the search for the first visible card has to pass over it.
    b->setVisible(true);
    c->setVisible(true);
    EXPECT_EQ(p.firstVisibleCard(), b);
    EXPECT_EQ(p.firstVisibleCardWithRank(Card::Rank::Jack), c);
    // "Top" here is the front of the list, index 0, while getCard() takes from the back. Peeking
    // leaves the card in place; getTopCard() and getCard() both remove theirs, which is why three
    // cards end as one.
    EXPECT_EQ(p.peekTopCard(), a);
    auto run = p.removeToEnd(b);
    EXPECT_EQ(run, (std::vector<Card*>{b, c}));
    EXPECT_EQ(p.count(), 1);
    p.addCards(run);
    EXPECT_EQ(p.getTopCard(), a);
    EXPECT_EQ(p.getCard(), c);
    EXPECT_EQ(p.count(), 1);
}

TEST_F(PilesTest, PlacementRules) {
    start();
    for (Pile* p : gs->allPiles()) p->Clear();
    auto& found = *gs->suitPile[2];
    auto& table = *gs->tablePile[0];
    Card* aceH = find(*gs, Card::Suit::Heart, 1);
    Card* twoH = find(*gs, Card::Suit::Heart, 2);
    Card* twoD = find(*gs, Card::Suit::Diamond, 2);
    Card* three = find(*gs, Card::Suit::Spade, 3);
    Card* king = find(*gs, Card::Suit::Club, 13);
    // An empty foundation takes an ace of any suit, whatever its index; that ace then fixes the
    // suit, so the two of diamonds is refused on hearts.
    EXPECT_TRUE(aceH->canPlaceCardInSuitPile(found));
    EXPECT_FALSE(twoH->canPlaceCardInSuitPile(found));
    found.addCard(aceH);
    EXPECT_TRUE(twoH->canPlaceCardInSuitPile(found));
    EXPECT_FALSE(twoD->canPlaceCardInSuitPile(found));

    EXPECT_TRUE(king->canPlaceCardInTablePile(table));
    EXPECT_FALSE(twoH->canPlaceCardInTablePile(table));
    table.addCard(three);
    EXPECT_FALSE(twoH->canPlaceCardInTablePile(table)); // face-down top card
    three->setVisible(true);
    EXPECT_TRUE(twoH->canPlaceCardInTablePile(table));
    EXPECT_TRUE(twoD->canPlaceCardInTablePile(table));
    EXPECT_FALSE(find(*gs, Card::Suit::Club, 2)->canPlaceCardInTablePile(table)); // same colour
}

TEST_F(PilesTest, WasteFanPlaces) {
    start();
    for (Pile* p : gs->allPiles()) p->Clear();
    auto& waste = *gs->wastePile;
    float x = waste.position().x;
    auto xs = [&] {
        std::vector<float> out;
        for (Card* c : waste.cards) out.push_back(c->gameobject->position.x);
        return out;
    };
    // The last three cards spread 20 units apart and older ones stack at x - 40. A short waste
    // fills from the left, so a single card lies at x - 40, not at x.
    Card* cards[5];
    for (int i = 0; i < 5; ++i) {
        cards[i] = gs->cardList[static_cast<size_t>(i)];
        cards[i]->setVisible(true);
    }
    waste.addCard(cards[0]);
    waste.drawDeck(true);
    EXPECT_EQ(xs(), (std::vector<float>{x - 40}));
    waste.addCard(cards[1]);
    waste.drawDeck(true);
    EXPECT_EQ(xs(), (std::vector<float>{x - 40, x - 20}));
    for (int i = 2; i < 5; ++i) waste.addCard(cards[i]);
    waste.drawDeck(true);
    EXPECT_EQ(xs(), (std::vector<float>{x - 40, x - 40, x - 40, x - 20, x}));
    // Each card lies in front of the one below it.
    for (int i = 1; i < 5; ++i) EXPECT_LT(cards[i]->gameobject->position.z, cards[i - 1]->gameobject->position.z);

    // While the top card is held the rest keep their places.
    auto* drag = DragCard::dragPile;
    // The drag pile must name the waste as its source while it holds the card. The same four cards
    // are laid out differently once removeCards() has cleared that.
    drag->sourcePile = &waste;
    drag->addCard(waste.getCard());
    waste.drawDeck(true);
    EXPECT_EQ(xs(), (std::vector<float>{x - 40, x - 40, x - 40, x - 20}));
    drag->removeCards();
    // Released elsewhere, the fan closes up again.
    waste.drawDeck(true);
    EXPECT_EQ(xs(), (std::vector<float>{x - 40, x - 40, x - 20, x}));
}

TEST_F(PilesTest, TableauFanAndFlags) {
    start();
    gs->resetGame(0, true);
    engine->steps(120);
    // Pile 3 is dealt four cards, so its top card lies 3 * 8 = 24 below the base and 4 * 0.75 = 3
    // nearer the viewer, smaller z being in front.
    auto& p = *gs->tablePile[3];
    plat::Vec3 base = p.position();
    // Three face-down cards step 8, the top one sits below them.
    EXPECT_EQ(p.cards[3]->gameobject->position.y, base.y - 24);
    EXPECT_NEAR(p.cards[3]->gameobject->position.z, base.z - 4 * 0.75f, 1e-4);
    // Cleared by hand first, so that true afterwards can only come from updateCards().
    gs->hasFacedownCard = gs->hasTablePileCard = false;
    gs->updateCards(false);
    EXPECT_TRUE(gs->hasFacedownCard);
    EXPECT_TRUE(gs->hasTablePileCard);
}

TEST_F(PilesTest, DragPileRemembersTheFirstPositionUntilEmptied) {
    start();
    auto* drag = DragCard::dragPile;
    Card* a = gs->cardList[0];
    Card* b = gs->cardList[1];
    a->gameobject->position = {1, 2, 3};
    b->gameobject->position = {4, 5, 6};
    gs->deckPile->removeCard(a);
    gs->deckPile->removeCard(b);
    drag->addCard(a);
    drag->addCard(b);
    EXPECT_EQ(drag->originalCardPosition, (plat::Vec3{1, 2, 3}));
    // The offset shifts the held cards themselves: b goes from z 6 to 6 - 36 = -30.
    drag->offset({0, 0, -36});
    EXPECT_EQ(b->gameobject->position, (plat::Vec3{4, 5, -30}));
    drag->sourcePile = gs->deckPile.get();
    // Moved away on purpose, to show that emptying the pile also resets its own position.
    drag->gameobject->position = {9, 9, 9};
    drag->removeCards();
    EXPECT_FALSE(drag->hasOriginalCardPosition);
    EXPECT_EQ(drag->sourcePile, nullptr);
    EXPECT_EQ(drag->position(), (plat::Vec3{0, -5, 0}));
    // Both were taken out of the stock by hand, so they are put back the same way.
    gs->deckPile->addCards({a, b});
}

TEST_F(PilesTest, UntappableForAWhile) {
    start();
    Card* c = gs->cardList[0];
    c->makeUntappable(0.2f);
    EXPECT_FALSE(c->isTappable);
    engine->steps(6); // 0.1 s
    EXPECT_FALSE(c->isTappable);
    // Fourteen frames in all, about 0.23 s, which is just past the 0.2 s asked for.
    engine->steps(8);
    EXPECT_TRUE(c->isTappable);
}

TEST_F(PilesTest, AnimatedFlipTurnsTheCardAndCleansUp) {
    start();
    gs->resetGame(0, true);
    engine->steps(120);
    Card* c = gs->tablePile[1]->cards[0];
    ASSERT_FALSE(c->frontVisible);
    int flicks = 0;
    for (auto& p : engine->audioLog().plays) flicks += p.source == "card";
    c->flip(true, 0.3f, 0);
    // The card counts as face up from the call on, before the turn has been shown; a temporary
    // backside object carries the back texture until the animation ends.
    EXPECT_TRUE(c->frontVisible);
    EXPECT_TRUE(c->isAnimating);
    ASSERT_TRUE(c->backside != nullptr);
    EXPECT_EQ(c->backside->sprite->texture, c->back);
    engine->steps(40);
    EXPECT_FALSE(c->isAnimating);
    EXPECT_EQ(c->backside, nullptr);
    EXPECT_EQ(c->gameobject->rotation, (plat::Vec3{0, 0, 0}));
    EXPECT_EQ(c->gameobject->sprite->texture, c->front);
    int after = 0;
    for (auto& p : engine->audioLog().plays) after += p.source == "card";
    EXPECT_EQ(after, flicks + 1);
}

TEST_F(PilesTest, SoundsAreSilentWhenMutedOrInSelfPlay) {
    start();
    size_t before = engine->audioLog().plays.size();
    gs->playSoundEffect("slide", false, 0.5f);
    ASSERT_EQ(engine->audioLog().plays.size(), before + 1);
    EXPECT_FLOAT_EQ(engine->audioLog().plays.back().volume, 0.5f);
    // Each call reverses the mute state and stores it, so a second call is needed to restore the
    // sound.
    gs->updateForMuteSounds();
    EXPECT_EQ(engine->settings().getInt("muteSoundsToggleOn"), 1);
    gs->playSoundEffect("slide", false, 0.5f);
    gs->playCardFlick();
    EXPECT_EQ(engine->audioLog().plays.size(), before + 1);
    gs->updateForMuteSounds();
    EXPECT_EQ(engine->settings().getInt("muteSoundsToggleOn"), 0);
    gs->autoplay = true;
    gs->playCardFlick();
    EXPECT_EQ(engine->audioLog().plays.size(), before + 1);
    gs->autoplay = false;
    gs->playCardFlick();
    // Two sounds since the start: the first slide and this flick. The muted and self-play calls
    // added none.
    ASSERT_EQ(engine->audioLog().plays.size(), before + 2);
    auto& flick = engine->audioLog().plays.back();
    // Clip and pitch vary from flick to flick, so the test accepts a set and a range.
    EXPECT_TRUE(flick.clip == "deal1" || flick.clip == "deal2" || flick.clip == "deal3");
    EXPECT_GE(flick.pitch, 0.9f);
    EXPECT_LE(flick.pitch, 1.1f);
}
