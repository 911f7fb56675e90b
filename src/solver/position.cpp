#include "solver/position.h"

#include <algorithm>

namespace solver {

namespace {

constexpr const char* kRanks = "A23456789TJQK";
constexpr const char* kSuits = "dhsc";

constexpr uint64_t splitmix(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 33)) * 0xFF51AFD7ED558CCDull;
    z = (z ^ (z >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return z ^ (z >> 33);
}

// Random keys of (card, place in its column), (card, place in the talon),
// the face-down count of a column and the waste's alignment.
struct Keys {
    uint64_t column[kCards][kMaxColumn];
    uint64_t talon[kCards];
    uint64_t down[kMaxColumn];
    uint64_t waste[kMaxTalon + 1];
};

constexpr Keys makeKeys() {
    Keys k{};
    uint64_t s = 0x5EED50171A1Eull;
    for (auto& c : k.column)
        for (auto& v : c) v = splitmix(s);
    for (auto& v : k.talon) v = splitmix(s);
    for (auto& v : k.down) v = splitmix(s);
    for (auto& v : k.waste) v = splitmix(s);
    return k;
}

constexpr Keys kKeys = makeKeys();

} // namespace

std::string cardText(Card c) {
    if (c >= kCards) return "??";
    return {kRanks[rankOf(c) - 1], kSuits[suitOf(c)]};
}

Card parseCard(const std::string& text) {
    if (text.size() != 2) return kNoCard;
    const char* r = std::char_traits<char>::find(kRanks, 13, text[0]);
    const char* s = std::char_traits<char>::find(kSuits, 4, text[1]);
    if (!r || !s) return kNoCard;
    return cardOf(static_cast<int>(s - kSuits), static_cast<int>(r - kRanks) + 1);
}

std::string stepText(const Step& s) {
    if (s.kind == Step::Draw) return "D";
    if (s.kind == Step::Recycle) return "R";
    auto place = [](Step::Place p, int i) -> std::string {
        if (p == Step::Waste) return "W";
        if (p == Step::Foundation) return "F";
        return "T" + std::to_string(i + 1);
    };
    std::string out = place(s.fromPlace, s.from) + ":" + cardText(s.card) + ">";
    return out + (s.toPlace == Step::Foundation ? std::string("F") : place(s.toPlace, s.to));
}

bool Position::valid(std::string* why) const {
    auto fail = [why](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    std::array<int, kCards> seen{};
    for (int s = 0; s < 4; ++s) {
        if (foundation[s] > 13) return fail("foundation above a king");
        for (int r = 1; r <= foundation[s]; ++r) ++seen[cardOf(s, r)];
    }
    for (int c = 0; c < kColumns; ++c) {
        if (length[c] > kMaxColumn || down[c] > length[c]) return fail("column " + std::to_string(c + 1) + " is malformed");
        if (length[c] > 0 && down[c] == length[c]) return fail("column " + std::to_string(c + 1) + " has a face-down top card");
        for (int i = 0; i < length[c]; ++i) {
            if (column[c][i] >= kCards) return fail("not a card");
            ++seen[column[c][i]];
            if (i > down[c]) {
                Card lo = column[c][i], hi = column[c][i - 1];
                if (rankOf(hi) != rankOf(lo) + 1 || isRed(hi) == isRed(lo))
                    return fail("column " + std::to_string(c + 1) + " is not a run at " + cardText(lo));
            }
        }
    }
    if (talonSize > kMaxTalon || waste > talonSize) return fail("stock and waste are malformed");
    for (int i = 0; i < talonSize; ++i) {
        if (talon[i] >= kCards) return fail("not a card");
        ++seen[talon[i]];
    }
    for (int c = 0; c < kCards; ++c)
        if (seen[c] != 1) return fail(cardText(static_cast<Card>(c)) + (seen[c] ? " is there twice" : " is missing"));
    if (drawCount != 1 && drawCount != 3) return fail("draw count is neither 1 nor 3");
    return true;
}

int Position::faceDown() const {
    int n = 0;
    for (int c = 0; c < kColumns; ++c) n += down[c];
    return n;
}

bool Position::safeToFoundation(Card c) const {
    int r = rankOf(c), s = suitOf(c);
    if (r <= 2) return true;
    // Both cards that could lie on it are up already, and so are both cards
    // that could need those as hosts.
    int o1 = isRed(c) ? 2 : 0;
    return foundation[o1] >= r - 1 && foundation[o1 + 1] >= r - 1 && foundation[s ^ 1] >= r - 2;
}

bool Position::hopeless() const {
    // seen: face up at some time; laid: a column's top at some time (so a
    // host); up: reached its foundation.
    uint64_t seen = 0, laid = 0, up = 0;
    auto bit = [](Card c) { return uint64_t{1} << c; };
    for (int s = 0; s < 4; ++s)
        for (int r = 1; r <= foundation[s]; ++r) up |= bit(cardOf(s, r));
    // Stock, waste and foundation cards reach a column only onto a host.
    uint64_t loose = up;
    for (int i = 0; i < talonSize; ++i) loose |= bit(talon[i]);
    seen = loose;
    // The card of each column that still lies on face-down cards (or on
    // the bare table): its index, -1 once every one of them has left.
    std::array<int, kColumns> at{};
    for (int c = 0; c < kColumns; ++c) {
        for (int i = down[c]; i < length[c]; ++i) seen |= bit(column[c][i]);
        for (int i = down[c]; i < length[c]; ++i) laid |= bit(column[c][i]);
        at[c] = length[c] ? down[c] : -1;
    }
    auto hosted = [&](Card card) {
        int r = rankOf(card), o = isRed(card) ? 2 : 0;
        return r < 13 && (laid & (bit(cardOf(o, r + 1)) | bit(cardOf(o + 1, r + 1)))) != 0;
    };
    for (bool changed = true; changed;) {
        changed = false;
        bool emptied = false;
        for (int c = 0; c < kColumns; ++c) emptied |= at[c] < 0;
        for (uint64_t rest = loose & ~laid; rest; rest &= rest - 1) {
            Card card = static_cast<Card>(__builtin_ctzll(rest));
            if (hosted(card) || (rankOf(card) == 13 && emptied)) {
                laid |= bit(card);
                changed = true;
            }
        }
        for (int c = 0; c < kColumns; ++c) {
            while (at[c] >= 0) {
                Card card = column[c][at[c]];
                int r = rankOf(card);
                bool leaves = r == 1 || (up & bit(static_cast<Card>(card - 1))) != 0 || hosted(card) || (r == 13 && emptied);
                if (!leaves) break;
                if (--at[c] >= 0) {
                    seen |= bit(column[c][at[c]]);
                    laid |= bit(column[c][at[c]]);
                }
                changed = true;
            }
        }
        for (int s = 0; s < 4; ++s)
            for (int r = 1; r <= 13; ++r) {
                Card card = cardOf(s, r);
                if (up & bit(card)) continue;
                if (!(seen & bit(card))) break;
                up |= bit(card);
                changed = true;
            }
    }
    return up != (uint64_t{1} << kCards) - 1;
}

int Position::reachable(uint8_t* index, uint8_t* taps) const {
    int n = 0;
    uint32_t seen = 0;
    auto add = [&](int i, int t) {
        if (seen >> i & 1u) return;
        seen |= 1u << i;
        index[n] = static_cast<uint8_t>(i);
        taps[n] = static_cast<uint8_t>(t);
        ++n;
    };
    if (waste > 0) add(waste - 1, 0);
    if (talonSize == 0) return n;
    int w = waste, t = 0;
    bool recycled = false;
    for (;;) {
        if (w == talonSize) {
            if (recycled) break;
            recycled = true;
            w = 0;
            ++t;
        }
        w = std::min<int>(w + drawCount, talonSize);
        ++t;
        add(w - 1, t);
    }
    return n;
}

int Position::moves(Move* out, bool complete) const {
    int n = 0;
    auto push = [&](Move::Kind k, int from, int to, int count) {
        out[n++] = Move{k, static_cast<uint8_t>(from), static_cast<uint8_t>(to), static_cast<uint8_t>(count)};
    };
    // Where each card that could move now lies: face up on a column
    // (column * 32 + index), or reachable in the talon (its index).
    uint8_t at[kCards], inTalon[kCards];
    std::fill(at, at + kCards, 0xFF);
    std::fill(inTalon, inTalon + kCards, 0xFF);
    int firstEmpty = -1;
    for (int c = 0; c < kColumns; ++c) {
        if (!length[c] && firstEmpty < 0) firstEmpty = c;
        for (int i = down[c]; i < length[c]; ++i) at[column[c][i]] = static_cast<uint8_t>(c * 32 + i);
    }
    uint8_t index[kMaxTalon], taps[kMaxTalon];
    int r = reachable(index, taps);
    for (int i = 0; i < r; ++i) inTalon[talon[index[i]]] = index[i];
    auto fromFoundation = [&](Card c) { return foundation[suitOf(c)] == rankOf(c); };
    auto isReady = [&](Card c) { return at[c] != 0xFF || inTalon[c] != 0xFF || fromFoundation(c); };
    bool kingReady = false;
    for (int s = 0; s < 4; ++s) {
        Card k = cardOf(s, 13);
        // A king that is a whole column already has one.
        kingReady |= isReady(k) && !(at[k] != 0xFF && (at[k] & 31) == 0);
    }
    // Cards that could be put somewhere right now, for the foundation's.
    uint64_t ready = 0;
    for (int c = 0; c < kCards; ++c)
        if (isReady(static_cast<Card>(c))) ready |= uint64_t{1} << c;

    for (int c = 0; c < kColumns; ++c)
        if (length[c] && fitsFoundation(top(c))) push(Move::TableauToFoundation, c, 0, 1);
    for (int i = 0; i < r; ++i)
        if (fitsFoundation(talon[index[i]])) push(Move::TalonToFoundation, index[i], 0, 1);

    // A card from wherever it is to column d (an empty one only for a king).
    // A move that only uncovers a face-up card, or only empties a column,
    // can wait until the moment that card or column is used; so it is made
    // only when it can be used at once (the search misses no win by it).
    auto cardTo = [&](Card card, int d) {
        if (inTalon[card] != 0xFF) push(Move::TalonToTableau, inTalon[card], d, 1);
        if (at[card] != 0xFF) {
            int c = at[card] >> 5, i = at[card] & 31;
            bool use = c != d;
            // A king that is the whole column gains nothing from an empty one.
            if (i == 0 && (rankOf(card) == 13 || !kingReady)) use = false;
            if (use && i > down[c]) {
                Card under = column[c][i - 1];
                bool up = fitsFoundation(under);
                // Off its host onto that host's twin, the run only uncovers
                // the host: worth it when the host goes up or the run's own
                // twin can take its place.
                if (!complete && !up) use = false;
                if (!up && !isReady(cardOf(suitOf(card) ^ 1, rankOf(card)))) use = false;
            }
            if (use) push(Move::TableauToTableau, c, d, length[c] - i);
        }
        if (complete && fromFoundation(card) && !safeToFoundation(card)) {
            // Back down only to take a card, at once or once the cards under
            // it on its foundation have come down too.
            int o = isRed(card) ? 2 : 0;
            uint64_t lower = ((uint64_t{1} << (rankOf(card) - 1)) - 1) * ((uint64_t{1} << (o * 13)) | (uint64_t{1} << ((o + 1) * 13)));
            if (rankOf(card) >= 2 && (ready & lower)) push(Move::FoundationToTableau, suitOf(card), d, 1);
        }
    };
    for (int d = 0; d < kColumns; ++d) {
        if (!length[d]) continue;
        Card t = top(d);
        if (rankOf(t) == 1) continue;
        int o = isRed(t) ? 2 : 0;
        cardTo(cardOf(o, rankOf(t) - 1), d);
        cardTo(cardOf(o + 1, rankOf(t) - 1), d);
    }
    if (firstEmpty >= 0)
        for (int s = 0; s < 4; ++s) cardTo(cardOf(s, 13), firstEmpty);
    return n;
}

int Position::playerMoves(Move* out) const {
    int n = 0;
    // The first pile a tap takes a card to: a foundation, then the columns
    // from the left (one empty column for a king).
    auto tapTarget = [&](Card card, bool single, int skip) {
        if (single && fitsFoundation(card)) return -2;
        for (int d = 0; d < kColumns; ++d)
            if (d != skip && fitsColumn(card, d)) return d;
        return -1;
    };
    auto talonMove = [&](int index) {
        Card card = talon[index];
        int t = tapTarget(card, true, -1);
        if (t == -2) out[n++] = Move{Move::TalonToFoundation, static_cast<uint8_t>(index), 0, 1};
        else if (t >= 0) out[n++] = Move{Move::TalonToTableau, static_cast<uint8_t>(index), static_cast<uint8_t>(t), 1};
    };
    uint8_t index[kMaxTalon], taps[kMaxTalon];
    int r = reachable(index, taps);
    if (r > 0 && taps[0] == 0) talonMove(index[0]);
    for (int c = kColumns - 1; c >= 0; --c) {
        if (length[c] == 0) continue;
        int i = down[c];
        Card card = column[c][i];
        if (i == 0 && rankOf(card) == 13) continue;
        int t = tapTarget(card, i == length[c] - 1, c);
        if (t == -2) out[n++] = Move{Move::TableauToFoundation, static_cast<uint8_t>(c), 0, 1};
        else if (t >= 0) out[n++] = Move{Move::TableauToTableau, static_cast<uint8_t>(c), static_cast<uint8_t>(t), static_cast<uint8_t>(length[c] - i)};
    }
    for (int c = kColumns - 1; c >= 0; --c)
        if (length[c] > down[c] + 1 && fitsFoundation(top(c))) out[n++] = Move{Move::TableauToFoundation, static_cast<uint8_t>(c), 0, 1};
    for (int k = 0; k < r; ++k)
        if (taps[k] > 0) talonMove(index[k]);
    return n;
}

void Position::apply(const Move& m) {
    auto reveal = [this](int c) {
        if (down[c] > 0 && down[c] == length[c]) {
            columnKey[c] ^= kKeys.down[down[c]] ^ kKeys.down[down[c] - 1];
            --down[c];
        }
    };
    auto takeTalon = [this](int i) {
        Card card = talon[i];
        std::copy(talon.begin() + i + 1, talon.begin() + talonSize, talon.begin() + i);
        --talonSize;
        waste = static_cast<uint8_t>(i);
        talonKey ^= kKeys.talon[card];
        return card;
    };
    auto push = [this](int c, Card card) {
        columnKey[c] ^= kKeys.column[card][length[c]];
        column[c][length[c]++] = card;
    };
    auto pop = [this](int c) {
        Card card = column[c][--length[c]];
        columnKey[c] ^= kKeys.column[card][length[c]];
        return card;
    };
    switch (m.kind) {
    case Move::TalonToFoundation: {
        Card card = takeTalon(m.from);
        ++foundation[suitOf(card)];
        break;
    }
    case Move::TalonToTableau:
        push(m.to, takeTalon(m.from));
        break;
    case Move::TableauToFoundation:
        ++foundation[suitOf(pop(m.from))];
        reveal(m.from);
        break;
    case Move::TableauToTableau: {
        int start = length[m.from] - m.count;
        for (int i = start; i < length[m.from]; ++i) {
            Card card = column[m.from][i];
            columnKey[m.from] ^= kKeys.column[card][i];
            push(m.to, card);
        }
        length[m.from] = static_cast<uint8_t>(start);
        reveal(m.from);
        break;
    }
    case Move::FoundationToTableau:
        push(m.to, cardOf(m.from, foundation[m.from]--));
        break;
    }
}

int Position::steps(const Move& m, Step* out) const {
    int n = 0;
    Step play;
    play.kind = Step::Play;
    play.count = 1;
    switch (m.kind) {
    case Move::TalonToFoundation:
    case Move::TalonToTableau: {
        // The same walk as `reachable`, until the card is on the waste's top.
        int w = waste, total = talonSize;
        while (w - 1 != m.from) {
            Step s;
            if (w == total) {
                s.kind = Step::Recycle;
                w = 0;
            } else {
                s.kind = Step::Draw;
                s.count = static_cast<uint8_t>(std::min<int>(drawCount, total - w));
                w += s.count;
            }
            out[n++] = s;
            if (n >= kMaxSteps - 1) break;
        }
        play.fromPlace = Step::Waste;
        play.card = talon[m.from];
        break;
    }
    case Move::TableauToFoundation:
    case Move::TableauToTableau:
        play.fromPlace = Step::Tableau;
        play.from = m.from;
        play.count = m.kind == Move::TableauToTableau ? m.count : 1;
        play.card = column[m.from][length[m.from] - play.count];
        break;
    case Move::FoundationToTableau:
        play.fromPlace = Step::Foundation;
        play.from = m.from;
        play.card = cardOf(m.from, foundation[m.from]);
        break;
    }
    bool toFoundation = m.kind == Move::TalonToFoundation || m.kind == Move::TableauToFoundation;
    play.toPlace = toFoundation ? Step::Foundation : Step::Tableau;
    play.to = toFoundation ? static_cast<uint8_t>(suitOf(play.card)) : m.to;
    out[n++] = play;
    return n;
}

bool Position::applyStep(const Step& s) {
    switch (s.kind) {
    case Step::Draw:
        if (waste == talonSize) return false;
        waste = static_cast<uint8_t>(std::min<int>(waste + drawCount, talonSize));
        return true;
    case Step::Recycle:
        if (waste != talonSize || talonSize == 0) return false;
        waste = 0;
        return true;
    case Step::Play: break;
    }
    Move m;
    switch (s.fromPlace) {
    case Step::Waste:
        if (waste == 0 || talon[waste - 1] != s.card) return false;
        m.from = static_cast<uint8_t>(waste - 1);
        m.kind = s.toPlace == Step::Foundation ? Move::TalonToFoundation : Move::TalonToTableau;
        break;
    case Step::Tableau:
        if (s.from >= kColumns || s.count == 0 || s.count > length[s.from] - down[s.from]) return false;
        if (column[s.from][length[s.from] - s.count] != s.card) return false;
        m.from = s.from;
        m.count = s.count;
        m.kind = s.toPlace == Step::Foundation ? Move::TableauToFoundation : Move::TableauToTableau;
        if (m.kind == Move::TableauToFoundation && s.count != 1) return false;
        break;
    case Step::Foundation:
        if (s.from >= 4 || !foundation[s.from] || cardOf(s.from, foundation[s.from]) != s.card) return false;
        if (s.toPlace != Step::Tableau) return false;
        m.from = s.from;
        m.kind = Move::FoundationToTableau;
        break;
    }
    if (s.toPlace == Step::Foundation) {
        if (!fitsFoundation(s.card)) return false;
    } else if (s.toPlace == Step::Tableau) {
        if (s.to >= kColumns || (s.fromPlace == Step::Tableau && s.to == s.from) || !fitsColumn(s.card, s.to)) return false;
        m.to = s.to;
    } else {
        return false;
    }
    apply(m);
    return true;
}

namespace {

uint64_t columnKeyOf(const Position& p, int c) {
    uint64_t k = kKeys.down[p.down[c]];
    for (int i = 0; i < p.length[c]; ++i) k ^= kKeys.column[p.column[c][i]][i];
    return k;
}

uint64_t talonKeyOf(const Position& p) {
    uint64_t t = 0;
    for (int i = 0; i < p.talonSize; ++i) t ^= kKeys.talon[p.talon[i]];
    return t;
}

} // namespace

void Position::keyUp() {
    for (int c = 0; c < kColumns; ++c) columnKey[c] = columnKeyOf(*this, c);
    talonKey = talonKeyOf(*this);
}

uint64_t Position::hash() const {
    Position p = *this;
    p.keyUp();
    return p.keyedHash();
}

uint64_t Position::keyedHash() const {
    uint64_t h = 0;
    // A sum of mixed column keys: the same whatever the columns' order.
    for (int c = 0; c < kColumns; ++c)
        if (length[c]) h += mix(columnKey[c]);
    // Draw one reaches every card from anywhere; draw three reaches the
    // same cards from an empty waste as from any multiple of three or the
    // end of the stock, which an empty waste's draws pass through.
    int w = waste;
    if (drawCount == 1 || w % drawCount == 0 || w == talonSize) w = 0;
    return h ^ mix(talonKey ^ kKeys.waste[w]);
}

} // namespace solver
