/*
 * Turns key presses into taps on cards by keeping a cursor and an optional picked card, each
 * stored as a pile and a depth from its top. The card itself is looked up again at each use, so a
 * changed pile cannot leave an old pointer behind. handle acts on at most one key per call and
 * plays cards through tapCard, but only reports a stock draw to its caller. update gives way to
 * the pointer, drops picks that no longer hold and places the outlines. A pick exists only while
 * the cursor is shown.
 */
#include "table/table_keys.h"

#include <cmath>
#include <limits>

#include "table/drag_card.h"
#include "table/frame_marker.h"
#include "table/game_script.h"

namespace {
// A pointer that moves this many pixels hands the table back to it.
constexpr float kPointerSlack = 4;
} // namespace

TableKeys::TableKeys(GameScript& gs) : gs_(gs) {}

// Defined here, where FrameMarker is complete, because the header only declares it and unique_ptr
// needs the full type to delete it.
TableKeys::~TableKeys() = default;

int TableKeys::faceUp(const Pile* p) const {
    int n = 0;
    for (auto it = p->cards.rbegin(); it != p->cards.rend() && (*it)->frontVisible; ++it) ++n;
    return n;
}

// Only columns use the depth; other piles give their top card. The depth is cut to the face-up
// run: with 6 cards, 3 of them face up, depth 5 becomes 2 and selects index 3. A column with no
// face-up card gives its face-down top, so callers must check frontVisible.
Card* TableKeys::cardAt(Pile* p, int depth) const {
    if (!p || p->cards.empty()) return nullptr;
    if (!gs_.isTablePile(p)) return p->lastCard();
    int up = faceUp(p);
    if (up == 0) return p->lastCard();
    int d = std::min(depth, up - 1);
    return p->cards[p->cards.size() - 1 - static_cast<size_t>(d)];
}

Card* TableKeys::cursorCard() const { return cardAt(pile_, depth_); }

Card* TableKeys::pickedCard() const { return cardAt(picked_, pickedDepth_); }

void TableKeys::moveTo(Pile* p, int depth) {
    pile_ = p;
    depth_ = std::max(0, depth);
    // While the cursor is on the picked pile, moving it also changes where the picked run starts.
    if (pile_ == picked_) pickedDepth_ = depth_;
}

// The nearest pile in a direction, by the piles' places on the table: the
// layout decides what lies beside and below.
void TableKeys::step(int dx, int dy) {
    if (!pile_) pile_ = gs_.tablePile[0].get();
    // Up goes deeper into the column and Down towards its top card. At either end the search for a
    // neighbouring pile takes over.
    if (dy != 0 && gs_.isTablePile(pile_)) {
        int up = faceUp(pile_);
        if (dy > 0 && depth_ + 1 < up) return moveTo(pile_, depth_ + 1);
        // The depth may be left from a longer run, so it is cut before stepping: depth 5 with 3
        // cards face up gives min(5, 2) - 1 = 1.
        if (dy < 0 && depth_ > 0 && up > 0) return moveTo(pile_, std::min(depth_, up - 1) - 1);
    }
    plat::Vec3 from = pile_->position();
    Pile* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (Pile* q : gs_.allPiles()) {
        if (q == pile_) continue;
        plat::Vec3 v = q->position() - from;
        // y grows upwards, so Up is dy = 1. along is the distance in the pressed direction and
        // across the sideways offset.
        float along = dx != 0 ? v.x * static_cast<float>(dx) : v.y * static_cast<float>(dy);
        float across = dx != 0 ? std::abs(v.y) : std::abs(v.x);
        if (along <= 1) continue;
        // Sideways offset counts three times: a pile 2 ahead and in line scores 2, while one 1.5
        // ahead and 1 aside scores 4.5. On a tie the earlier pile in allPiles stays.
        float score = along + 3 * across;
        if (score < bestScore) {
            bestScore = score;
            best = q;
        }
    }
    if (!best) return;
    // Down into a column lands on its deepest face-up card, the one nearest.
    int depth = dy < 0 && gs_.isTablePile(best) ? std::max(0, faceUp(best) - 1) : 0;
    moveTo(best, depth);
}

TableKeys::Result TableKeys::act() {
    if (picked_) {
        // Must be read before picked_ is cleared, since pickedCard looks through it.
        Card* c = pickedCard();
        // With the cursor still on the source pile there is no target, and tapCard is left to find
        // one.
        Pile* target = pile_ == picked_ ? nullptr : pile_;
        Pile* from = picked_;
        picked_ = nullptr;
        if (c) gs_.tapCard(c, target);
        moveTo(from, 0);
        return Result::Taken;
    }
    if (pile_ == gs_.deckPile.get()) return Result::Draw;
    Card* c = cursorCard();
    if (c && c->frontVisible) {
        gs_.tapCard(c);
        // The tap may have taken the run away, so the cursor returns to the top card.
        depth_ = 0;
    }
    return Result::Taken;
}

