#pragma once
// A small depth-first Klondike solver for tests: it finds a winning line for a
// dealt table on a model of its own, so a test can play that line through the
// pointer and check the table against the model after every move.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace ksolve {

// Card id: suit * 13 + rank - 1 (suits 0 diamonds, 1 hearts, 2 spades, 3 clubs).
inline int suitOf(int c) { return c / 13; }
inline int rankOf(int c) { return c % 13 + 1; }
inline bool redOf(int c) { return suitOf(c) < 2; }

struct Move {
    enum Kind { Draw, Recycle, WasteToFoundation, WasteToTableau, TableauToFoundation, TableauToTableau, Undo } kind;
    int from = -1;     // tableau pile
    int to = -1;       // tableau pile
    int start = 0;     // index of the run's bottom card in its pile
    int card = -1;     // the run's bottom card
    int drawn = 0;     // cards a draw turned
    bool reveals = false;
};

struct State {
    std::vector<int> stock, waste; // top = back
    std::array<std::vector<int>, 7> tab;
    std::array<int, 7> down{};     // face-down cards at the bottom of each pile
    std::array<int, 4> found{};    // top rank per suit

    std::string key() const {
        std::string k;
        k.reserve(90);
        for (int c : stock) k += static_cast<char>(c);
        k += '|';
        for (int c : waste) k += static_cast<char>(c);
        k += '|';
        // Columns in a canonical order: their placement does not matter to a win.
        std::array<std::string, 7> cols;
        for (size_t i = 0; i < 7; ++i) {
            cols[i] += static_cast<char>(down[i] + 100);
            for (int c : tab[i]) cols[i] += static_cast<char>(c);
        }
        std::sort(cols.begin(), cols.end());
        for (auto& c : cols) k += c + '|';
        for (int f : found) k += static_cast<char>(f + 60);
        return k;
    }
    bool won() const { return found[0] == 13 && found[1] == 13 && found[2] == 13 && found[3] == 13; }

    bool toFoundation(int c) const { return found[static_cast<size_t>(suitOf(c))] == rankOf(c) - 1; }
    bool onto(int c, size_t j) const {
        if (tab[j].empty()) return rankOf(c) == 13;
        int t = tab[j].back();
        return rankOf(t) == rankOf(c) + 1 && redOf(t) != redOf(c);
    }

    // Applies a legal move; fills in what it turned over.
    void apply(Move& m, int drawCount) {
        auto afterLeaving = [&](size_t i) {
            m.reveals = false;
            if (down[i] > 0 && static_cast<int>(tab[i].size()) == down[i]) {
                --down[i];
                m.reveals = true;
            }
        };
        switch (m.kind) {
        case Move::Draw:
            m.drawn = 0;
            for (int n = 0; n < drawCount && !stock.empty(); ++n, ++m.drawn) {
                waste.push_back(stock.back());
                stock.pop_back();
            }
            break;
        case Move::Recycle:
            while (!waste.empty()) {
                stock.push_back(waste.back());
                waste.pop_back();
            }
            break;
        case Move::WasteToFoundation:
            m.card = waste.back();
            waste.pop_back();
            ++found[static_cast<size_t>(suitOf(m.card))];
            break;
        case Move::WasteToTableau:
            m.card = waste.back();
            waste.pop_back();
            tab[static_cast<size_t>(m.to)].push_back(m.card);
            break;
        case Move::TableauToFoundation: {
            auto& p = tab[static_cast<size_t>(m.from)];
            m.card = p.back();
            p.pop_back();
            ++found[static_cast<size_t>(suitOf(m.card))];
            afterLeaving(static_cast<size_t>(m.from));
            break;
        }
        case Move::TableauToTableau: {
            auto& p = tab[static_cast<size_t>(m.from)];
            m.card = p[static_cast<size_t>(m.start)];
            auto& q = tab[static_cast<size_t>(m.to)];
            q.insert(q.end(), p.begin() + m.start, p.end());
            p.erase(p.begin() + m.start, p.end());
            afterLeaving(static_cast<size_t>(m.from));
            break;
        }
        case Move::Undo:
            break;
        }
    }
};

class Solver {
public:
    Solver(int drawCount, size_t nodeLimit) : draw_(drawCount), limit_(nodeLimit) {}

    bool solve(State s, std::vector<Move>& line) {
        line.clear();
        seen_.clear();
        nodes_ = 0;
        return dfs(s, line);
    }
    size_t nodes() const { return nodes_; }

private:
    int draw_;
    size_t limit_;
    size_t nodes_ = 0;
    std::unordered_set<std::string> seen_;

    std::vector<Move> candidates(const State& s) const {
        std::vector<Move> first, reveal, other, last;
        for (size_t i = 0; i < 7; ++i)
            if (!s.tab[i].empty() && static_cast<int>(s.tab[i].size()) > s.down[i] && s.toFoundation(s.tab[i].back())) {
                Move m{Move::TableauToFoundation};
                m.from = static_cast<int>(i);
                (s.down[i] > 0 && static_cast<int>(s.tab[i].size()) == s.down[i] + 1 ? reveal : first).push_back(m);
            }
        if (!s.waste.empty() && s.toFoundation(s.waste.back())) first.push_back(Move{Move::WasteToFoundation});
        for (size_t i = 0; i < 7; ++i) {
            int n = static_cast<int>(s.tab[i].size());
            for (int k = s.down[i]; k < n; ++k) {
                int c = s.tab[i][static_cast<size_t>(k)];
                // A whole face-up run, or part of one that frees a card for a foundation.
                bool whole = k == s.down[i];
                if (!whole && !s.toFoundation(s.tab[i][static_cast<size_t>(k - 1)])) continue;
                for (size_t j = 0; j < 7; ++j) {
                    if (j == i || !s.onto(c, j)) continue;
                    if (s.tab[j].empty() && k == 0) continue; // a king already at the bottom
                    Move m{Move::TableauToTableau};
                    m.from = static_cast<int>(i);
                    m.to = static_cast<int>(j);
                    m.start = k;
                    (whole && s.down[i] > 0 ? reveal : other).push_back(m);
                    if (s.tab[j].empty()) break; // one empty column is as good as another
                }
            }
        }
        if (!s.waste.empty())
            for (size_t j = 0; j < 7; ++j)
                if (s.onto(s.waste.back(), j)) {
                    Move m{Move::WasteToTableau};
                    m.to = static_cast<int>(j);
                    other.push_back(m);
                    if (s.tab[j].empty()) break;
                }
        if (!s.stock.empty()) last.push_back(Move{Move::Draw});
        else if (!s.waste.empty()) last.push_back(Move{Move::Recycle});
        std::vector<Move> all;
        for (auto* v : {&first, &reveal, &other, &last}) all.insert(all.end(), v->begin(), v->end());
        return all;
    }

    bool dfs(const State& s, std::vector<Move>& line) {
        if (s.won()) return true;
        if (++nodes_ > limit_ || line.size() > 400) return false;
        if (!seen_.insert(s.key()).second) return false;
        for (Move m : candidates(s)) {
            State t = s;
            t.apply(m, draw_);
            line.push_back(m);
            if (dfs(t, line)) return true;
            line.pop_back();
        }
        return false;
    }
};

} // namespace ksolve
