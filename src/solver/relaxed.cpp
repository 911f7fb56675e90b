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
    // table), -1 once it has left with every card under it. Every face-up
    // card is a host; only the top of its run is free at once.
    std::array<int8_t, kColumns> at{};
    std::array<uint64_t, kColumns> runMask{};
    bool emptied = false;
    for (int c = 0; c < kColumns; ++c) {
        for (int i = p.down[c]; i < p.length[c]; ++i) runMask[c] |= bit(p.column[c][i]);
        laid |= runMask[c];
        at[c] = static_cast<int8_t>(p.length[c] ? p.down[c] : -1);
        if (p.length[c]) seen |= bit(p.column[c][p.length[c] - 1]);
        emptied |= !p.length[c];
    }

    // The talon by index: which cards draws can bring to the waste's top
    // (free), which have left it.
    const int n = p.talonSize;
    const uint32_t all = n ? (uint32_t{1} << n) - 1 : 0;
    uint32_t free = 0, gone = 0, drawnFor = ~uint32_t{0};
    const bool three = p.drawCount != 1;
    uint32_t shown = all; // reachable without a card taken from the talon
    if (three) {
        uint8_t index[kMaxTalon], taps[kMaxTalon];
        int r = p.reachable(index, taps);
        shown = 0;
        for (int i = 0; i < r; ++i) shown |= uint32_t{1} << index[i];
    }

    // Each card seen takes its suit's foundation as far as it can go at once,
    // so that one pass carries as far as possible.
    auto see = [&](Card c) {
        seen |= bit(c);
        int s = suitOf(c);
        while (top[s] < 13 && (seen & bit(cardOf(s, top[s] + 1)))) ++top[s];
    };
    // Onto a card that has been a column's, or a king into an emptied column.
    auto placeable = [&](Card c) { return (laid & kHosts.of[c]) != 0 || (rankOf(c) == 13 && emptied); };
    auto canUp = [&](Card c) { return top[suitOf(c)] >= rankOf(c) - 1; };

    for (bool changed = true; changed;) {
        changed = false;

        if (n) {
            if (!three) {
                free = all;
            } else if (gone != drawnFor && free != all) {
                // After a recycle the card at index k comes up when k - r is
                // 2 modulo 3, r the cards before it that left first; the last
                // card left always comes up; a card under the waste's top
                // once every card over it (to one that came up) has left.
                drawnFor = gone;
                uint32_t reach = shown;
                int before = 0;
                for (int k = 0; k < n; ++k) {
                    if (before >= 2 || k % 3 == 2 || (before == 1 && k % 3 == 0)) reach |= uint32_t{1} << k;
                    if ((gone | ((uint32_t{2} << k) - 1)) == all) reach |= uint32_t{1} << k;
                    before += static_cast<int>(gone >> k & 1u);
                }
                uint32_t f = 0;
                bool chain = false;
                for (int k = n - 1; k >= 0; --k) {
                    chain = (reach >> k & 1u) || (chain && (gone >> (k + 1) & 1u));
                    if (chain) f |= uint32_t{1} << k;
                }
                if (f & ~free) changed = true;
                free |= f;
            }
            // A card that went up may still come back down onto a host.
            for (uint32_t rest = free; rest; rest &= rest - 1) {
                int k = __builtin_ctz(rest);
                Card c = p.talon[k];
                if (laid & bit(c)) continue;
                see(c);
                if (placeable(c)) {
                    laid |= bit(c);
                    changed = true;
                }
                if (!(gone >> k & 1u) && ((laid & bit(c)) || canUp(c))) {
                    gone |= uint32_t{1} << k;
                    changed = true;
                }
            }
        }

        // Foundation cards come back down onto a host, each after the one
        // that lay on it there.
        for (uint64_t rest = onFoundation & ~laid; rest;) {
            Card c = static_cast<Card>(63 - __builtin_clzll(rest));
            rest &= ~bit(c);
            bool onTop = rankOf(c) == p.foundation[suitOf(c)] || (laid & bit(c + 1));
            if (onTop && placeable(c)) {
                laid |= bit(c);
                changed = true;
            }
        }

        for (int c = 0; c < kColumns; ++c) {
            auto leave = [&] {
                int next = --at[c];
                if (next >= 0) {
                    see(p.column[c][next]);
                    laid |= bit(p.column[c][next]);
                } else {
                    emptied = true;
                }
                changed = true;
            };
            const int lo = p.down[c];
            if (p.length[c] && (at[c] == lo || (runMask[c] & ~seen))) {
                // The run from its top down: a card is free once the cards
                // on it are off it, each moved with those on it onto the
                // other host of its rank and colour, or up after them.
                bool off = true;
                for (int j = p.length[c] - 1; j >= lo; --j) {
                    Card card = p.column[c][j];
                    if (off && !(seen & bit(card))) {
                        see(card);
                        changed = true;
                    }
                    bool moves = j > lo ? (laid & bit(twinOf(p.column[c][j - 1]))) != 0
                                        : placeable(card);
                    off = moves || (canUp(card) && off);
                }
                if (at[c] == lo && off) leave();
            }
            // Below the run, each turned card lies alone.
            while (at[c] >= 0 && at[c] < lo) {
                Card card = p.column[c][at[c]];
                if (!placeable(card) && !canUp(card)) break;
                leave();
            }
        }

        for (int s = 0; s < 4; ++s)
            while (top[s] < 13 && (seen & bit(cardOf(s, top[s] + 1)))) {
                ++top[s];
                changed = true;
            }
        if (top[0] + top[1] + top[2] + top[3] == 52) return false;
    }
    return top[0] + top[1] + top[2] + top[3] != 52;
}

} // namespace solver