TableKeys::Result TableKeys::pileKey(Pile* p) {
    shown_ = true;
    if (picked_) {
        Card* c = pickedCard();
        Pile* from = picked_;
        picked_ = nullptr;
        // Pressing the picked pile's own key just drops the pick. In both cases the cursor ends on
        // the source pile's top card.
        if (p != from && c) gs_.tapCard(c, p);
        moveTo(from, 0);
        return Result::Taken;
    }
    moveTo(p, 0);
    Card* top = p->lastCard();
    // Foundation cards can be picked only if the game allows taking them back. Otherwise the
    // cursor still moves there, without a pick.
    bool canPick = top && top->frontVisible && (!gs_.isSuitPile(p) || gs_.redrawAllowed);
    if (canPick) {
        picked_ = p;
        pickedDepth_ = 0;
    }
    return Result::Taken;
}

bool TableKeys::cancel() {
    if (!picked_) return false;
    picked_ = nullptr;
    return true;
}

TableKeys::Result TableKeys::handle(const plat::Input& in) {
    // Nothing is picked or played while the pointer holds cards.
    if (DragCard::dragPile && DragCard::dragPile->sourcePile) return Result::None;
    if (!pile_) pile_ = gs_.tablePile[0].get();
    if (!in.anyKeyDown()) return Result::None;
    bool shift = in.keyHeld(plat::KeyShift);
    for (int d = 1; d <= 7; ++d)
        if (in.keyDown('0' + d)) {
            // Shift applies only to 1-4; Shift with 5-7 still means a column.
            if (shift && d <= 4) return pileKey(gs_.suitPile[static_cast<size_t>(d - 1)].get());
            return pileKey(gs_.tablePile[static_cast<size_t>(d - 1)].get());
        }
    const int fkeys[] = {plat::KeyF1, plat::KeyF2, plat::KeyF3, plat::KeyF4};
    for (size_t j = 0; j < 4; ++j)
        if (in.keyDown(fkeys[j])) return pileKey(gs_.suitPile[j].get());
    if (in.keyDown('W')) return pileKey(gs_.wastePile.get());
    const int arrows[][3] = {{plat::KeyLeft, -1, 0}, {plat::KeyRight, 1, 0}, {plat::KeyUp, 0, 1}, {plat::KeyDown, 0, -1}};
    for (auto& a : arrows)
        if (in.keyDown(a[0])) {
            // The first arrow only shows where the cursor is.
            if (shown_) step(a[1], a[2]);
            shown_ = true;
            return Result::Taken;
        }
    if (in.keyDown(plat::KeyReturn)) {
        if (!shown_) {
            shown_ = true;
            return Result::Taken;
        }
        return act();
    }
    if (in.keyDown(plat::KeySpace)) {
        Card* c = cursorCard();
        // Space plays only when a visible cursor has a pick or a face-up card away from the stock;
        // otherwise it draws.
        bool onCard = shown_ && (picked_ || (pile_ != gs_.deckPile.get() && c && c->frontVisible));
        return onCard ? act() : Result::Draw;
    }
    return Result::None;
}

void TableKeys::update(bool tableInPlay) {
    const plat::Input& in = gs_.engine.input();
    plat::Vec2 p = in.mousePosition();
    bool held = in.mouseButton(0) || in.mouseButton(1);
    // A negative x means no reference point yet, so the first call never counts as a move.
    bool moved = pointer_.x >= 0 && std::hypot(p.x - pointer_.x, p.y - pointer_.y) > kPointerSlack;
    // Only a new press counts; a button that stays down does not keep hiding the cursor.
    if (moved || (held && !pointerHeld_)) {
        shown_ = false;
        picked_ = nullptr;
    }
    // The reference stays put until the slack is exceeded, so slow drift adds up: at 1 pixel a
    // frame the fifth frame hides the cursor.
    if (moved || pointer_.x < 0) pointer_ = p;
    pointerHeld_ = held;

    // A picked card that is no longer face up (an undo, a new deal) is let go.
    if (picked_) {
        Card* c = pickedCard();
        // As cardAt cuts the depth to the face-up run, this happens only when the pile is empty or
        // its top card is face down.
        if (!c || !c->frontVisible) picked_ = nullptr;
    }
    if (!tableInPlay || !shown_ || !pile_) {
        if (cursor_) cursor_->hide();
        if (pick_) pick_->hide();
        return;
    }
    // Both outlines are made together on first showing, so testing cursor_ covers pick_ too.
    if (!cursor_) {
        cursor_ = std::make_unique<FrameMarker>(gs_.engine, "KeyCursor", plat::Color{0.3f, 0.75f, 1, 1}, 0.05f);
        pick_ = std::make_unique<FrameMarker>(gs_.engine, "KeyPick", plat::Color{1, 0.55f, 0.1f, 1}, 0.16f);
    }
    Card* c = cursorCard();
    // On the stock the pile itself is outlined, not its top card.
    cursor_->around(*pile_, pile_ == gs_.deckPile.get() ? nullptr : c);
    if (picked_) pick_->around(*picked_, pickedCard());
    else pick_->hide();
}
