/*
 * Sets up a solitaire table and deals onto it: it builds the interface objects, makes the piles
 * and the 52 cards, reads the list of known seeds, and lays out or resumes a game. The constructor
 * prepares the shared state and the scene; Start must follow, because it makes the piles, which
 * everything that deals relies on. Level deals, winning hands and free restarts meet in the seeded
 * resetGame, which books the unfinished game, gathers the cards, shuffles by seed and then brings
 * the saved record into line. Calls to the layers above go through hooks that are tested before
 * use, so the table also runs with none attached. Smaller helpers format text, play sounds,
 * translate piles to saved codes and check that no card is lost.
 */
#include "table/game_script.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "prefs/secure_player_prefs.h"
#include "platform/canvas.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/text.h"
#include "table/artwork.h"
#include "table/drag_card.h"
#include "table/frame_marker.h"
#include "table/undo_move.h"

using plat::Vec3;

GameScript* GameScript::instance = nullptr;
Backend* GameScript::backend = nullptr;
FacebookInterface* GameScript::facebookInterface = nullptr;
// Static, so drag code reaches the drag pile without a table pointer. createPiles sets it and the
// destructor clears it; it is null in between, which is why users test it first.
pileDrag* DragCard::dragPile = nullptr;

namespace {
// A function-local static outlives every table, so `analytics` is usable from construction on and
// the logEvent calls need no null test.
plat::Analytics& nullAnalytics() {
    static plat::DiscardingAnalytics a;
    return a;
}
} // namespace

GameScript::GameScript(plat::Engine& e) : engine(e), analytics(&nullAnalytics()) {
    // A later table takes over `instance`; the destructor allows for that by comparing before it
    // clears.
    instance = this;
    // What an earlier table on this engine left waiting is not ours.
    engine.mainQueue.clear();
    // Tap and undo state is static and outlives a table, so it is cleared here as well as in the
    // destructor. Otherwise this table could start with entries left from an earlier one.
    SaveRestore::clearTapped();
    UndoMove::reset();
    registerTableTextures(engine.resources);
    auto keys = engine.resources.text("config/protected_store.cfg");
    SecurePlayerPrefs::Init(engine.settings(), keys ? econ::SecureKeyConfig::fromText(*keys) : econ::SecureKeyConfig{});
    hooks.onShowHint = [this] { giveHint(); };
    // The table's own statistics are installed as ordinary hooks, so another owner can replace
    // them later. The last argument picks the book: draw-one and draw-three games are counted
    // separately.
    hooks.onAccumulateStats = [this](bool won, int time, int m, int s, bool undo, int sd, bool draw1) {
        if (draw1) accumulateDraw1(won, time, m, s, undo, sd);
        else accumulateDraw3(won, time, m, s, undo, sd);
    };
    hooks.onSaveStats = [this] { saveGameStats(); };
    retina = retinaFor(engine.screenWidth(), engine.screenHeight());
    buildScene();
}

GameScript::~GameScript() {
    // The fade's callback writes to a member through `this`, so it has to be stopped before the
    // table goes.
    if (calendarAlphaFade) calendarAlphaFade->kill();
    if (instance == this) instance = nullptr;
    // Runs while dragPileOwner still holds its pile, since members are destroyed after this body.
    // The comparison leaves the pointer alone when another table has already set its own.
    if (dragPileOwner && DragCard::dragPile == dragPileOwner.get()) DragCard::dragPile = nullptr;
    UndoMove::reset();
    SaveRestore::clearTapped();
}

// The new fade starts from the value `calendarAlpha` holds now, not from the old fade's start or
// end. A fade from 1 to 0 interrupted at 0.5 by a request for 1 therefore runs from 0.5 to 1
// without a jump.
void GameScript::fadeCalendarAlpha(float to, float seconds) {
    if (calendarAlphaFade) calendarAlphaFade->kill();
    calendarAlphaFade = engine.tweens.value(calendarAlpha, to, seconds, [this](float a) { calendarAlpha = a; })->unscaled();
}

// The running fade is stopped before the value is written; otherwise its next step would overwrite
// the value set here.
void GameScript::setCalendarAlpha(float alpha) {
    if (calendarAlphaFade) calendarAlphaFade->kill();
    calendarAlphaFade.reset();
    calendarAlpha = alpha;
}

// A prefab here is a name matched in code, not a loaded asset. Any name other than the two below
// still yields an object, but a bare one with no sprite, hit area or behaviour.
plat::ObjectRef GameScript::instantiate(const std::string& prefab, const std::string& name) {
    auto obj = engine.scene.create(name);
    if (prefab == "Prefabs/Card") {
        obj->sprite = plat::Sprite{};
        obj->hitArea = plat::HitArea{1, 1};
        obj->scale = {48, 72, 1};
        obj->addBehaviour<DragCard>();
    } else if (prefab == "Prefabs/Pile") {
        obj->sprite = plat::Sprite{};
        obj->hitArea = plat::HitArea{1, 1};
        obj->scale = {48, 72, 0.8275736f};
    }
    return obj;
}

