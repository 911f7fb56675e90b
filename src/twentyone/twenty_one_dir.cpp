/*
 * Runs the Twenty One screen: the deck, the hands, the streak, and the day's games and gems.
 * LetsGO() builds and shuffles the deck, deal() flies it in and startHand() deals two cards on
 * timers. Hit and Stay deal further cards and queue an evaluation, which Update() drains on a
 * later frame. evaluate() turns the totals into an outcome, and win() or loss() moves the hand on
 * through advanceHand(). Progress is kept in SecurePlayerPrefs, and delayed work passes through
 * guarded().
 */
#include "twentyone/twenty_one_dir.h"

#include <algorithm>

#include "challenges/daily_weekly_challenge_manager.h"
#include "economy/inventory_manager.h"
#include "map/calendar_script.h"
#include "platform/log.h"
#include "platform/random.h"
#include "prefs/remote_settings.h"
#include "prefs/secure_player_prefs.h"
#include "twentyone/twenty_one_tutorial.h"

using GS = TwentyOneDir::GameStates;

namespace {
constexpr const char* kCurrLevel = "curr_level_key";
constexpr const char* kGamesCompleted = "games_completed_key";
constexpr const char* kGemsTotal = "current_gems_total_key";
constexpr const char* kMaxLevels = "max_levels_key";
constexpr const char* kCollected = "collected_gems_key";
constexpr const char* kBestStreak = "best_streak_key";
} // namespace

// The managers are looked up at each call instead of being captured, so one that appears or goes
// away later is respected. Without them the day name is empty, the gem count is 0 and the other
// two hooks do nothing.
void TwentyOneDir::useDefaultHooks() {
    Hooks& l = hooks;
    l.dailyChallengeName = [] {
        auto* m = DailyWeeklyChallengeManager::Instance();
        return m ? m->dailyChallengeName : std::string();
    };
    l.SetGemsForTwentyOneForName = [](const std::string& name, int gems) {
        if (auto* m = DailyWeeklyChallengeManager::Instance()) m->SetGemsForTwentyOneForName(name, gems);
    };
    l.AddGemsSyncToServer = [](int amount) {
        if (InventoryManager::instance) InventoryManager::instance->AddGemsSyncToServer(amount);
    };
    l.NumGemsAvailable = [] { return InventoryManager::instance ? InventoryManager::instance->NumGemsAvailable() : 0; };
}

TwentyOneDir::TwentyOneDir(GameScript& gs)
    : gameScript(gs), engine(gs.engine), mainLane(gs.engine.mainQueue.addLane()) {
    useDefaultHooks();
    gs.leftBy.twentyOne.twentyOneUI = this;
    buildScreen();
    updateId_ = engine.addUpdate([this] { Update(); });
    SetMaxLevelsFromRemote();
}

// The update callback and the queue lane are shut before the cards are torn down, so neither can
// call in halfway. The global pointer is cleared only if it still names this object, which spares
// a successor's registration. cardOwner goes last because the other lists hold plain pointers to
// the cards it owns.
TwentyOneDir::~TwentyOneDir() {
    engine.removeCallback(updateId_);
    if (gameScript.leftBy.twentyOne.twentyOneUI == this) gameScript.leftBy.twentyOne.twentyOneUI = nullptr;
    engine.mainQueue.closeLane(mainLane);
    playerHand.clear();
    dealerHand.clear();
    cards.clear();
    cardList.clear();
    cardOwner.clear();
}

std::function<void()> TwentyOneDir::guarded(std::function<void()> fn) {
    // Remembers entry_ as it is when the work is scheduled, and drops the work if the value has
    // changed by the time it runs. The lifetime is tested first because entry_ is itself a member
    // of the object that may be gone.
    return [this, life = life_.guard(), entry = entry_, fn = std::move(fn)] {
        if (!life.alive() || entry != entry_) return;
        fn();
    };
}

void TwentyOneDir::RunOnMainAfter(float delay, std::function<void()> action) {
    // Seconds become whole milliseconds, the fraction cut off: 0.25 gives 250.
    engine.mainQueue.postAfter(static_cast<int>(delay * 1000), guarded(std::move(action)), {.lane = mainLane});
}

void TwentyOneDir::UpdateHandScoreManually() {
    // The total is computed when the job runs, not when it is posted, so the job sees cards dealt
    // in between.
    engine.mainQueue.post(guarded([this] { evaluate(playerHandScore()); }), {.lane = mainLane});
}

