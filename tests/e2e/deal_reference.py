#!/usr/bin/env python3
"""An independent model of the deal: generator, shuffle and tableau.

Prints the same text as the deal tool for the seeds given, so the two can be
compared line by line.
"""
import sys

M = 0xFFFFFFFF


class XorShift:
    def __init__(self, seed):
        self.x = seed & M
        self.y = (self.x * 1812433253 + 1) & M
        self.z = (self.y * 1812433253 + 1) & M
        self.w = (self.z * 1812433253 + 1) & M

    def next(self):
        t = (self.x ^ (self.x << 11)) & M
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = (self.w ^ (self.w >> 19) ^ t ^ (t >> 8)) & M
        return self.w

    def range(self, a, b):
        return a + self.next() % (b - a) if b > a else a


def deal(seed):
    # Creation order: diamonds, hearts, spades, clubs; ace to king.
    cards = [(s, r) for s in range(4) for r in range(1, 14)]
    rng = XorShift(seed)
    for _ in range(200):
        i = rng.range(0, len(cards))
        j = rng.range(0, len(cards))
        cards[i], cards[j] = cards[j], cards[i]
    piles = []
    for p in range(7):
        pile = [cards.pop() for _ in range(p + 1)]
        piles.append(pile)
    return piles, cards


def name(card, up):
    text = "A23456789TJQK"[card[1] - 1] + "dhsc"[card[0]]
    return text if up else "(" + text + ")"


def main():
    out = []
    for arg in sys.argv[1:]:
        seed = int(arg)
        piles, stock = deal(seed)
        out.append("seed %d" % seed)
        for p, pile in enumerate(piles):
            cells = [name(c, k == len(pile) - 1) for k, c in enumerate(pile)]
            out.append("PileTable%d: %s" % (p + 1, " ".join(cells)))
        out.append("PileDraw: " + " ".join(name(c, False) for c in stock))
    print("\n".join(out))


if __name__ == "__main__":
    main()