// Runs from the constructor, before piles or cards exist. The members filled here are plain
// pointers while the references from `create` are dropped at once, so they depend on the scene
// keeping its objects alive; destroying one of these objects means clearing its pointer too.
void GameScript::buildScene() {
    auto& sc = engine.scene;
    auto canvas = sc.create("Canvas", nullptr, plat::Layer::UI);
    auto text = [&](plat::SceneObject* parent, const std::string& n, Vec3 pos, float size) {
        auto o = sc.create(n, parent);
        o->position = pos;
        o->text = plat::Text{"", size};
        return o.get();
    };
    auto hudObj = sc.create("Hud", canvas.get());
    hud.scoreText = text(hudObj.get(), "ScoreText", {-380, 900, 0}, 40);
    hud.timeText = text(hudObj.get(), "TimeText", {0, 900, 0}, 40);
    hud.movesText = text(hudObj.get(), "MovesText", {380, 900, 0}, 40);
    auto pic = sc.create("ProfilePic", hudObj.get());
    pic->image = plat::Image{};
    pic->active = false;
    hud.profilePic = pic.get();

    // Panels start inactive. That matters for the ones entered in blockingDialogs, because an
    // active one there makes isBlocked true.
    auto panel = [&](const std::string& n) {
        auto o = sc.create(n, canvas.get());
        o->active = false;
        o->size = {800, 500};
        o->image = plat::Image{"", {0.1f, 0.1f, 0.15f, 1}};
        return o.get();
    };
    auto button = [&](plat::SceneObject* parent, const std::string& n, const std::string& label, Vec3 pos, std::function<void()> fn) {
        auto b = sc.create(n, parent);
        b->position = pos;
        b->size = {320, 110};
        b->image = plat::Image{"", {0.2f, 0.45f, 0.8f, 1}};
        b->button = plat::Button{true, std::move(fn)};
        auto t = sc.create("Text", b.get());
        t->text = plat::Text{label, 36, {1, 1, 1, 1}};
        return b.get();
    };

    autoCompleteDialog = panel("AutoCompleteDialog");
    // Opaque, light text: the cards must not show through the question.
    autoCompleteDialog->image->color.a = 1;
    auto* prompt = text(autoCompleteDialog, "Prompt", {0, 120, 0}, 40);
    prompt->text->text = "Complete the game automatically?";
    prompt->text->color = {1, 1, 1, 1};
    button(autoCompleteDialog, "AutoButton", "Auto", {-180, -100, 0}, [this] { autoCompleteTapped(); });
    button(autoCompleteDialog, "ManualButton", "Manual", {180, -100, 0}, [this] { manualCompleteTapped(); });

    winDialog = panel("WinDialog");
    levelHeader = text(canvas.get(), "LevelHeader", {0, 820, 0}, 36);
    levelHeader->active = false;
    retryMenu = panel("RetryMenu");
    movesOverlay = text(canvas.get(), "MovesOverlay", {0, 760, 0}, 30);
    movesOverlay->active = false;
    // The menu bar hangs from an anchor near the bottom edge, so the tall
    // layout's local offset keeps it at the bottom.
    auto menuAnchor = sc.create("MenuAnchor", canvas.get());
    menuAnchor->position = {0, -400, 0};
    portraitMenu = sc.create("PortraitMenu", menuAnchor.get()).get();
    // Local to the anchor: -400 and -480 add up to -880 on the canvas, 80 units above the bottom
    // edge at -960.
    portraitMenu->position = {0, -480, 0};
    // Distances from the edges of the 1920-high canvas.
    const float half = plat::CanvasFit::kCanvasH / 2;
    // Turns centre-based positions into distances from the top edge, so the positions must already
    // be set. With a half height of 960, the level header at 820 is stored as 140 and the moves
    // overlay at 760 as 200.
    sceneLayout.top = {{hudObj.get(), half - hudObj->position.y},
                       {levelHeader, half - levelHeader->position.y},
                       {movesOverlay, half - movesOverlay->position.y}};
    // Measured from the bottom edge instead: -400 + 960 gives 560. Only the anchor is listed, as
    // the portrait menu is its child and moves with it.
    sceneLayout.bottom = {{menuAnchor.get(), menuAnchor->position.y + half}};
    landscapeMenu = sc.create("LandscapeMenu", canvas.get()).get();
    landscapeMenu->active = false;
    landscapeMenuRight = sc.create("LandscapeMenuRight", canvas.get()).get();
    landscapeMenuRight->active = false;
    pauseTable = sc.create("PauseTable").get();
    // These are the untouched starting values. They must be read here, before Start calls
    // applyLayout, or a layout's own changes would be remembered as the originals.
    sceneLayout.orthographicSize = engine.camera.orthographicSize;
    sceneLayout.menuScale = portraitMenu->scale;
    sceneLayout.menuY = portraitMenu->position.y;
    sceneLayout.pauseY = pauseTable->position.y;

    auto toggle = [&](plat::SceneObject* parent, const std::string& n) {
        auto t = sc.create(n, parent);
        t->toggle = plat::Toggle{};
        return t.get();
    };
    auto options = panel("OptionsDialog");
    leftHandedToggle = toggle(options, "LeftHandedToggle");
    leftHandedToggle->toggle->isOn = engine.settings().getInt("leftHandToggleOn", 0) == 1;
    draw1Toggle = toggle(options, "Draw1Toggle");
    draw3Toggle = toggle(options, "Draw3Toggle");
    auto startPrompt = panel("LevelStartPrompt");
    startGameDraw1Toggle = toggle(startPrompt, "Draw1Toggle");
    startGameDraw3Toggle = toggle(startPrompt, "Draw3Toggle");
    auto skipPrompt = panel("SkipLevelPrompt");
    skipAheadDraw1Toggle = toggle(skipPrompt, "Draw1Toggle");
    skipAheadDraw3Toggle = toggle(skipPrompt, "Draw3Toggle");

    // Indexed by the BlockingDialog values, so a new dialog needs both an enum entry before
    // BlockingDialogCount and a panel here. A slot left null counts as not shown.
    blockingDialogs[BuyGems] = panel("BuyGemsDialog");
    blockingDialogs[ReturnToGame] = panel("ReturnToGameView");
    blockingDialogs[Options] = options;
    blockingDialogs[HintUndoAllowance] = panel("HintUndoDialog");
    blockingDialogs[SkipLevelVideo] = panel("SkipLevelVideoPrompt");
    blockingDialogs[TwentyOne] = panel("TwentyOneScreen");

    auto dbg = sc.create("DebugImage", canvas.get());
    dbg->image = plat::Image{"", {1, 1, 1, 0}}; // a developer marker, invisible in play
    dbg->active = false;
    dbg->size = {8, 8};
    debugImage = dbg.get();
}

