#pragma once
// Positions from text for the solver's tests.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "solver/position.h"

namespace solver::testing {

inline Card C(const std::string& t) {
    Card c = parseCard(t);
    EXPECT_NE(c, kNoCard) << t;
    return c;
}

// A position from text: "col 0: (Ts) Ks" puts Ts face down under Ks;
// "talon: 9s Ts | Jd" is the waste (bottom to top) before the bar and the
// stock (next drawn first) after it; every suit's foundation holds what
// the text leaves out.
inline Position build(const std::vector<std::string>& columns, const std::string& talon, int draw, bool whole = true) {
    Position p;
    p.drawCount = static_cast<uint8_t>(draw);
    std::array<bool, kCards> used{};
    for (size_t i = 0; i < columns.size(); ++i) {
        std::istringstream in(columns[i]);
        for (std::string w; in >> w;) {
            bool down = w.front() == '(';
            Card c = C(down ? w.substr(1, 2) : w);
            used[c] = true;
            p.column[i][p.length[i]++] = c;
            if (down) ++p.down[i];
        }
    }
    std::istringstream in(talon);
    bool stock = false;
    for (std::string w; in >> w;) {
        if (w == "|") {
            stock = true;
            continue;
        }
        Card c = C(w);
        used[c] = true;
        p.talon[p.talonSize++] = c;
        if (!stock) ++p.waste;
    }
    for (int s = 0; s < 4; ++s) {
        int r = 0;
        while (r < 13 && !used[cardOf(s, r + 1)]) ++r;
        p.foundation[s] = static_cast<uint8_t>(r);
    }
    std::string why;
    if (whole) {
        EXPECT_TRUE(p.valid(&why)) << why;
    }
    return p;
}

} // namespace solver::testing