std::string TwentyOneDir::dayName() const { return hooks.dailyChallengeName ? hooks.dailyChallengeName() : std::string(); }

bool TwentyOneDir::tutorialDone() const { return engine.settings().getInt(tutorialKey, 0) == 7; }

void TwentyOneDir::logEvent(const std::string& name) {
    if (gameScript.analytics) gameScript.analytics->logEvent(name);
}

void TwentyOneDir::logEvent(const std::string& name, const std::string& param, int value) {
    if (gameScript.analytics) gameScript.analytics->logEvent(name, param, value);
}

void TwentyOneDir::playSound(const std::string& clip, const std::string& source) {
    if (masterVolume() < 0.01f) return;
    engine.audio().play(source, clip, false, masterVolume());
}

// Lifecycle.

void TwentyOneDir::setEnabled(bool on) {
    // Showing a screen that is already enabled must not run OnEnable() again, as that would reset
    // the streak copy and gameHasBegun in the middle of a game.
    if (enabled_ == on) return;
    enabled_ = on;
    if (on) OnEnable();
}

void TwentyOneDir::Show() {
    if (twentOneContainer) twentOneContainer->setActive(true);
    if (canvas) canvas->setActive(true);
    setEnabled(true);
}

void TwentyOneDir::attachToMap(calendarScript& map) {
    map.hooks.showTwentyOne = [this] { Show(); };
    map.hooks.twentyOneShown = [this] { return isEnabled(); };
}

void TwentyOneDir::loadDay() {
    loadedDay_ = dayName();
    SetMaxLevelsFromRemote();
    totalEarned = SecurePlayerPrefs::GetInt(key(kGemsTotal), 0);
    highestStreak = SecurePlayerPrefs::GetInt(key(kBestStreak), 0);
}

void TwentyOneDir::followDay() {
    // Called every enabled frame and again before gems are credited or collected, so that a change
    // of day reloads the totals before anything is added to them or paid out.
    if (!enabled_ || dayName() == loadedDay_) return;
    plat::Log::write("twenty one: a new day, " + dayName());
    loadDay();
    UpdateLevelProgressInfo();
    bestStreakText->text->text = std::to_string(highestStreak);
    gemsEarnedText->text->text = std::to_string(totalEarned);
}

void TwentyOneDir::OnEnable() {
    loadDay();
    canHitAgain = true;
    handStayed = false;
    hasFinishedDealingTwoCards = true;
    // Leaves a value from 0 to 999 to seed the generator. The number drawn from it next feeds the
    // first shuffle, since resetGame() reseeds the generator itself with a constant.
    int64_t ms = (engine.clock().nowTicks() / 10000) % 1000;
    plat::Random::global().seed(static_cast<int32_t>(ms));
    randomSeed = plat::Random::global().range(0, 5000);
    currentStreakInt = 0;
    gameHasBegun = false;
    // Restarts the 30-frame wait in Update().
    numFrameCount = 0;
    cardSprites = engine.resources.texturesIn("Textures/Cards");
    logEvent("twentyone_loaded");

    // The screen as it opens: the cover up, the Let's-go button over it.
    if (letsGoButton) letsGoButton->setActive(true);
    if (gameStats) gameStats->setActive(true);
    if (exitGUI) exitGUI->setActive(true);
    if (bgOverlay) {
        bgOverlay->setActive(true);
        bgOverlay->image->color.a = 1;
    }
    if (bgOverlayLogo) {
        bgOverlayLogo->setActive(true);
        bgOverlayLogo->text->color.a = 1;
    }
    // The resting places are read at the first opening only, because later openings may find these
    // objects moved. The hidden place is 1200 below: a resting y of 100 gives -1100.
    if (!measured_) {
        measured_ = true;
        showHideOrigY = hitText->position.y;
        showHideNewY = showHideOrigY - 1200;
        resultBannerRestingPosition = resultBanner->position.y;
        resultDealRestingPosition = dealText->position.y;
    }
    resetBannerAndButtons();
    UpdateLevelProgressInfo();
    bestStreakText->text->text = std::to_string(highestStreak);
    for (auto* o : {gemsStreakTitleText, gemStreakWinAmountText, gemStreakImage}) o->setActive(false);
    gemsEarnedText->text->text = std::to_string(totalEarned);
    // If the day's games are already used up and the gems not collected, reopening the screen
    // leads straight to the final screen.
    ShowFinalWinScreenIfReady(false);
    if (!tutorialDone()) twentyOneIntroTutorial->show();
}