bool GameScript::isBlocked() const {
    return std::any_of(blockingDialogs.begin(), blockingDialogs.end(), [](plat::SceneObject* d) { return d && d->active; });
}

void GameScript::setDialogShown(BlockingDialog d, bool shown) {
    if (blockingDialogs[d]) blockingDialogs[d]->active = shown;
}

void GameScript::ToggleDebugImage(bool wantsActive) {
    if (debugImage) debugImage->active = wantsActive;
}

// The order matters. generateCards, called from initGame, puts the cards on the deck pile, so the
// piles come first; initGame also takes its default seed from the winning list, so that list has
// to be loaded by then.
void GameScript::Start() {
    createPiles();
    loadWinningGames();
    loadGameStats();
    applyLayout();
    initGame();
}

// Timers and the main-thread queue.

void GameScript::RunAfter(float delay, std::function<void(void*)> del) {
    // Seconds become whole milliseconds and any remainder is cut off: 1.5 gives 1500. There is no
    // owner guard here as in RunOnMainAfter, so whatever the callback captures must outlive the
    // delay.
    engine.timers().runAfter(static_cast<int>(delay * 1000), [del = std::move(del)] { del(nullptr); });
}

void GameScript::RunOnMain(std::function<void()> action, plat::Lifetime::Guard owner) {
    engine.mainQueue.post(std::move(action), {.owner = std::move(owner)});
}

void GameScript::RunOnMainAfter(float delay, std::function<void()> action, plat::Lifetime::Guard owner) {
    engine.mainQueue.postAfter(static_cast<int>(delay * 1000), std::move(action), {.owner = std::move(owner)});
}

// Piles and cards.

void GameScript::createPiles() {
    // Makes a repeated call harmless: rebuilding the piles would leave the cards pointing at
    // destroyed ones.
    if (deckPile) return;
    deckPile = std::make_unique<pileDeck>(this, "PileDraw", Vec3{150, 200, -0.01f});
    wastePile = std::make_unique<pileWaste>(this, "PileWaste", Vec3{100, 200, -0.01f});
    // Columns stand 50 apart, from x = -150 for the first to x = 150 for the seventh. The stock at
    // 150 and the waste at 100 thus sit above the last two columns, and the foundations above the
    // first four.
    for (int i = 0; i < 7; ++i)
        tablePile[static_cast<size_t>(i)] =
            std::make_unique<pileTable>(this, "PileTable" + std::to_string(i + 1), Vec3{-150.0f + 50.0f * static_cast<float>(i), 120, -0.01f});
    // Name, position and suit are matched by index alone, and pileCode writes the same index into
    // saved games. Reordering one of the arrays, or the suit values, breaks that match.
    for (int j = 0; j < 4; ++j)
        suitPile[static_cast<size_t>(j)] =
            std::make_unique<pileSuit>(this, suitPileNames[static_cast<size_t>(j)], suitePilePositionsPortrait[static_cast<size_t>(j)], static_cast<Card::Suit>(j));
    for (Pile* p : allPiles()) p->resetScale();
    // The drag pile is kept out of allPiles, so code that clears or checks the whole table has to
    // handle it separately, as resetGame and tableIsConsistent do.
    dragPileOwner = std::make_unique<pileDrag>(this, "PileDrag", Vec3{0, -5, 0});
    DragCard::dragPile = dragPileOwner.get();
}

