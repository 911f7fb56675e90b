#include "solver/relaxed.h"

namespace solver {

namespace {

constexpr uint64_t bit(int c) { return uint64_t{1} << c; }

// The cards a card can lie on: the two of one rank higher and the other colour.
struct Hosts {
    uint64_t of[kCards];
};

constexpr Hosts makeHosts() {
    Hosts h{};
    for (int c = 0; c < kCards; ++c) {
        int r = rankOf(static_cast<Card>(c)), o = isRed(static_cast<Card>(c)) ? 2 : 0;
        h.of[c] = r < 13 ? bit(cardOf(o, r + 1)) | bit(cardOf(o + 1, r + 1)) : 0;
    }
    return h;
}

constexpr Hosts kHosts = makeHosts();

constexpr Card twinOf(Card c) { return cardOf(suitOf(c) ^ 1, rankOf(c)); }

} // namespace

bool relaxedLost(const Position& p) {
    // seen: free at some time (so it goes up once its suit reaches it);
    // laid: a column's card at some time (so a host); top: each suit's
    // foundation in the relaxed game.
    uint64_t seen = 0, laid = 0;
    std::array<uint8_t, 4> top = p.foundation;
    for (int s = 0; s < 4; ++s)
        for (int r = 1; r <= top[s]; ++r) seen |= bit(cardOf(s, r));
    const uint64_t onFoundation = seen;

    // The card of each column that lies on face-down cards (or on the bare
    // table), -1 once it has left with every card under it; and the top of
    // the run that lies on it (the turned card alone, after a first leave).
    std::array<int8_t, kColumns> at{}, runTop{};
    bool emptied = false;
    for (int c = 0; c < kColumns; ++c) {
        for (int i = p.down[c]; i < p.length[c]; ++i) seen |= laid |= bit(p.column[c][i]);
        at[c] = static_cast<int8_t>(p.length[c] ? p.down[c] : -1);
        runTop[c] = static_cast<int8_t>(p.length[c] - 1);
        emptied |= !p.length[c];
    }

    // The talon by index: which cards draws can bring to the waste's top
    // (free), which have left it.
    const int n = p.talonSize;
    const uint32_t all = n ? (uint32_t{1} << n) - 1 : 0;
    uint32_t free = 0, gone = 0;
    const bool three = p.drawCount != 1;
    uint32_t shown = all; // reachable without a card taken from the talon
    if (three) {
        uint8_t index[kMaxTalon], taps[kMaxTalon];
        int r = p.reachable(index, taps);
        shown = 0;
        for (int i = 0; i < r; ++i) shown |= uint32_t{1} << index[i];
    }

    auto hosted = [&](Card c) { return (laid & kHosts.of[c]) != 0; };
    auto canUp = [&](Card c) { return top[suitOf(c)] >= rankOf(c) - 1; };

    for (bool changed = true; changed;) {
        changed = false;

        if (n) {
            if (three) {
                // After a recycle the card at index k comes up when k - r is
                // 2 modulo 3, r the cards before it that left first; the last
                // card left always comes up; a card under the waste's top
                // once every card over it (to one that came up) has left.
                int before[kMaxTalon + 1];
                before[0] = 0;
                for (int k = 0; k < n; ++k) before[k + 1] = before[k] + static_cast<int>(gone >> k & 1u);
                uint32_t reach = shown;
                for (int k = 0; k < n; ++k) {
                    int most = before[k] < 2 ? before[k] : 2;
                    for (int r = 0; r <= most; ++r)
                        if ((k - r) % 3 == 2) reach |= uint32_t{1} << k;
                    if ((gone | ((uint32_t{2} << k) - 1)) == all) reach |= uint32_t{1} << k;
                }
                uint32_t f = 0;
                bool chain = false;
                for (int k = n - 1; k >= 0; --k) {
                    chain = (reach >> k & 1u) || (chain && (gone >> (k + 1) & 1u));
                    if (chain) f |= uint32_t{1} << k;
                }
                if (f & ~free) changed = true;
                free |= f;
            } else {
                free = all;
            }
            // A card that went up may still come back down onto a host.
            for (uint32_t rest = free; rest; rest &= rest - 1) {
                int k = __builtin_ctz(rest);
                Card c = p.talon[k];
                if (laid & bit(c)) continue;
                seen |= bit(c);
                if (hosted(c) || (rankOf(c) == 13 && emptied)) {
                    laid |= bit(c);
                    changed = true;
                }
                if (!(gone >> k & 1u) && ((laid & bit(c)) || canUp(c))) {
                    gone |= uint32_t{1} << k;
                    changed = true;
                }
            }
        }

        // Foundation cards come back down onto a host.
        for (uint64_t rest = onFoundation & ~laid; rest; rest &= rest - 1) {
            Card c = static_cast<Card>(__builtin_ctzll(rest));
            if (hosted(c) || (rankOf(c) == 13 && emptied)) {
                laid |= bit(c);
                changed = true;
            }
        }

        for (int c = 0; c < kColumns; ++c) {
            while (at[c] >= 0) {
                // From the run's top down: whether each card can be off the
                // one under it, moved with the cards on it or up after them.
                bool off = true;
                for (int j = runTop[c]; j >= at[c]; --j) {
                    Card card = p.column[c][j];
                    bool moves = j > at[c] ? (laid & bit(twinOf(p.column[c][j - 1]))) != 0
                                           : hosted(card) || (rankOf(card) == 13 && emptied);
                    off = moves || (canUp(card) && off);
                }
                if (!off) break;
                int next = --at[c];
                runTop[c] = static_cast<int8_t>(next);
                if (next >= 0) {
                    seen |= laid |= bit(p.column[c][next]);
                } else {
                    emptied = true;
                }
                changed = true;
            }
        }

        for (int s = 0; s < 4; ++s)
            while (top[s] < 13 && (seen & bit(cardOf(s, top[s] + 1)))) {
                ++top[s];
                changed = true;
            }
    }
    return top[0] + top[1] + top[2] + top[3] != 52;
}

} // namespace solver
