#include "table/undo_move.h"

std::vector<std::shared_ptr<UndoMove>> UndoMove::undoList;
int32_t UndoMove::nextAutoplayMove = 0;
int32_t UndoMove::nextAutoplayWrap = 0;

void UndoMove::reset() { undoList.clear(); }

void UndoMove::add() { undoList.push_back(std::make_shared<UndoMove>(*this)); }

void UndoMove::updateScore(int32_t deltaScore) {
    if (!undoList.empty()) undoList.back()->cardScore += deltaScore;
}

void UndoMove::updateAutoplayMove(int32_t m, int32_t w) {
    if (undoList.empty()) return;
    undoList.back()->autoplayMove = m;
    undoList.back()->autoplayWrap = w;
}