std::vector<Pile*> GameScript::allPiles() {
    std::vector<Pile*> out{deckPile.get(), wastePile.get()};
    for (auto& t : tablePile) out.push_back(t.get());
    for (auto& s : suitPile) out.push_back(s.get());
    return out;
}

// `cards` owns the cards and `cardList` holds plain pointers in the same order; the pointers stay
// valid as `cards` grows because each card has its own allocation.
void GameScript::generateCards() {
    if (!cards.empty()) return;
    cardSprites = engine.resources.texturesIn("Textures/Cards");
    for (int k = 0; k < 52; ++k) {
        // k counts through the suits thirteen at a time, with ranks from 1. For k = 27 the suit is
        // 27 / 13 = 2, the rank 27 % 13 + 1 = 2, and the picture index 1 + 26 = 27, so the picture
        // index is k itself.
        auto c = std::make_unique<Card>(static_cast<Card::Suit>(k / 13), static_cast<Card::Rank>(k % 13 + 1), this, cardSprites,
                                        (k % 13) + (k / 13) * 13);
        cardList.push_back(c.get());
        deckPile->addCard(c.get());
        cards.push_back(std::move(c));
    }
}

void GameScript::setCardDeck(int32_t deck) {
    // The position in cardList serves as the card's picture index, so cardList must keep the order
    // generateCards gave it.
    for (size_t k = 0; k < cardList.size(); ++k) cardList[k]->setDeck(deck, static_cast<int>(k));
}

void GameScript::updateCards(bool forcePosition) {
    deckPile->drawDeck(forcePosition);
    wastePile->drawDeck(forcePosition);
    for (auto& t : tablePile) t->drawDeck(forcePosition);
    for (auto& s : suitPile) s->drawDeck(forcePosition);
}

// Seeds.

void GameScript::loadWinningGames() {
    auto text = engine.resources.text("draw3wins");
    // A missing list is replaced by empty text, which yields no seeds. The methods that deal from
    // the list test for that and deal nothing.
    if (!text) {
        plat::Log::write("draw3wins missing");
        text = "";
    }
    loadWinningGamesFrom(*text);
}

void GameScript::loadWinningGamesFrom(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    // The split above yields at least one part, so this cannot go below zero; empty text gives one
    // part and n = 0. The text "12,80" and "34", each ended by a line feed, gives three parts and
    // n = 2: seeds 12 and 34, turns 80 and 0.
    size_t n = parts.size() - 1; // the part after the final line feed is ignored
    winningGames.assign(n, 0);
    winningTurns.assign(n, 0);
    for (size_t j = 0; j < n; ++j) {
        std::string f0 = parts[j], f1;
        size_t comma = parts[j].find(',');
        if (comma != std::string::npos) {
            f0 = parts[j].substr(0, comma);
            size_t c2 = parts[j].find(',', comma + 1);
            // The turns column ends at a second comma if there is one, so further columns are
            // ignored.
            f1 = parts[j].substr(comma + 1, c2 == std::string::npos ? std::string::npos : c2 - comma - 1);
        }
        // The seed is kept when only the turns column is unreadable.
        auto game = plat::parseNumber<int32_t>(plat::trim(f0));
        // A line without a turns column is valid and counts as 0 turns; only text that is present
        // but not a number is reported.
        auto turns = f1.empty() ? std::optional<int32_t>(0) : plat::parseNumber<int32_t>(plat::trim(f1));
        // A line with an unreadable seed keeps its slot with the value 0 instead of being removed.
        // Levels pick their deal by index, so dropping a line would shift the deal of every level
        // after it.
        if (game) winningGames[j] = *game;
        if (game && turns) winningTurns[j] = *turns;
        else plat::Log::write("draw3wins: unreadable line " + std::to_string(j + 1));
    }
}

int32_t GameScript::nextAutoplaySeedValue() {
    // In this mode the counter walks round the winning list: with 3 seeds, a counter of 4 picks
    // entry 1. Otherwise the counter itself is the seed. An empty list gives 0 and leaves the
    // counter where it is.
    if (verifyAutoplay) {
        if (winningGames.empty()) return 0;
        int32_t v = winningGames[static_cast<size_t>(autoplaySeed) % winningGames.size()];
        ++autoplaySeed;
        return v;
    }
    return autoplaySeed++;
}

// Dealing.

void GameScript::shuffleCards(int32_t s) { deckPile->shuffle(s); }

bool GameScript::inAutoplayOrReplay() const { return autoplay || (saveRestore && saveRestore->inPlayback); }