void TwentyOneDir::Update() {
    if (!enabled_) return;
    followDay();
    // Nearer cards draw over farther ones.
    for (BJCard* c : cardList) {
        // The depth is negated and cut to a whole number, so z -24 gives 2400 and z 0.2 gives -20.
        // Cards less than 0.01 apart in depth can end up with the same order.
        c->gameobject->sortOrder = static_cast<int>(-c->gameobject->position.z * 100);
        if (c->backside) c->backside->sortOrder = static_cast<int>(-c->backside->position.z * 100);
    }
    // For the first 30 frames after opening, just the day check and the draw order run; counters
    // and queued evaluations wait.
    if (numFrameCount < 30) {
        ++numFrameCount;
        return;
    }
    // The final screen counts the collected gems across.
    if (shouldAnimateCollectionOfGems && ++numGemFrameCount % 4 == 0) {
        if (currentInventoryAmount < inventoryEndGemCount) ++currentInventoryAmount;
        if (wonGemsStart > 0) --wonGemsStart;
        gameOverInventoryGemCount->text->text = std::to_string(currentInventoryAmount);
        if (wonGemsStart > 0) {
            totalGemsWonWinScreen->text->text = std::to_string(wonGemsStart);
        } else {
            totalGemsWonWinScreen->text->text = "COLLECTED";
            gameOverGemImageItem->setActive(false);
        }
        // Both counts have to arrive before the animation stops, as either may need more steps
        // than the other.
        if (wonGemsStart <= 0 && currentInventoryAmount >= inventoryEndGemCount) shouldAnimateCollectionOfGems = false;
    }
    // Until LetsGO() sets allowStart and the images are in, nothing below runs, including the
    // drain of the queue at the end.
    if (!allowStart || !imagesLoaded()) return;
    if (++frameParity % 2 == 0) {
        // The counters move one point every second frame, so going from 12 to 20 takes 16 frames.
        // While the player's number is moving, the dealer's target is set to the player's, and the
        // two run together.
        if (currentCardCount_player != toCardCount_player) {
            currentCardCount_player += currentCardCount_player < toCardCount_player ? 1 : -1;
            toCardCount_dealer = toCardCount_player;
        }
        if (currentCardCount_dealer != toCardCount_dealer) currentCardCount_dealer += currentCardCount_dealer < toCardCount_dealer ? 1 : -1;
        player_count->text->text = std::to_string(currentCardCount_player);
        dealer_count->text->text = std::to_string(currentCardCount_dealer);
    }
    score->text->text = std::to_string(currentStreakIntVal);
    // Streak bookkeeping.
    highestStreak = std::max(highestStreak, currentStreakIntVal);
    currentStreakInt = currentStreakIntVal;
    // The stored best is compared each frame but written only when it differs, so storage is saved
    // when a new best appears and not on every frame.
    if (SecurePlayerPrefs::GetInt(key(kBestStreak), 0) != highestStreak) {
        SecurePlayerPrefs::SetInt(key(kBestStreak), highestStreak);
        SecurePlayerPrefs::Save();
        bestStreakText->text->text = std::to_string(highestStreak);
    }
    // What this frame's work queues (an evaluation) runs on the next frame.
    engine.mainQueue.drainQueued(mainLane);
}

// Player actions.

void TwentyOneDir::LetsGO() {
    // Once a game has begun, the button brings the hands back without reshuffling or clearing the
    // streak.
    if (gameHasBegun) {
        showHands(true);
        return;
    }
    // The cards must exist before resetGame(), whose shuffle copies cardList.
    generateCards();
    resetGame();
    allowStart = true;
    IncreaseCurrentLevel();
    gameHasBegun = true;

    HideBanner();
    resultBanner->setActive(false);
    bannerShowing = false;
    hitText->setActive(false);
    stayText->setActive(false);
    letsGoButton->setActive(false);
    engine.tweens.delayedCall(0.25f, guarded([this] {
        // The cover is switched off after its fade ends, not before, or it would vanish at once.
        // guarded() wraps both the delay and the completion, as the screen may be gone by either.
        engine.tweens.fade(engine.scene.refOf(bgOverlay), 0, 1.0f)->onComplete(guarded([this] { bgOverlay->setActive(false); }));
        engine.tweens.fade(engine.scene.refOf(bgOverlayLogo), 0, 0.75f);
    }));
}

