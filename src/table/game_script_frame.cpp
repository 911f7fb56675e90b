#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "prefs/secure_player_prefs.h"
#include "platform/log.h"
#include "table/drag_card.h"
#include "table/game_script.h"
#include "table/undo_move.h"

using plat::Vec3;

void GameScript::Update() {
    // 1. The blocking dialogs stop everything, the queue included.
    ToggleDebugImage(false);
    // A window resized or turned under a dialog gets the table laid out for
    // it at once, the cards on their piles' new places (play glides them).
    bool resized = engine.screenWidth() != laidOutWidth_ || engine.screenHeight() != laidOutHeight_;
    auto layOutForWindow = [&] {
        applyLayout();
        bool piles = deckPile && wastePile; // none before the table starts
        if (resized && piles && gameState != GameState::playing && gameState != GameState::gameover) updateCards(true);
    };
    if (isBlocked()) {
        if (resized) layOutForWindow();
        return;
    }
    ToggleDebugImage(true);

    // 2. Pointer sample.
    auto& in = engine.input();
    mousePos = in.mousePosition();
    int old = mouseFire;
    mouseFire = 0;
    for (int b = 0; b < 2; ++b) {
        if (in.mouseButton(b)) {
            mouseFire |= 1 << b;
            if (!(old & (1 << b))) {
                mouseFire |= 1 << (b + 4);
                if (b == 0) orgMousePos = mousePos;
            }
        }
    }

    // 3. Layout for the screen.
    layOutForWindow();

    // 5. State-specific work.
    if (gameState == GameState::playing) frameLoopPlaying();
    else otherStateWork();

    // 6. Main-thread queue.
    engine.mainQueue.drain();

    // 7. Scrolling.
    scrolling();
}

void GameScript::frameLoopPlaying() {
    // Self-play repeats the whole playing step within one frame until its
    // game ends (won, given up, or at the move cap): one game per frame.
    while (frameLoopPlayingOnce()) {
    }
}

// One pass of the playing state; true when self-play wants another pass.
bool GameScript::frameLoopPlayingOnce() {
    float dt = engine.clock().deltaTime;
    int32_t game = autoplayGamesStarted;
    int64_t steps = autoplaySteps;
    stepReplayOrPointerAndClock(dt, game);
    handleDeveloperKeys();
    stepScoreDisplay();
    stepClockText();
    refreshCardsIfNeeded();
    pileDrag* drag = DragCard::dragPile;
    stepAutomaticCompletion(drag);
    if (takeWinWhenDone() && autoplay) return false;
    if (autoplay && !isGameWon) return selfPlayGoesOn(game, steps);
    stepHintTimer(dt, drag);
    return false;
}

// Replay stepping, or the pointer and the game's clock. `game` follows a
// self-play that starts here.
void GameScript::stepReplayOrPointerAndClock(float dt, int32_t& game) {
    auto& in = engine.input();
    if (saveRestore && saveRestore->inPlayback) {
        if (in.keyUp(plat::KeySpace)) {
            saveRestore->applyNext();
            timer = timerInterval + 1;
        }
    } else {
        if (autoplay && !oldAutoplay) {
            startAutoplaySeed();
            game = autoplayGamesStarted;
        }
        oldAutoplay = autoplay;
        handleGameClicks();
        timer += dt;
        // Minimised or without the focus the application is paused: the
        // window still draws, but the game's clock waits for the player.
        if (actualTime >= 0 && !engine.paused()) {
            actualTime += dt;
            if (cardsToDraw == 1) hasDraw1 = true;
        }
    }
}

void GameScript::handleDeveloperKeys() {
    auto& in = engine.input();
    if (in.keyUp('P') && gameState != GameState::overlaid) {
        engine.clock().timeScale = 0;
        gameState = GameState::pausing;
    }
    if (in.keyUp('S')) {
        deckSet = (deckSet + 1) % 2;
        setCardDeck(deckSet + 1);
    }
    if (debugKeys && in.keyUp('Q')) {
        debugTesting = true;
        gameState = GameState::gamewon;
        timer += 4;
    }
}

// The shown score runs towards the score, three points a frame.
void GameScript::stepScoreDisplay() {
    if (score < 0) score = 0;
    if (oldScore != score) {
        if (oldScore < 0) oldScore = 0;
        if (isInAutocomplete) oldScore = score;
        else if (oldScore < score) oldScore = std::min(score, oldScore + 3);
        else oldScore = std::max(score, oldScore - 3);
        setHudText(hud.scoreText, std::to_string(oldScore));
    }
}

void GameScript::stepClockText() {
    if (timer > timerInterval) {
        timer -= timerInterval;
        std::string t = timeString(static_cast<int32_t>(actualTime));
        if (hud.timeText && hud.timeText->text && hud.timeText->text->text != t) setHudText(hud.timeText, t);
    }
}