// Expects the shuffled pack in the deck pile and empty columns. The cards are moved to their piles
// first; the animation passes after that only decide how each one travels there. Playback is
// suspended during an animated deal and its flag put back at the end.
void GameScript::distributeCards(bool doAnimation) {
    bool wasPlayback = saveRestore && saveRestore->inPlayback;
    if (doAnimation && saveRestore) saveRestore->inPlayback = false;
    for (int p = 0; p < 7; ++p) {
        auto& pile = *tablePile[static_cast<size_t>(p)];
        // Column p takes p + 1 cards, 1 + 2 + ... + 7 = 28 in all, which leaves 24 of the 52 in
        // the stock. Only the last card of each column is turned up.
        for (int k = 0; k <= p; ++k) {
            Card* c = deckPile->getCard();
            if (c) pile.addCard(c);
        }
        if (Card* top = pile.lastCard()) top->setVisible(true);
        pile.drawDeck(false);
    }
    deckPile->drawDeck(false);

    Vec3 from{0, -static_cast<float>(engine.screenHeight() / 2), -1};
    Vec3 fromRotation{0, 0, 180};
    float delay = firstTimeDelay;
    // Goes row by row across the columns, the order of a deal by hand, unlike the column-by-column
    // filling above. Starts are 0.01 s apart: with a first delay of 0.1 the 28th card starts at
    // 0.37 s and the stock follows from 0.48 s.
    for (int r = 0; r < 7; ++r)
        for (int p = 0; p < 7; ++p) {
            auto& pile = *tablePile[static_cast<size_t>(p)];
            if (pile.count() > r) {
                Card* c = pile.cards[static_cast<size_t>(r)];
                c->animateFrom(from, 0.4f, delay);
                c->rotateFrom(fromRotation, 0.4f, delay);
                delay += 0.01f;
            }
        }
    from.z -= 40;
    delay += 0.1f;
    for (Card* c : deckPile->cards) {
        c->animateFrom(from, 0.5f, delay);
        c->rotateFrom(fromRotation, 0.5f, delay);
        c->resetScale();
        delay += 0.01f;
    }
    // Only a table's first deal waits before it moves; later ones start at once.
    firstTimeDelay = 0;
    if (saveRestore) saveRestore->inPlayback = wasPlayback;
}

// `createSaveRestore` asks for a new saved record and also for the animated deal. This method
// doesn't touch levelDealSeed, so callers set or clear it beforehand. The steps depend on their
// order: the old game is booked first, then the state is reset, the cards gathered, the pack
// dealt, and the record replaced last.
void GameScript::resetGame(int32_t s, bool createSaveRestore) {
    plat::Log::write("Seed: " + std::to_string(s));
    ++dealAsk_; // a winnable deal still being drawn is dropped
    int32_t previousSeed = seed;
    seed = s;
    changedSetCardsToDrawThisRound = false;
    if (retryMenu) retryMenu->active = false;

    // Books an unfinished game as lost. A deal that was never touched has a clock of -1 and is not
    // counted, nor is one already won. This has to stay above the resets below, as it still reads
    // the old score, moves, undo flag and draw mode, with the old seed from previousSeed.
    if (actualTime > 0 && !isGameWon) {
        int t = static_cast<int>(actualTime);
        if (hooks.onAccumulateStats) hooks.onAccumulateStats(false, t, moves, score, hasUndo, previousSeed, hasDraw1);
        // The first argument carries the draw mode of the lost game: -1 for draw one, -3 for draw
        // three.
        if (hooks.onSendGameOver) hooks.onSendGameOver(hasDraw1 ? -1 : -3, score, moves, t, previousSeed);
        if (hooks.onSaveStats) hooks.onSaveStats();
    }

    if (winDialog) winDialog->active = false;

    gameState = GameState::playing;
    engine.clock().timeScale = 1;
    isGameWon = false;
    score = 0;
    oldScore = -1;

    // The draw mode is read from the settings at each deal, so a changed option takes effect here
    // and not halfway through a game.
    if (engine.settings().getInt("isDraw3", 0) == 1) {
        cardsToDraw = 3;
        hasDraw1 = false;
    } else {
        cardsToDraw = 1;
        hasDraw1 = true;
    }
    plat::Log::write(std::string("has draw 1: ") + (hasDraw1 ? "True" : "False"));
    hasUndo = false;

    wastePile->Clear();
    deckPile->Clear();
    for (auto& t : tablePile) t->Clear();
    for (auto& u : suitPile) u->Clear();
    // Cards still held by an interrupted gesture go back with the rest.
    if (DragCard::dragPile) DragCard::dragPile->removeCards();
    mouseMode = MouseMode::MouseModeUp;

    std::vector<plat::SceneObject*> animated;
    animated.reserve(cardList.size());
    for (Card* c : cardList) animated.push_back(c->gameobject.get());
    // Animations of the old game are stopped before the cards are reset below; one still running
    // would go on moving a card that has already been dealt again.
    engine.tweens.killAll(animated, false);
    for (Card* c : cardList) {
        if (c->backside) {
            engine.scene.destroy(c->backside.get());
            c->backside.reset();
        }
        c->isAnimating = false;
        c->gameobject->rotation = {0, 0, 0};
        c->setVisible(false);
        c->resetScale();
        // Cards return in cardList order, the order they were created in, whatever the last game
        // did with them. The shuffle needs this fixed starting order for one seed to stand for one
        // deal.
        deckPile->addCard(c);
    }

    shuffleCards(seed);
    playSoundEffect("shuffle", false, 0.25f);
    distributeCards(createSaveRestore);

    resetHint();
    // The recorded undo steps belong to the old deal and would move cards that now lie elsewhere.
    UndoMove::reset();
    isInAutocomplete = false;
    autocompleteCount = 0;
    didPromptAutocomplete = false;
    isUpdateNeccessary = true;

    if (createSaveRestore) {
        isDailyChallenge = true;
        // Created after the deal, so the dealing above still worked with the previous record.
        // Without a map the level and its screen position are stored as 0.
        saveRestore = std::make_shared<SaveRestore>(seed, true, cs ? cs->currentVelmarkIndex : 0, cs ? cs->currentLevelIndex : 0,
                                                    cs ? cs->currentItemScreenX : 0, cs ? cs->currentItemScreenY : 0,
                                                    isWeeklyChallenge, weeklyChallengeIndex);
    } else if (saveRestore && !saveRestore->inPlayback) {
        // A new deal without a new record (a random game, a free restart):
        // the old actions would not replay onto it, and a random game must
        // not come back as a level.
        saveRestore->restartFor(seed, isDailyChallenge);
    }
    // Every new deal waits for its first touch with no moves made, not only
    // one with a new record: the last game's clock and moves would run on,
    // and each further New would count another loss.
    actualTime = -1;
    moves = 0;

    // Moves left until the gold target, never shown below zero. As moves was just set to 0, a new
    // deal shows the full target, or 0 when there is no map.
    setHudText(hud.movesText, std::to_string(std::max(0, (cs ? cs->movesToWinGold : 0) - moves)));
    if (hooks.ShowHideHintContainer) hooks.ShowHideHintContainer();
    if (hooks.ShowHideUndoContainer) hooks.ShowHideUndoContainer();

    if (engine.settings().getInt(tutorialKey, 0) == 5)
        RunOnMainAfter(1.0f, [this] {
            wasJustShownRewardedVideo = false;
            exitingFromJustReturning = false;
        });
    RunOnMainAfter(1.5f, [this] {
        if (hooks.onShowTutorialFirstRun) hooks.onShowTutorialFirstRun();
    });
}