void TwentyOneDir::TapHit() {
    if (animatingShowHide || !canHitAgain || handStayed) return;
    // Locks the buttons for half a second, so a quick double tap draws one card. TapDealerHit()
    // uses the same lock.
    canHitAgain = false;
    RunOnMainAfter(0.5f, [this] { canHitAgain = true; });
    doDraw();
    // Raises the level only if a loss has asked for it since the last call; otherwise it just
    // refreshes the progress display.
    IncreaseCurrentLevel();
}

void TwentyOneDir::TapDealerHit() {
    if (animatingShowHide || !canHitAgain || handStayed) return;
    canHitAgain = false;
    // The Stay ends the hand (a new hand, started by it, opens them again).
    handStayed = true;
    // handStayed is already set at this point because doStay() may call startHand(), which clears
    // it. Setting it afterwards would leave the new hand closed to taps.
    RunOnMainAfter(0.5f, [this] { canHitAgain = true; });
    doStay();
    IncreaseCurrentLevel();
}

void TwentyOneDir::TapDeal() {
    if (cardsAreAnimating()) return;
    canHitAgain = true;
    switch (gameState) {
    case GS::GameStateDeckFinished:
        clearTable();
        IncreaseCurrentLevel();
        break;
    case GS::GameStateUsedFullDeck:
        // A hand cut short between its two opening cards leaves this false, and startHand()
        // returns at once while it is.
        hasFinishedDealingTwoCards = true;
        clearTable();
        break;
    default:
        if (dealerHand.empty() && playerHandScore() != 21) return;
        // With enough cards left the next hand starts from the same stock; below the limit the
        // table is cleared instead.
        if (static_cast<int>(cards.size()) >= numCardsToEndOn) {
            startHand();
            IncreaseCurrentLevel();
        } else {
            hasFinishedDealingTwoCards = true;
            clearTable();
        }
        break;
    }
}

// Cards, shuffle and deal.

void TwentyOneDir::generateCards() {
    // The 52 cards are made once and reused by later games. cardList keeps plain pointers in suit
    // and rank order, cardOwner holds the objects.
    if (cardList.empty()) {
        for (int s = 0; s < 4; ++s)
            for (int r = 1; r <= 13; ++r) {
                // Faces are expected suit by suit, ace to king: the five of hearts (suit 1) is at
                // 4 + 13 = 17. A missing texture gives an empty name instead of a read past the
                // end.
                size_t n = static_cast<size_t>(r - 1 + s * 13);
                std::string face = n < cardSprites.size() ? cardSprites[n] : std::string();
                auto card = std::make_unique<BJCard>(*this, static_cast<BJCard::Suit>(s), static_cast<BJCard::Rank>(r), canvas, face, "Textures/back_04");
                card->setVisible(false);
                card->gameobject->setActive(false);
                cardList.push_back(card.get());
                cardOwner.push_back(std::move(card));
            }
    }
}

void TwentyOneDir::resetGame() {
    score->text->text = "0";
    currentStreakIntVal = 0;
    didLose = false;
    // With the generator restarted from a constant, the order of this shuffle depends on
    // randomSeed and on whether the tutorial is done.
    plat::Random::global().seed(0);
    shuffleDeck();
    deal();
}

void TwentyOneDir::shuffleDeck() {
    // Starts from the full ordered list, so cards that were in the hands or already used are back
    // in the stock. The swap count then replaces randomSeed and is the input of the next shuffle.
    cards = cardList;
    randomSeed = twentyone::shuffleSwaps(tutorialDone(), randomSeed);
    auto& rng = plat::Random::global();
    twentyone::swapShuffle(cards, randomSeed, [&rng](int n) { return rng.range(0, n); });
}

