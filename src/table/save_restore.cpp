#include "table/save_restore.h"

#include <exception>

#include "platform/files.h"
#include "platform/log.h"
#include "table/card.h"
#include "table/drag_card.h"
#include "table/game_script.h"
#include "table/pile.h"
#include "table/undo_move.h"

Card* SaveRestore::tappedCard = nullptr;
Pile* SaveRestore::tappedPile = nullptr;
float SaveRestore::tappedTime = 0;
int32_t SaveRestore::tappedScore = 0;
bool SaveRestore::tappedIsUndo = false;
int32_t SaveRestore::tappedNCardsTurned = 0;

SaveRestore::SaveRestore(int32_t gameSeed, bool daily, int32_t velmarkIndex, int32_t levelIndex, float tapX, float tapY,
                         bool weekly, int32_t weeklyIndex) {
    isWeeklyChallenge = weekly;
    weeklyChallengeIndex = weeklyIndex;
    seed = gameSeed;
    isDailyChallenge = daily;
    dailyChallengeVelmark = velmarkIndex;
    dailyChallengeLevel = levelIndex;
    dailyChallengePosition = static_cast<int32_t>(tapX) + static_cast<int32_t>(tapY) * 10000;
    dailyChallengePositionX = static_cast<int32_t>(tapX * 10000);
    save();
}

void SaveRestore::clearTapped() {
    tappedCard = nullptr;
    tappedPile = nullptr;
    tappedTime = 0;
    tappedScore = 0;
    tappedIsUndo = false;
    tappedNCardsTurned = 0;
}

void SaveRestore::add() {
    // A replay rebuilds the table from these items; it records none.
    if (inPlayback) return;
    bool undo = tappedIsUndo;
    // A card with its destination is a move (or, flagged, an undo); without
    // one only an undo, a draw or a recycle is worth an item.
    if (!(tappedCard && tappedPile) && !undo && tappedNCardsTurned == 0) {
        clearTapped();
        return;
    }
    SaveRestoreItem item;
    if (tappedCard)
        item.card = static_cast<uint16_t>((tappedCard->rankValue() & 0xF) | ((static_cast<int>(tappedCard->suit) & 3) << 4) | 0x40);
    if (undo) item.card |= 0x8000;
    item.pile = GameScript::instance ? GameScript::instance->pileCode(tappedPile) : 255;
    item.nCardsTurned = static_cast<uint8_t>(tappedNCardsTurned & 0xFF);
    item.score = tappedScore;
    item.time = tappedTime;
    items.push_back(item);
    save();
    clearTapped();
}

std::string SaveRestore::filePath() {
    return GameScript::instance ? GameScript::instance->engine.files.path("/gameState.dat") : std::string();
}

nrbf::SaveRestoreRecord SaveRestore::toRecord() const {
    nrbf::SaveRestoreRecord r;
    static_cast<nrbf::SaveRestoreFields&>(r) = *this;
    return r;
}

SaveRestore SaveRestore::fromRecord(const nrbf::SaveRestoreRecord& r) {
    SaveRestore s;
    static_cast<nrbf::SaveRestoreFields&>(s) = r;
    return s;
}

bool SaveRestore::save() {
    GameScript* gs = GameScript::instance;
    // Self-play games are not the player's: the file is left alone.
    if (!gs || gs->autoplay) return true;
    // Written whole to a temporary file and renamed over the old one, so an
    // interrupted write leaves the previous game.
    // (One data sync before the rename: after a power cut the file is the
    // previous game or this one, both whole.)
    nrbf::writeSaveRestore(*this, nrbf::ListInfo{}, encoded_);
    // The next action writes the whole game again: that is the retry.
    if (plat::Files::writeAtomic(filePath(), encoded_, plat::Files::Sync::DataBeforeRename)) {
        gs->engine.saves.saved("gameState.dat");
        return true;
    }
    plat::Log::write("saved game not written: " + plat::Files::lastError());
    gs->engine.saves.failed("gameState.dat");
    return false;
}

void SaveRestore::forget() {
    std::string p = filePath();
    if (!p.empty() && plat::Files::exists(p)) plat::Files::remove(p);
}

std::shared_ptr<SaveRestore> SaveRestore::load() {
    std::string p = filePath();
    if (p.empty() || !plat::Files::exists(p)) return nullptr;
    // A FIFO or a device named like the save is not ours to move.
    if (std::string what = plat::Files::notRegular(p); !what.empty()) {
        plat::Log::write("saved game ignored: " + p + " is " + what + ", not a regular file");
        return nullptr;
    }
    std::string why = "cannot be read, or larger than " + std::to_string(plat::Files::kMaxReadBytes) + " bytes";
    if (auto bytes = plat::Files::readBytes(p)) {
        try {
            auto loaded = std::make_shared<SaveRestore>(fromRecord(nrbf::readSaveRestore(*bytes)));
            plat::Log::write("Previous game reloaded: " + std::to_string(loaded->items.size()));
            return loaded;
        } catch (const std::exception& e) {
            why = e.what();
        }
    }
    // Set aside, never deleted: a reader of a later version may take it.
    std::string aside = plat::Files::setAside(p);
    if (aside.empty()) plat::Log::write("saved game unusable and could not be set aside: " + why);
    else plat::Log::write("saved game unusable, set aside as " + aside + ": " + why);
    return nullptr;
}

