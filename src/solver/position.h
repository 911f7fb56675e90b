#pragma once
// A Klondike position as the solver sees it, and the table's rules of play
// on it. Everything is fixed-size so that generating and applying moves
// never allocates.
#include <array>
#include <cstdint>
#include <string>

namespace solver {

// Card id: suit * 13 + rank - 1 (suits 0 diamonds, 1 hearts, 2 spades,
// 3 clubs), the order in which the table creates its cards.
using Card = uint8_t;
constexpr Card kNoCard = 0xFF;
constexpr int kCards = 52;
constexpr int kColumns = 7;
constexpr int kMaxColumn = 20; // 6 face-down cards under a run of 13, and spare
constexpr int kMaxTalon = 24;

constexpr int suitOf(Card c) { return c / 13; }
constexpr int rankOf(Card c) { return c % 13 + 1; }
constexpr bool isRed(Card c) { return c < 26; }
constexpr Card cardOf(int suit, int rank) { return static_cast<Card>(suit * 13 + rank - 1); }

// "Qh", "Td", "As": the card notation of the table's tools.
std::string cardText(Card c);
// Reads such a text; kNoCard when it is not one.
Card parseCard(const std::string& text);

// One move the solver makes. Talon moves name the talon index of the card,
// whatever draws and recycles it takes to bring it to the waste's top.
struct Move {
    enum Kind : uint8_t { TalonToFoundation, TalonToTableau, TableauToFoundation, TableauToTableau, FoundationToTableau };
    Kind kind = TalonToFoundation;
    uint8_t from = 0; // column, talon index or suit
    uint8_t to = 0;   // column (tableau destinations)
    uint8_t count = 1; // cards moved (tableau to tableau)
};

// One action on the table: a tap on the stock, or a card (with the cards
// above it) taken from one pile to another.
struct Step {
    enum Kind : uint8_t { Draw, Recycle, Play };
    enum Place : uint8_t { Waste, Tableau, Foundation };
    Kind kind = Draw;
    Place fromPlace = Waste, toPlace = Waste;
    uint8_t from = 0, to = 0; // column index for tableau, suit for foundation
    Card card = kNoCard;      // the moved card (the bottom of a moved run)
    uint8_t count = 0;        // cards moved; cards turned for a draw
};

// "D" (draw), "R" (recycle), "T3:9s>T4", "W:Qh>F", "F:Qh>T2", columns 1-7.
std::string stepText(const Step& s);

class Position {
public:
    // Columns bottom to top; the first `down` cards of a column lie face down.
    std::array<std::array<Card, kMaxColumn>, kColumns> column{};
    std::array<uint8_t, kColumns> length{};
    std::array<uint8_t, kColumns> down{};
    // The stock and the waste as the one sequence that drawing walks:
    // talon[0, waste) is the waste, bottom to top, and talon[waste, talonSize)
    // the stock, the next card drawn first.
    std::array<Card, kMaxTalon> talon{};
    uint8_t talonSize = 0;
    uint8_t waste = 0;
    // Top rank on each suit's foundation (0: empty).
    std::array<uint8_t, 4> foundation{};
    uint8_t drawCount = 3;
    // Each column's key and the talon's (see keyUp).
    std::array<uint64_t, kColumns> columnKey{};
    uint64_t talonKey = 0;

    // Whether every card is once and only once on the table and the face-up
    // columns are legal runs; why not, when it is not.
    bool valid(std::string* why = nullptr) const;
    bool won() const { return foundation[0] == 13 && foundation[1] == 13 && foundation[2] == 13 && foundation[3] == 13; }
    int faceDown() const;

    Card top(int col) const { return length[col] ? column[col][length[col] - 1] : kNoCard; }
    bool fitsFoundation(Card c) const { return foundation[suitOf(c)] == rankOf(c) - 1; }
    bool fitsColumn(Card c, int col) const {
        if (!length[col]) return rankOf(c) == 13;
        Card t = column[col][length[col] - 1];
        return length[col] > down[col] && rankOf(t) == rankOf(c) + 1 && isRed(t) != isRed(c);
    }
    // A card that no card left off the foundations could need as a host.
    bool safeToFoundation(Card c) const;

    // Whether no play can bring every card up: checked on a relaxed game in
    // which a card that lies on face-down cards leaves as soon as a card it
    // could go onto has ever been a column's top (or its suit's foundation
    // reaches it, or it is a king and a column has been emptied), and a
    // stock or foundation card gets onto a column the same way. Every card
    // that is ever free in the real game is free in the relaxed one, so a
    // true answer is a proof.
    bool hopeless() const;

    // Legal moves into `out` (room for kMaxMoves); their number.
    // Without `complete`, only the moves a quick search needs: no card back
    // from a foundation, and part of a run only to free a card for one.
    static constexpr int kMaxMoves = 160;
    int moves(Move* out, bool complete = true) const;
    // The moves a player's first try would make, best first: the waste's
    // top card, whole runs and top cards, then cards that draws bring up;
    // each card to the first pile a tap puts it on.
    int playerMoves(Move* out) const;
    // Applies a legal move, turning over what it uncovers.
    void apply(const Move& m);
    // The table actions of a move: the draws and recycles that bring a
    // talon card up, then the move itself. Returns how many it wrote (at
    // most kMaxSteps).
    static constexpr int kMaxSteps = 2 * kMaxTalon + 2;
    int steps(const Move& m, Step* out) const;
    // Applies one table action (for replaying a line on the model).
    bool applyStep(const Step& s);

    // Hash of everything that decides the rest of the game: columns in any
    // order hash alike, and stock alignments that reach the same cards too.
    // The stock and waste count as the set of their cards, which tells the
    // positions of one deal apart (drawing never reorders them).
    uint64_t hash() const;
    // The same, from keys that `apply` keeps up to date once `keyUp` has
    // set them: what the search hashes each position with.
    void keyUp();
    uint64_t keyedHash() const;

    // Talon indexes reachable by draws (and recycles) as the waste's top,
    // each with the number of stock taps it takes; their number.
    int reachable(uint8_t* index, uint8_t* taps) const;
};

} // namespace solver