void TwentyOneDir::deal() {
    gameState = GS::GameStateShuffle;
    playSound("shuffle");
    auto& tw = engine.tweens;
    plat::Vec3 off = offscreenPlaceholder->position;
    plat::Vec3 deck = deckPlaceholder->position;
    size_t n = cards.size();
    // With no cards there is no last tween to call startHand(), so it is called here.
    if (n == 0) {
        startHand();
        return;
    }
    for (size_t k = 0; k < n; ++k) {
        // Goes from the back of the stock to the front, so cards[0], the next card dealCard()
        // takes, lands last.
        BJCard* c = cards[n - 1 - k];
        auto& obj = c->gameobject;
        tw.killAll(obj.get());
        float fk = static_cast<float>(k);
        c->setVisible(false);
        obj->setActive(true);
        obj->position = {off.x, off.y, off.z + fk * deckZStep};
        obj->rotation = {0, 0, -90};
        // Each card sits 1/250 of deckXStep further left than the one before, for a positive step.
        // A deckXStep of 250 puts the first at +3.125 from the deck's x and the second at +2.125.
        plat::Vec3 to{deck.x + deckXStep / 80 + fk * (deckXStep / -250), deck.y, deck.z + fk * deckZStep};
        float delay = fk / 120.0f;
        auto move = tw.localMove(obj, to, 0.2f)->delay(delay);
        tw.rotate(obj, {0, 0, 0}, 0.2f)->delay(delay);
        // The front card starts last and all flights take 0.2 s, so its landing means the whole
        // deck is down. With 52 cards that is 51/120 + 0.2, about 0.63 s.
        if (k + 1 == n) move->onComplete(guarded([this] { startHand(); }));
    }
}

// A hand.

void TwentyOneDir::startHand() {
    // Refuses to start while the two opening cards of a hand are still being dealt, which would
    // mix two chains of timers.
    if (!hasFinishedDealingTwoCards) return;
    handStayed = false;
    HideDealerUI();
    clearHand();
    evaluate(0);
    hasFinishedDealingTwoCards = false;
    // The streak is cleared here and not in loss(), so a lost streak can still be shown and turned
    // into gems until the next hand.
    if (didLose) {
        currentStreakIntVal = 0;
        didLose = false;
    }
    gameState = GS::GameStatePlaying;
    // The first card comes after 0.5 s, the second at 1.1 s, and the buttons open at about 1.35 s.
    // The stock is tested before each card because the first one may have brought it down to the
    // limit.
    RunOnMainAfter(0.5f, [this] {
        if (stockTooShort()) {
            EndingHandForTooFewCards();
            return;
        }
        dealCard(playerHand, true);
        RunOnMainAfter(0.6f, [this] {
            UpdateHandScoreManually();
            if (stockTooShort()) {
                EndingHandForTooFewCards();
                return;
            }
            dealCard(playerHand, true);
            RunOnMainAfter(0.25f, [this] {
                hasFinishedDealingTwoCards = true;
                UpdateHandScoreManually();
                ShowHitStay(true, true);
            });
        });
    });
}

void TwentyOneDir::dealCard(std::vector<BJCard*>& hand, bool opening) {
    if (cards.empty()) return;
    // Hits are ignored until the opening pair is out; the opening cards themselves pass through
    // the flag.
    if (!hasFinishedDealingTwoCards && !opening) return;
    BJCard* c = cards.front();
    cards.erase(cards.begin());
    plat::Vec3 place = (&hand == &dealerHand ? dealerPlaceholder : playerPlaceholder)->position;
    size_t n = hand.size();
    for (size_t j = 0; j < n; ++j) {
        // Cards already held move left to make room for the new one at the placeholder. With two
        // in hand they go to -60 and -30, and the third lands at 0, one deckZStep beyond the
        // second.
        plat::Vec3 to{place.x - 30.0f * static_cast<float>(n - j), place.y, place.z + static_cast<float>(j) * deckZStep};
        engine.tweens.localMove(hand[j]->gameobject, to, 0.2f);
    }
    hand.push_back(c);
    if (masterVolume() >= 0.01f) {
        // Clip and pitch are drawn from the same global generator as the shuffle, and only when
        // sound is audible.
        auto& rng = plat::Random::global();
        static const char* clips[] = {"deal1", "deal2", "deal3"};
        const char* clip = clips[rng.range(0, 3)];
        float pitch = rng.range(0.9f, 1.1f);
        engine.audio().play("card", clip, false, masterVolume(), pitch);
    }
    // The turn toggles the face, so it relies on deal() having left the card face down. It also
    // marks the card as animating at once, which the next evaluation passes to the rules.
    c->animateThenFlip(place.x, place.y, place.z + static_cast<float>(n) * deckZStep);
}