Card* SaveRestore::findCard(int rank, int suit) {
    GameScript* gs = GameScript::instance;
    if (!gs) return nullptr;
    auto match = [rank, suit](const Card* c) {
        return c && c->frontVisible && c->rankValue() == rank && static_cast<int>(c->suit) == suit;
    };
    for (auto& f : gs->suitPile)
        for (Card* c : f->cards)
            if (match(c)) return c;
    for (auto& t : gs->tablePile)
        for (Card* c : t->cards)
            if (match(c)) return c;
    if (match(gs->wastePile->lastCard())) return gs->wastePile->lastCard();
    if (match(gs->deckPile->lastCard())) return gs->deckPile->lastCard();
    return nullptr;
}

void SaveRestore::applyStart() {
    GameScript& gs = *GameScript::instance;
    inPlayback = true;
    applyTurn = 0;
    replayedDraw1_ = replayedDraw3_ = false;
    gs.resetGame(seed, false);
    // The replay counts the moves and starts the clock again itself.
    gs.moves = 0;
    gs.actualTime = -1;
    gs.updateCards(true);
    gs.fireUpdate();
}

void SaveRestore::apply(const SaveRestoreItem& item) {
    GameScript& gs = *GameScript::instance;
    Pile* destination = item.pile == 255 ? nullptr
                        : item.pile < 4  ? static_cast<Pile*>(gs.suitPile[item.pile].get())
                        : item.pile <= 10 ? static_cast<Pile*>(gs.tablePile[static_cast<size_t>(item.pile - 4)].get())
                                          : static_cast<Pile*>(gs.wastePile.get());
    Card* card = (item.card & 0x7F) ? findCard(item.card & 0x0F, (item.card >> 4) & 3) : nullptr;

    if (item.card & 0x8000) {
        UndoMove::undoMove();
    } else if (item.nCardsTurned == 255) {
        gs.deckPile->turnDeck->doMouseUp();
    } else if (item.nCardsTurned != 0) {
        // The draw count of the saved game wins over the current setting.
        gs.cardsToDraw = item.nCardsTurned;
        gs.drawCard(gs.cardsToDraw);
        if (gs.cardsToDraw == 1) {
            gs.hasDraw1 = true;
            replayedDraw1_ = true;
        } else {
            replayedDraw3_ = true;
        }
    } else if (destination && card) {
        DragCard* gesture = card->gameobject->getBehaviour<DragCard>();
        pileDrag* drag = DragCard::dragPile;
        if (gesture && drag) {
            gesture->doMouseDown();
            gesture->releasedOverSomething(destination, nullptr, true);
            // A record that does not fit the deal: the cards go home, as
            // after a refused release.
            if (drag->count() > 0 && drag->sourcePile) {
                Pile* source = drag->sourcePile;
                std::vector<Card*> held = drag->cards;
                drag->removeCards();
                source->addCards(held);
                source->drawDeck(true);
            }
            int points = gesture->revealTopOfPile();
            if (points != 0) UndoMove::updateScore(points);
        }
    }
    gs.actualTime = item.time;
}

void SaveRestore::apply() {
    GameScript& gs = *GameScript::instance;
    applyStart();
    for (size_t i = 0; i < items.size(); ++i) {
        // A clock that went backwards (a changed device time) is held level.
        if (i > 0 && items[i].time < items[i - 1].time) items[i].time = items[i - 1].time;
        apply(items[i]);
    }
    applyTurn = static_cast<int32_t>(items.size());
    // Only draws of three replayed: the game was not played in draw one,
    // whatever the deal read from the current setting.
    if (replayedDraw3_ && !replayedDraw1_) gs.hasDraw1 = false;
    inPlayback = false;
    gs.forceUpdateHUD();
    gs.fireUpdate();
    clearTapped();
}

bool SaveRestore::applyNext() {
    GameScript& gs = *GameScript::instance;
    if (applyTurn >= 0 && static_cast<size_t>(applyTurn) < items.size()) {
        const SaveRestoreItem& item = items[static_cast<size_t>(applyTurn)];
        apply(item);
        ++applyTurn;
        gs.actualTime = item.time;
    }
    if (applyTurn < 0 || static_cast<size_t>(applyTurn) >= items.size()) {
        inPlayback = false;
        clearTapped();
        gs.forceUpdateHUD();
    }
    gs.fireUpdate();
    return inPlayback;
}

void SaveRestore::restartFor(int32_t gameSeed, bool daily) {
    seed = gameSeed;
    isDailyChallenge = daily;
    items.clear();
    applyTurn = 0;
    save();
}