void GameScript::refreshCardsIfNeeded() {
    if (isUpdateNeccessary) {
        hasFacedownCard = false;
        hasTablePileCard = false;
        updateCards(false);
        isUpdateNeccessary = false;
        pointerRecheck_ = true;
    }
}

// Automatic completion: the question once every card is face up, then one
// card up to the foundations every few frames.
void GameScript::stepAutomaticCompletion(pileDrag* drag) {
    bool ready = drag && drag->sourcePile == nullptr && !hasFacedownCard && !(saveRestore && saveRestore->inPlayback);
    // A game already won (a replayed record that ends with full
    // foundations) has nothing left to complete: no question.
    bool done = isGameWon || std::all_of(suitPile.begin(), suitPile.end(), [](const auto& s) { return s->count() == 13; });
    if (ready && !done && !didPromptAutocomplete && !autoplay) {
        canAutocomplete = false;
        showAutoCompleteDialog();
        didPromptAutocomplete = true;
    }
    bool faceDownBack = deckPile->count() > 0 ||
                        std::any_of(tablePile.begin(), tablePile.end(), [](const auto& t) { return t->firstVisibleCard() != t->firstCard(); });
    if (canAutocomplete && (ready || isInAutocomplete) && hasTablePileCard && faceDownBack) {
        // An undo brought face-down cards back: completion would bury them
        // (it turns nothing over), so the player goes on by hand.
        isInAutocomplete = false;
        canAutocomplete = false;
    } else if (canAutocomplete && (ready || isInAutocomplete) && hasTablePileCard && !(drag && drag->sourcePile)) {
        // (Cards the player holds are left alone until the gesture ends.)
        isInAutocomplete = true;
        autocompleteNextCard(drag);
    }
}

// The lowest top card of the waste and the tableau goes up, when its turn
// in the completion's pace has come; one that cannot go up ends completion.
void GameScript::autocompleteNextCard(pileDrag* drag) {
    Card* candidate = wastePile->lastCard();
    for (auto& t : tablePile) {
        Card* top = t->lastCard();
        if (top && (!candidate || top->rankValue() < candidate->rankValue())) candidate = top;
    }
    if (candidate) {
        int before = autocompleteCount--;
        if (before < 0) {
            SaveRestore::tappedCard = candidate;
            Pile* from = candidate->pile;
            drag->sourcePile = from;
            drag->addCard(from->getCard());
            bool placed = false;
            DragCard* gesture = candidate->gameobject->getBehaviour<DragCard>();
            for (int j = 0; j < 4 && !placed; ++j) placed = gesture->placeCardInSuitPile(suitPile[static_cast<size_t>(j)].get());
            if (!placed) {
                // Nothing can go up: the card stays where it was and
                // completion ends.
                from->addCards(drag->cards);
                drag->removeCards();
                isInAutocomplete = false;
                canAutocomplete = false;
                SaveRestore::clearTapped();
                fireUpdate();
            } else {
                SaveRestore::tappedScore = score;
                SaveRestore::tappedTime = actualTime;
                if (saveRestore) saveRestore->add();
            }
            autocompleteCount += autocompleteDelay;
        }
    }
}

// A full set of foundations (or a crown unlock, or the developer's key)
// wins the game once; true when it did.
bool GameScript::takeWinWhenDone() {
    bool full = std::all_of(suitPile.begin(), suitPile.end(), [](const auto& s) { return s->count() == 13; });
    if (!isGameWon && (full || rewardWithCrownUnlock || debugTesting)) {
        winBranch();
        return true;
    }
    return false;
}

// Self-play runs on within the frame until its move cap (undos count);
// true for another pass.
bool GameScript::selfPlayGoesOn(int32_t game, int64_t steps) {
    // Backtracking gave the game up and dealt the next one.
    if (autoplayGamesStarted != game) return false;
    // Self-play could not act (the map is shown, a gesture is under way):
    // it waits for the next frame rather than spinning in this one.
    if (autoplaySteps == steps) return false;
    if (gameState != GameState::playing) return false;
    if (moves < autoplayMoveCap) return true;
    plat::Log::write("LOST: " + std::to_string(seed) + " Wins: " + std::to_string(autoplayWinCount));
    startAutoplaySeed();
    return false;
}

void GameScript::stepHintTimer(float dt, pileDrag* drag) {
    hintTimer -= dt;
    if (drag && drag->count() == 0 && hintTimer < 0) showHint();
}