void TwentyOneDir::doDraw() {
    // The choice rests on the total from the last evaluate(), not on one computed now. After a
    // card is dealt the evaluation is queued again to bring that total up to date.
    switch (twentyone::hitStep(static_cast<int>(cards.size()), numCardsToEndOn, handScoreVal)) {
    case twentyone::HitStep::EvaluateOnly: UpdateHandScoreManually(); break;
    case twentyone::HitStep::NewHand: startHand(); break;
    case twentyone::HitStep::DealPlayer:
        dealCard(playerHand, false);
        UpdateHandScoreManually();
        break;
    }
}

void TwentyOneDir::doStay() {
    switch (twentyone::stayStep(static_cast<int>(cards.size()), numCardsToEndOn, handScoreVal)) {
    case twentyone::StayStep::EvaluateOnly: UpdateHandScoreManually(); break;
    case twentyone::StayStep::DealDealer:
        // One Stay gives the dealer a single card; the evaluation queued behind it compares the
        // hands.
        dealCard(dealerHand, false);
        UpdateHandScoreManually();
        break;
    case twentyone::StayStep::NewHand: startHand(); break;
    }
    ShowDealerUI();
    ShowHitStay(false, false);
}

// Totals and the outcome.

namespace {
std::vector<int> ranksOf(const std::vector<BJCard*>& hand) {
    std::vector<int> ranks;
    ranks.reserve(hand.size());
    for (const BJCard* c : hand) ranks.push_back(c->hasRank());
    return ranks;
}
} // namespace

int TwentyOneDir::playerHandScore() const { return twentyone::playerTotal(ranksOf(playerHand)); }

// The rules receive the player's ranks as well, so the dealer's total can depend on the player's
// hand.
int TwentyOneDir::dealerHandScore() const { return twentyone::dealerTotal(ranksOf(playerHand), ranksOf(dealerHand)); }

bool TwentyOneDir::stockTooShort() const { return twentyone::stockTooShort(static_cast<int>(cards.size()), numCardsToEndOn); }

bool TwentyOneDir::cardsAreAnimating() const {
    if (gameState == GS::GameStateClearTable || gameState == GS::GameStateShuffle) return true;
    for (const auto* hand : {&playerHand, &dealerHand})
        for (const BJCard* c : *hand)
            if (c->isAnimating || !c->frontVisible) return true;
    return false;
}

void TwentyOneDir::evaluate(int p) {
    handScoreVal = p;
    // 21 is not a bust, 22 is.
    std::string r = handScoreString(p, p > 21);
    showResult(r);
}

bool TwentyOneDir::advanceHand(twentyone::Result r) {
    // Evaluations repeat for the same hand, so the streak gain and the new state are applied only
    // while the hand is in play. The result tells win() and loss() whether this call was the one
    // that counted.
    if (gameState != GS::GameStatePlaying) return false;
    auto next = twentyone::afterHand(r);
    currentStreakIntVal += next.streakGain;
    gameState = next.state;
    return true;
}

void TwentyOneDir::win(twentyone::Result r) {
    if (advanceHand(r)) playSound("winner");
}

void TwentyOneDir::loss(twentyone::Result r) {
    // These flags are set on every evaluation of a lost hand, even one that no longer counts,
    // because handScoreString() clears the gem award flag each time it starts.
    didLose = true;
    wantsToUpdateLevel = true;
    wantsToShowGemsAwardAtEndOfStreak = true;
    setDealLabel("NEW DEAL");
    // One loss ends one game; a later evaluation of the same lost hand does
    // not end another.
    if (!advanceHand(r)) return;
    playSound("thunk");
    // Counted before the tests below, so they see this game as completed: with 3 stored, they work
    // with 4.
    IncreaseGamesPlayed();
    if (!twentyone::streakEarns(currentStreakIntVal, GetGamesCompleted(), maxLevels)) {
        bool due = ShouldShowFinalWinScreen();
        delayShowingDealButton(due);
        logEvent("twentyone_end_streak_no_gems", "level", GetCurrentLevel());
        if (due) ShowFinalWinScreenIfReady(true);
    } else {
        // The streak is credited now: leaving the screen before its overlay
        // shows keeps the gems. The challenges hear the total without them.
        followDay();
        // Update() would copy the streak only on a later frame, and creditStreak() works out the
        // gems from this copy.
        currentStreakInt = currentStreakIntVal;
        if (hooks.SetGemsForTwentyOneForName) hooks.SetGemsForTwentyOneForName(dayName() + last_twenty_one_appendage, totalEarned);
        creditStreak();
        RunOnMainAfter(1.5f, [this] { ShowWinGemsOveraly(); });
    }
}