void GameScript::resetGame() {
    analytics->logEvent("reset_game", "new_game", 1);
    if (winnableDealsOn() && !autoplay) drawWinnableDeal(winnableDealTries);
    else dealRandom(randomSeed());
}

void GameScript::WinningDeals() {
    analytics->logEvent("play_winning_hand", "game_reset", 1);
    if (levelHeader) levelHeader->active = false;
    if (winningGames.empty()) return;
    int32_t i = plat::Random::global().range(0, static_cast<int32_t>(winningGames.size()));
    // A winning hand is no level, so the level seed is cleared before the deal; levelOnTable then
    // stays false even if the seed drawn equals the last level's.
    levelDealSeed.reset();
    resetGame(winningGames[static_cast<size_t>(i)], true);
}

void GameScript::playDailyChallenge(int32_t index, const std::string& levelString) {
    if (levelHeader) {
        levelHeader->active = true;
        setHudText(levelHeader, levelString);
    }
    if (winningGames.empty()) {
        plat::Log::write("draw3wins is empty: no level can be dealt");
        return;
    }
    int32_t n = static_cast<int32_t>(winningGames.size());
    // Brings any index into the list, negative ones too, since % keeps the sign in C++. With n =
    // 5, index 7 gives 2 and index -1 gives (-1 + 5) % 5 = 4.
    int32_t dealt = winningGames[static_cast<size_t>(((index % n) + n) % n)];
    levelDealSeed = dealt;
    resetGame(dealt, true);
}

// Deals the same seed again when that is free. Otherwise it deals nothing itself and hands over to
// the lives dialogs.
void GameScript::restartGame() {
    if (movesOverlay && isWeeklyChallenge) movesOverlay->active = true;
    if (!gameCostsLife()) {
        resetGame(seed, isWeeklyChallenge);
        if (hooks.SetTimeOfStartOfGameToShowReturnPrompt) hooks.SetTimeOfStartOfGameToShowReturnPrompt();
        return;
    }
    if (retryMenu) retryMenu->active = false;
    if (gameState == GameState::overlaid) return;
    // Called without a test of its own because gameCostsLife is true only when this hook is set.
    // An unset livesDialogsShown counts as not shown.
    if (!hooks.livesDialogsShown || !hooks.livesDialogsShown()) hooks.showingOutOfLivesMenu(false);
    if (hooks.SetTimeOfStartOfGameToShowReturnPrompt) hooks.SetTimeOfStartOfGameToShowReturnPrompt();
}

// All three must hold: moves were made in the recorded game, no unlimited period runs, and there
// is a lives dialog to ask. A deal not yet played is therefore free to restart or leave.
bool GameScript::gameCostsLife() const {
    bool moved = saveRestore && saveRestore->HasMadeMoves();
    bool unlimited = hooks.hasUnlimitedLives && hooks.hasUnlimitedLives();
    return moved && !unlimited && hooks.showingOutOfLivesMenu;
}