void GameScript::winBranch() {
    isInAutocomplete = false;
    isGameWon = true;
    timer += 4;
    int bonus = 0;
    if (hasTimeBonus && actualTime > 0) bonus = std::min(25000, std::abs(static_cast<int>(700000 / actualTime)));
    std::string t = levelText();
    bool firstLevelOfVelmark = cs && cs->currentLevelIndex == 0;
    std::map<std::string, std::string> attribution{{"af_level", t}};
    // Only the level's own deal earns its crown: another deal on the table
    // (a new random game, a seed asked for) is a game of its own. A skip
    // paid for is the map's level's whatever the table shows.
    bool level = levelOnTable() || (rewardWithCrownUnlock && !debugTesting);
    auto wonChallenge = [&] {
        if (cs && level) cs->onDidWinChallenge(moves, isWeeklyChallenge);
    };

    if (!autoplay) {
        if (rewardWithCrownUnlock) {
            if (debugTesting) {
                moves = 100;
                debugTesting = false;
                if (cs && level) cs->onDidWinChallenge(100, isWeeklyChallenge);
            } else {
                plat::Log::write("rewarding rewardWithCrownUnlock");
                if (shouldUseGoldSkip) {
                    moves = 100;
                    shouldUseGoldSkip = false;
                    analytics->logEvent("golden_skip", "skip_" + t, 1);
                } else {
                    moves = 10000;
                    analytics->logEvent("skip_game", "skip_" + t, 1);
                }
                if (firstLevelOfVelmark) attribution["af_param_1"] = "skipped_level";
                wonChallenge();
                if (levelHeader) levelHeader->active = false;
                bonus = 0;
            }
        } else {
            if (debugTesting) {
                debugTesting = false;
                moves = 100;
            }
            plat::Log::write("rewarding with real win");
            int secs = static_cast<int>(actualTime);
            if (hooks.onAccumulateStats) hooks.onAccumulateStats(true, secs, moves, score + bonus, hasUndo, seed, hasDraw1);
            if (hooks.onSendGameOver) hooks.onSendGameOver(hasDraw1 ? 1 : 3, score + bonus, moves, secs, seed);
            const char* d = hasDraw1 ? "d1" : "d3";
            analytics->logEvent(std::string("won_level_") + d, "level", t);
            analytics->logEvent(std::string("won_level_") + d + "_moves", "level_info", t + "_moves :" + std::to_string(moves));
            if (firstLevelOfVelmark) attribution["af_param_2"] = hasDraw1 ? "draw_1" : "draw_3";
            wonChallenge();
            if (levelHeader) levelHeader->active = false;
            if (hooks.onSaveStats) hooks.onSaveStats();
        }
        if (!isWeeklyChallenge && cs && level) {
            int v = cs->currentVelmarkIndex;
            static const int milestones[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 19, 24, 29, 34, 35, 39, 44, 49};
            if (std::find(std::begin(milestones), std::end(milestones), v) != std::end(milestones)) {
                std::string key = "velmark_" + std::to_string(v + 1);
                if (engine.settings().getInt(key, 0) != 5) {
                    engine.settings().setInt(key, 5);
                    engine.settings().save();
                    std::string ev = "first_win_in_velmark_" + std::to_string(v + 1);
                    analytics->attributionEvent(ev, {});
                    analytics->socialEvent(ev);
                    if (v == 9) LogVeryImportantLaterEventWinLevel10();
                }
            }
            if (v == 0) {
                plat::Log::write("cs.currentLevelIndex:" + std::to_string(cs->currentLevelIndex));
                if (cs->currentLevelIndex == 3 && engine.settings().getInt("velmark_1_is_complete", 0) != 5) {
                    engine.settings().setInt("velmark_1_is_complete", 5);
                    engine.settings().save();
                    analytics->attributionEvent("complete_velmark_1", {});
                    analytics->socialEvent("complete_velmark_1");
                    LogVeryImportantEventFirstVelmarkWon("complete_velmark_1");
                }
            }
            analytics->attributionEvent("level_complete", attribution);
            LogAchieveLevelEvent(t);
            LogLevel_completeEvent(t);
        }
    }

    setHudText(hud.scoreText, std::to_string(score));
    winDialogScore = static_cast<float>(score + bonus);

    if (autoplay) {
        autoplayWon();
        startAutoplaySeed();
    } else if (rewardWithCrownUnlock) {
        shouldSkipWinScreen = true;
        gameState = GameState::gamewon;
    } else {
        nextGameState = GameState::gamewon;
        RunOnMainAfter(0.75f, [this] { clearCardsFromTable(); });
        gameState = GameState::gameover;
    }
    plat::Log::write("resetting rewardWithCrownUnlock to false");
    rewardWithCrownUnlock = false;
    // Self-play leaves the player's saved game alone.
    if (!autoplay) plat::Files::remove(engine.files.path("/gameState.dat"));
}