std::string TwentyOneDir::handScoreString(int p, bool bust) {
    using twentyone::Result;
    weHave21 = false;
    wantsToShowGemsAwardAtEndOfStreak = false;
    bool dealerEmpty = dealerHand.empty();
    int d = dealerHandScore();
    bool animating = false;
    for (const auto* hand : {&playerHand, &dealerHand})
        for (const BJCard* c : *hand) animating |= c->isAnimating;
    Result res = twentyone::outcome({p, bust, !dealerEmpty, d, stockTooShort(), animating});
    switch (res) {
    case Result::Bust:
    case Result::LossNotBest: loss(res); break;
    case Result::TwentyOne:
        // While the hide animation runs, a 21 is not counted yet: the streak, the label and the
        // counter targets stay as they are.
        if (animatingHide) return lastResult = "";
        weHave21 = true;
        setDealLabel("CONTINUE");
        win(res);
        break;
    case Result::DeckComplete:
        advanceHand(res);
        setDealLabel("SHUFFLE DECK");
        break;
    case Result::None: break;
    case Result::Draw:
        advanceHand(res);
        setDealLabel("CONTINUE");
        break;
    case Result::WinBest:
    case Result::WinDidntBust:
        win(res);
        setDealLabel("CONTINUE");
        break;
    }
    std::string r = twentyone::resultText(res);
    // Without a dealer card the dealer's target is left alone. A finished deck likewise leaves the
    // player's number standing.
    if (!dealerEmpty) toCardCount_dealer = d;
    if (res != Result::DeckComplete) toCardCount_player = p;
    lastResult = r;
    return r;
}

void TwentyOneDir::EndingHandForTooFewCards() {
    lastResult = "DECK COMPLETE";
    setDealLabel("SHUFFLE DECK");
    // The state test keeps the applause to one play. The new state makes the next TapDeal() clear
    // the table.
    if (gameState == GS::GameStatePlaying) {
        playSound("applause");
        gameState = GS::GameStateUsedFullDeck;
    }
    showResult(lastResult);
}

// The day's games and rewards.

int TwentyOneDir::GetGemAmountForCurrentStreak() const { return twentyone::gemsForStreak(currentStreakInt); }

int TwentyOneDir::GetCurrentLevel() const { return SecurePlayerPrefs::GetInt(key(kCurrLevel), 0); }

int TwentyOneDir::GetGamesCompleted() const { return SecurePlayerPrefs::GetInt(key(kGamesCompleted), 0); }

bool TwentyOneDir::ShouldShowFinalWinScreen() const {
    return twentyone::finalScreenDue(SecurePlayerPrefs::GetBool(key(kCollected), false), GetGamesCompleted(), maxLevels);
}

void TwentyOneDir::IncreaseGamesPlayed() {
    SecurePlayerPrefs::SetInt(key(kGamesCompleted), GetGamesCompleted() + 1);
    SecurePlayerPrefs::Save();
    // The progress bar counts games played: it moves when one ends.
    UpdateLevelProgressInfo();
}

void TwentyOneDir::IncreaseCurrentLevel() {
    if (wantsToUpdateLevel) {
        wantsToUpdateLevel = false;
        int level = GetCurrentLevel();
        // The level moves one step per request and stops at maxLevels: with 10, a stored 9 becomes
        // 10 and stays there. The request is used up even at the limit.
        if (level < maxLevels) {
            SecurePlayerPrefs::SetInt(key(kCurrLevel), level + 1);
            SecurePlayerPrefs::Save();
        }
    }
    UpdateLevelProgressInfo();
}

void TwentyOneDir::SetMaxLevelsFromRemote() {
    int stored = SecurePlayerPrefs::GetInt(key(kMaxLevels), 0);
    // Zero stands for no count stored yet. The first run then fixes the number from the remote
    // settings, or 10 without them.
    if (stored != 0) {
        // A later run of the same day keeps the day's count.
        maxLevels = stored;
        return;
    }
    maxLevels = gameScript.remoteSettings ? gameScript.remoteSettings->maxTwentyoneLevels() : 10;
    SecurePlayerPrefs::SetInt(key(kMaxLevels), maxLevels);
    SecurePlayerPrefs::Save();
}