void GameScript::exitGameFromRetryMenuButtonSelected() {
    if (cs && cs->isShown()) return;
    if (retryMenu) retryMenu->active = false;
    if (!gameCostsLife()) {
        returnToCalendar();
        return;
    }
    if (gameState == GameState::overlaid) return;
    if (!hooks.livesDialogsShown || !hooks.livesDialogsShown()) hooks.showingOutOfLivesMenu(true);
}

void GameScript::returnToCalendar() {
    // The game is discarded before the map comes up, so the map's own state is restarted before it
    // is shown.
    destroyCurrentGameData();
    if (cs) cs->shown = true;
    if (hooks.onShowCalendar) hooks.onShowCalendar();
    analytics->logEvent("go_back_to_challenge", "back_to_challenge", 1);
    calendarGameState = GameState::gameSelect;
}

void GameScript::restartGameFromMenuButton() {
    if (!cs || !cs->isShown()) restartGame();
}

void GameScript::destroyCurrentGameData() {
    if (cs) cs->ReStart();
    isDailyChallenge = true;
    // A blank record for the same seed takes the old one's place, so `saveRestore` is not left
    // null after a game is discarded.
    saveRestore = std::make_shared<SaveRestore>(seed, true, 0, 0, 0, 0, isWeeklyChallenge, weeklyChallengeIndex);
    saveRestore->forget();
}

void GameScript::initGame() {
    cardsToDraw = engine.settings().getInt("isDraw3", 0) == 1 ? 3 : 1;
    generateCards();
    setCardDeck(deckSet + 1);
    // A starting value for when there is nothing to resume; with an empty list the seed stays as
    // it was.
    if (!winningGames.empty()) seed = winningGames[0];
    std::shared_ptr<SaveRestore> loaded = SaveRestore::load();
    plat::Log::write(std::string("saveRestore :") + (loaded ? "SaveRestore" : ""));
    if (loaded) isWeeklyChallenge = loaded->isWeeklyChallenge;
    // An expired challenge is dropped here and then takes the same path as having no saved game.
    if (loaded && hooks.IsDailyChallengeAndItHasDailyChallengeExpired && hooks.IsDailyChallengeAndItHasDailyChallengeExpired(*loaded)) loaded.reset();
    // With nothing to resume the map is shown, but the cards are still dealt so that the table
    // beneath it holds a complete game.
    if (!loaded) {
        if (cs) cs->shown = true;
        destroyCurrentGameData();
        shuffleCards(seed);
        distributeCards(false);
        UndoMove::reset();
    } else {
        // Set before the replay, because inAutoplayOrReplay looks at this record to keep sounds
        // quiet during playback.
        saveRestore = loaded;
        // The level's velmark is laid out before the moves replay: the moves
        // left on the HUD count down from its gold target.
        if (cs) {
            cs->currentVelmarkIndex = loaded->dailyChallengeVelmark;
            cs->currentLevelIndex = loaded->dailyChallengeLevel;
            // The record keeps screen positions multiplied by 10000. The vertical one is in
            // dailyChallengePosition, without a Y in its name.
            cs->currentItemScreenX = static_cast<float>(loaded->dailyChallengePositionX / 10000);
            cs->currentItemScreenY = static_cast<float>(loaded->dailyChallengePosition / 10000);
            cs->ReStart();
        }
        // Draws are refused while the map is shown.
        if (cs) cs->shown = false;
        saveRestore->apply();
        timer = timerInterval + 1;
        // A random game (New) resumes as one, without the level header.
        isDailyChallenge = loaded->isDailyChallenge || loaded->isWeeklyChallenge;
        // Makes levelOnTable true for a resumed level or challenge, so that a win can count for
        // it; a resumed random game clears the seed instead.
        if (isDailyChallenge) levelDealSeed = seed;
        else levelDealSeed.reset();
        if (levelHeader) levelHeader->active = isDailyChallenge;
        std::string label;
        if (loaded->isWeeklyChallenge)
            label = "Challenge " + std::to_string(loaded->weeklyChallengeIndex + 1) + (loaded->weeklyChallengeIndex > 4 ? " of 10" : " of 5");
        else
            label = "VELMARK " + std::to_string(loaded->dailyChallengeVelmark + 1) + " : " + std::to_string(loaded->dailyChallengeLevel + 1);
        if (levelHeader && isDailyChallenge) setHudText(levelHeader, label);
        if (cs) {
            cs->ReStart();
            cs->shown = false;
        }
    }
    if (movesOverlay) movesOverlay->active = isWeeklyChallenge;
    isUpdateNeccessary = true;
    resetHint();
}

// Text and sound helpers.

std::string GameScript::timeString(int32_t seconds) {
    // Negative times count as 0. 93784 seconds give 1 day, 26 - 24 = 2 hours, 3 minutes and 4
    // seconds, written "1d 02:03:04". Hours are left out when zero, and the minutes then lose
    // their leading zero: 65 gives "1:05".
    if (seconds < 0) seconds = 0;
    int d = seconds / 86400;
    int h = seconds / 3600 - 24 * d;
    int m = seconds / 60 - 60 * (seconds / 3600);
    int s = seconds % 60;
    auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    std::string out;
    if (seconds >= 86400) out += std::to_string(d) + "d ";
    if (h > 0) out += two(h) + ":" + two(m) + ":";
    else out += std::to_string(m) + ":";
    out += two(s);
    return out;
}