void GameScript::otherStateWork() {
    auto& in = engine.input();
    switch (gameState) {
    case GameState::pausing:
        // Paused, only the pause key itself answers: a new deal or leaving
        // the game from under the pause picture would lose the game.
        if (in.keyUp('P')) {
            engine.clock().timeScale = 1;
            gameState = GameState::playing;
        }
        break;
    case GameState::gameover:
        if (debugKeys && in.keyUp(plat::KeySpace)) resetGame();
        break;
    case GameState::gamewon:
        if (shouldSkipWinScreen) {
            shouldSkipWinScreen = false;
            markFirst("MyFirstSkip");
            if (hooks.onShowCalendarFromWinScreen) hooks.onShowCalendarFromWinScreen();
            analytics->logEvent("skip_game", "seed", std::to_string(seed));
        } else if (winDialog && !winDialog->active) {
            markFirst("MyFirstWin");
            if (changedSetCardsToDrawThisRound || cardsToDraw == 1) analytics->logEvent("win_game_d1", "seed", std::to_string(seed));
            if (cardsToDraw == 3) analytics->logEvent("win_game_d3", "seed", std::to_string(seed));
            if (!isWeeklyChallenge && hooks.onStoreReview) hooks.onStoreReview();
            winDialog->active = true;
            if (hooks.onWinDialogShow) hooks.onWinDialogShow();
            playSoundEffect("applause", false, 1);
        }
        break;
    case GameState::gameSelect:
        // The map's panels (challenges, rewards, wheel, gem shop) use this
        // state too: the table's game menu is not theirs to open.
        if (hooks.onShowGameResetMenu && !(cs && cs->isShown())) hooks.onShowGameResetMenu();
        break;
    default:
        break;
    }
}

void GameScript::scrolling() {
    bool held = (mouseFire & 1) != 0;
    bool mapShown = cs && cs->isShown();
    if (held) {
        // Moving orgMousePos up after each accepted drag makes this the movement since the last
        // frame. If the map declines the drag, the origin stays and the distance keeps growing
        // from there.
        glassDelta = mousePos - orgMousePos;
        if (trophyScreenShown) {
            trophyScroll.y += glassDelta.y;
            orgMousePos = mousePos;
        } else if (mapShown && cs->processScrollingMode(glassDelta.x, glassDelta.y, true, false)) {
            orgMousePos = mousePos;
        }
    } else {
        if (trophyScreenShown) trophyScroll.y += glassDelta.y;
        else if (mapShown) cs->processScrollingMode(glassDelta.x, glassDelta.y, false, returningFromGame);
        else returningFromGame = true;
        // After release the scroll glides on, losing a tenth each frame, and stops below half a
        // unit: a speed of 10 goes 9, 8.1 and so on, reaching 0 after 29 frames.
        glassDelta.y *= 0.9f;
        if (std::abs(glassDelta.y) < 0.5f) glassDelta.y = 0;
    }
}

void GameScript::pauseGame() {
    // The completion question keeps its state: pausing over it would later resume to playing with
    // the question still unanswered.
    if (gameState == GameState::overlaid) return;
    engine.clock().timeScale = 0;
    gameState = GameState::pausing;
}

void GameScript::forceUpdateHUD() {
    // Matching the shown score to the real one leaves the playing pass no difference to count
    // through.
    oldScore = score;
    setHudText(hud.scoreText, std::to_string(score));
    setHudText(hud.timeText, timeString(static_cast<int32_t>(actualTime)));
}

void GameScript::showAutoCompleteDialog() {
    // This state ends the playing passes, so no card moves until one of the two answers sets
    // playing again.
    gameState = GameState::overlaid;
    if (autoCompleteDialog) {
        autoCompleteDialog->active = true;
        // The dialog grows from nothing on unscaled time, so it opens even when the game's time
        // scale is 0.
        autoCompleteDialog->scale = {0, 0, 1};
        engine.tweens.scaleTo(engine.scene.refOf(autoCompleteDialog), {1, 1, 1}, 0.3f)
            ->ease(plat::Ease::OutBack)
            ->unscaled()
            ->onComplete([this] { playSoundEffect("harp", false, 1); });
    }
}

void GameScript::hideAutoCompleteDialog() {
    if (autoCompleteDialog) autoCompleteDialog->active = false;
}

void GameScript::autoCompleteTapped() {
    canAutocomplete = true;
    playSoundEffect("winner", true, 1);
    hideAutoCompleteDialog();
    gameState = GameState::playing;
}

void GameScript::manualCompleteTapped() {
    // With the question already marked as asked, this leaves the cards to the player until
    // canAutocomplete is set again elsewhere.
    canAutocomplete = false;
    playSoundEffect("thunk", false, 1);
    hideAutoCompleteDialog();
    gameState = GameState::playing;
}

void GameScript::markFirst(const std::string& key) {
    // The value 17 marks the key as done, so later wins and skips return here without writing the
    // store.
    if (SecurePlayerPrefs::GetInt(key) == 17) return;
    SecurePlayerPrefs::SetInt(key, 17);
    SecurePlayerPrefs::Save();
}
