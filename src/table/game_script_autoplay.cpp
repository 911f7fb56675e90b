// Self-play: plays the hint candidates depth first, draws and recycles when
// they run out and backtracks with undo. Its wins feed the seed list.
#include "platform/files.h"
#include "platform/log.h"
#include "table/drag_card.h"
#include "table/game_script.h"
#include "table/undo_move.h"

namespace {
// The pending saved move of a self-play action goes into the record (kept in
// memory only: the file is not written during self-play).
void commitAction(GameScript& gs) {
    SaveRestore::tappedScore = gs.score;
    SaveRestore::tappedTime = gs.actualTime;
    if (gs.saveRestore) gs.saveRestore->add();
    else SaveRestore::clearTapped();
}
} // namespace

void GameScript::autoplayStep() {
    ++autoplaySteps;
    if (!hintList) {
        showHint();
        autoplayChoice = 0;
    }
    int32_t n = static_cast<int32_t>(hintList->size());
    if (autoplayChoice < n) {
        Card* c = (*hintList)[static_cast<size_t>(autoplayChoice++)];
        if (DragCard* gesture = c->gameobject->getBehaviour<DragCard>()) {
            if (c->frontVisible) autoplayDrawPileWrapped = 0;
            SaveRestore::tappedCard = c;
            gesture->doMouseDown();
            gesture->doMouseUp();
            commitAction(*this);
        }
    } else if (autoplayChoice > n) {
        popAutoplay();
        return;
    } else if (deckPile->count() > 0) {
        drawCard(cardsToDraw);
    } else if (autoplayDrawPileWrapped > 1) {
        // Twice round the stock without playing a face-up card: this line is dead.
        ++autoplayChoice;
        popAutoplay();
        return;
    } else {
        // With the waste empty too the recycle does nothing and adds no
        // record: the last record is then the last real move's, and its
        // stored choice must stay what that move left, or backtracking
        // would play the same candidate again.
        bool recycles = canRecycle();
        if (recycles) SaveRestore::tappedNCardsTurned = -1;
        deckPile->turnDeck->doMouseUp();
        commitAction(*this);
        ++autoplayDrawPileWrapped;
        if (recycles) UndoMove::updateAutoplayMove(autoplayChoice, autoplayDrawPileWrapped);
        return;
    }
    UndoMove::updateAutoplayMove(autoplayChoice, autoplayDrawPileWrapped);
}

bool GameScript::popAutoplay() {
    while (UndoMove::undoMove()) {
        commitAction(*this);
        // The recycle count is left as it is: a backtrack only stops where a
        // face-up candidate is left to play, and playing it clears the count.
        showHint();
        autoplayChoice = UndoMove::nextAutoplayMove;
        if (autoplayChoice < static_cast<int32_t>(hintList->size())) return true;
    }
    plat::Log::write("LOST: " + std::to_string(seed) + " Wins: " + std::to_string(autoplayWinCount));
    startAutoplaySeed();
    return false;
}

void GameScript::startAutoplaySeed() {
    // The game given up is no loss for the statistics: self-play leaves them alone.
    actualTime = -1;
    resetGame(nextAutoplaySeedValue(), isWeeklyChallenge);
    // resetGame(seed, false) keeps the move count; every self-play game
    // starts from zero, or the cap and the recorded moves would span games.
    moves = 0;
    canAutocomplete = true;
    autoplayChoice = 0;
    autoplayDrawPileWrapped = 0;
    resetHint();
    // Tap guards still pending from the last game would outlive it.
    for (Card* c : cardList) c->isTappable = true;
    ++autoplayGamesStarted;
}

void GameScript::autoplayWon() {
    ++autoplayWinCount;
    std::string counts = std::to_string(UndoMove::undoCount()) + "," + std::to_string(moves);
    plat::Log::write("WON: " + std::to_string(seed) + " Wins: " + std::to_string(autoplayWinCount) + "," + counts);
    if (!plat::Files::appendText(engine.files.path("/draw3Wins.txt"), std::to_string(seed) + "," + counts + "\n"))
        plat::Log::write("draw3Wins.txt not written");
    if (hooks.onAutoplayWin) hooks.onAutoplayWin();
}