void GameScript::setHudText(plat::SceneObject* t, const std::string& s) {
    if (t && t->text) t->text->text = s;
}

void GameScript::playSoundEffect(const std::string& effect, bool looping, float volume) {
    // Self-play and replay run through many moves quickly, so they make no sound; a master volume
    // under 0.01 counts as muted.
    if (masterVolume < 0.01f || inAutoplayOrReplay()) return;
    engine.audio().play("effect", effect, looping, masterVolume * volume);
}

void GameScript::playCardFlick() {
    if (masterVolume < 0.01f || inAutoplayOrReplay()) return;
    auto& rng = plat::Random::global();
    // The upper end is excluded, so i is 0, 1 or 2 and stays inside `clips`. The random pitch
    // keeps repeated flicks from sounding identical.
    int i = rng.range(0, 3);
    static const char* clips[] = {"deal1", "deal2", "deal3"};
    float pitch = rng.range(0.9f, 1.1f);
    engine.audio().play("card", clips[i], false, masterVolume, pitch);
}

void GameScript::updateForMuteSounds() {
    // Works as a switch, and the stored 1 means muted. Turning sound back on sets full volume, not
    // the earlier level: 0.4 becomes 0, then 1.
    if (masterVolume >= 0.01f) {
        engine.settings().setInt("muteSoundsToggleOn", 1);
        masterVolume = 0;
    } else {
        engine.settings().setInt("muteSoundsToggleOn", 0);
        masterVolume = 1;
    }
    engine.settings().save();
}

// Pile codes of the saved game: 0-3 foundations, 4-10 tableau, 11 waste.
uint8_t GameScript::pileCode(const Pile* p) const {
    // These numbers go into saved games, so changing them would make old saves replay onto the
    // wrong piles. 255 stands for no code and is also the answer for the stock and the drag pile.
    if (!p) return 255;
    for (int j = 0; j < 4; ++j)
        if (suitPile[static_cast<size_t>(j)].get() == p) return static_cast<uint8_t>(j);
    for (int i = 0; i < 7; ++i)
        if (tablePile[static_cast<size_t>(i)].get() == p) return static_cast<uint8_t>(i + 4);
    if (wastePile.get() == p) return 11;
    return 255;
}

// The reverse of pileCode: the third column has code 6, and 6 - 4 = 2 finds it again. Codes
// outside 0 to 11, 255 among them, give null.
Pile* GameScript::pileByIndexCode(int code) {
    if (code >= 0 && code < 4) return suitPile[static_cast<size_t>(code)].get();
    if (code >= 4 && code < 11) return tablePile[static_cast<size_t>(code - 4)].get();
    if (code == 11) return wastePile.get();
    return nullptr;
}

// Stops at the first problem and describes it in `why` if that is given. It needs the piles to
// exist, and it counts the drag pile, so it also holds while cards are being dragged.
bool GameScript::tableIsConsistent(std::string* why) const {
    std::set<const Card*> seen;
    auto check = [&](const Pile* p) {
        for (const Card* c : p->cards) {
            if (!seen.insert(c).second) {
                if (why) *why = "card " + c->notation() + " twice (" + p->getPileName() + ")";
                return false;
            }
            // Each card also stores the pile it is in, and the two sides must agree; a move that
            // updates only one of them shows up here.
            if (c->pile != p) {
                if (why) *why = "card " + c->notation() + " in " + p->getPileName() + " points elsewhere";
                return false;
            }
        }
        return true;
    };
    std::vector<const Pile*> piles{deckPile.get(), wastePile.get()};
    for (auto& t : tablePile) piles.push_back(t.get());
    for (auto& s : suitPile) piles.push_back(s.get());
    if (DragCard::dragPile) piles.push_back(DragCard::dragPile);
    for (const Pile* p : piles)
        if (!check(p)) return false;
    // Duplicates were ruled out above, so a smaller number means that a card is in no pile at all.
    if (seen.size() != cardList.size()) {
        if (why) *why = std::to_string(seen.size()) + " cards in piles";
        return false;
    }
    return true;
}

std::string GameScript::levelText() const {
    int v = cs ? cs->currentVelmarkIndex : 0, l = cs ? cs->currentLevelIndex : 0;
    // Indexes count from 0 and the text from 1: velmark 0, level 2 gives "velmark_1_3".
    return "velmark_" + std::to_string(v + 1) + "_" + std::to_string(l + 1);
}

void GameScript::clearCardsFromTable() {
    // With a hook attached the state is left alone here, so moving on to nextGameState is up to
    // the hook's owner.
    if (hooks.onClearCardsFromTable) hooks.onClearCardsFromTable();
    else gameState = nextGameState; // no celebration attached: go straight on
}