bool TwentyOneDir::creditStreak() {
    followDay();
    bool rewarded = twentyone::streakEarns(currentStreakInt, GetGamesCompleted(), maxLevels);
    // Nothing here remembers an earlier credit, so each call adds the streak's gems again. The
    // total is stored and reported even when the streak earns nothing.
    if (rewarded) totalEarned += GetGemAmountForCurrentStreak();
    SecurePlayerPrefs::SetInt(key(kGemsTotal), totalEarned);
    SecurePlayerPrefs::Save();
    RefreshUI();
    return rewarded;
}

void TwentyOneDir::showStreakGems() {
    gemsStreakTitleText->text->text = "STREAK OF " + std::to_string(currentStreakInt);
    gemStreakWinAmountText->text->text = "+" + std::to_string(GetGemAmountForCurrentStreak());
    for (auto* o : {gemsStreakTitleText, gemStreakWinAmountText, gemStreakImage}) o->setActive(true);
}

void TwentyOneDir::ShowGemStreakWithStreakAmount() {
    if (creditStreak()) showStreakGems();
}

void TwentyOneDir::RefreshUI() {
    gemsEarnedText->text->text = std::to_string(totalEarned);
    if (GetCurrentLevel() <= maxLevels && hooks.SetGemsForTwentyOneForName)
        hooks.SetGemsForTwentyOneForName(dayName() + last_twenty_one_appendage, totalEarned);
}

void TwentyOneDir::ShowFinalWinScreenIfReady(bool delay) {
    if (!ShouldShowFinalWinScreen()) return;
    bool offerCollect = true;
    // With nothing to collect, the day is marked as collected right away. The check above has
    // already passed, so the final screen still appears this once, without the collect offer.
    if (totalEarned <= 0 && !SecurePlayerPrefs::GetBool(key(kCollected), false)) {
        SecurePlayerPrefs::SetBool(key(kCollected), true);
        SecurePlayerPrefs::Save();
        logEvent("twentyone_no_gems_won");
        offerCollect = false;
    }
    if (delay) RunOnMainAfter(2.0f, [this, offerCollect] { ShowFinalWinScreen(offerCollect); });
    else ShowFinalWinScreen(offerCollect);
}

void TwentyOneDir::CollectGems() {
    followDay();
    // The stored flag lets the day's gems be paid out once; a second call adds nothing to the
    // inventory. followDay() comes first so that flag and total belong to the same day.
    if (!SecurePlayerPrefs::GetBool(key(kCollected), false)) {
        if (hooks.AddGemsSyncToServer) hooks.AddGemsSyncToServer(totalEarned);
        SecurePlayerPrefs::SetBool(key(kCollected), true);
        UpdateLevelProgressInfo();
        logEvent("twentyone_collected_gems", "amount", totalEarned);
    }
    SecurePlayerPrefs::Save();
}

void TwentyOneDir::CollectGemsFromFinalWinScreen() {
    int before = hooks.NumGemsAvailable ? hooks.NumGemsAvailable() : 0;
    currentInventoryAmount = before;
    wonGemsStart = totalEarned;
    CollectGems();
    // Read after CollectGems() so that it includes the payout, while the starting values above had
    // to be read before it. Without the hook the end is worked out: 100 owned and 12 won give 112.
    inventoryEndGemCount = hooks.NumGemsAvailable ? hooks.NumGemsAvailable() : before + wonGemsStart;
    gameOverKeepPlayingButton->setActive(true);
    gameOverExitButton->setActive(true);
    gameOverCollectGemsButton->setActive(false);
    shouldAnimateCollectionOfGems = true;
    numGemFrameCount = 0;
}

void TwentyOneDir::DoubleGemsForTwentyOneFromAd() {
    int gems = GetGemAmountForCurrentStreak();
    winScreenGemLabel->text->text = std::to_string(2 * gems);
    // Doubling works by crediting the streak a second time, on top of the credit loss() gave. A
    // streak worth 5 brings 5 there and 5 here, matching the 10 on the label.
    ShowGemStreakWithStreakAmount();
    logEvent("twentyone_double_gems_received", "amount", 2 * gems);
    rightContinue->setActive(false);
    doubleGems->setActive(false);
    centerContinue->setActive(true);
}
