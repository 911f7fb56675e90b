#!/usr/bin/env python3
"""Draws the game's icon as a PNG of a given size: a green rounded square
with two fanned cards, the front one an ace of hearts. Drawn four times
larger and averaged down, so the edges are smooth at every size.

usage: make_icon.py SIZE OUT.png
"""
import math
import struct
import sys
import zlib


def draw(size):
    n = size * 4
    px = [[(0, 0, 0, 0)] * n for _ in range(n)]

    def rounded(x, y, x0, y0, x1, y1, r):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1

    def card(x, y, angle, cx, cy, w, h):
        # The point in the card's own frame, turned about its centre.
        a = math.radians(angle)
        dx, dy = x - cx, y - cy
        u = dx * math.cos(a) + dy * math.sin(a)
        v = -dx * math.sin(a) + dy * math.cos(a)
        r = w * 0.1
        return rounded(u, v, -w / 2, -h / 2, w / 2, h / 2, r), u, v

    def heart(u, v, s):
        # The heart curve (x^2 + y^2 - 1)^3 - x^2 y^3 <= 0, y up.
        x, y = u / s, -v / s + 0.2
        return (x * x + y * y - 1) ** 3 - x * x * y ** 3 <= 0

    w, h = n * 0.42, n * 0.58
    for y in range(n):
        for x in range(n):
            fx, fy = x + 0.5, y + 0.5
            if not rounded(fx, fy, 0, 0, n, n, n * 0.18):
                continue
            c = (24, 104, 58, 255)
            # A lighter felt towards the top left.
            t = (fx + fy) / (2 * n)
            c = (int(40 - 20 * t), int(140 - 45 * t), int(76 - 22 * t), 255)
            back, bu, bv = card(fx, fy, -14, n * 0.40, n * 0.52, w, h)
            if back:
                edge = abs(bu) > w / 2 - n * 0.03 or abs(bv) > h / 2 - n * 0.03
                c = (245, 245, 245, 255) if edge else ((40, 80, 170, 255) if (int(bu / (n * 0.05)) + int(bv / (n * 0.05))) % 2 else (70, 110, 200, 255))
            front, fu, fv = card(fx, fy, 10, n * 0.60, n * 0.50, w, h)
            if front:
                c = (252, 252, 248, 255)
                if abs(fu) > w / 2 - n * 0.012 or abs(fv) > h / 2 - n * 0.012:
                    c = (150, 150, 150, 255)
                elif heart(fu, fv, w * 0.28):
                    c = (205, 30, 40, 255)
            px[y][x] = c
    out = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0, 0]
            for j in range(4):
                for i in range(4):
                    r, g, b, a = px[y * 4 + j][x * 4 + i]
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3]
            row.append((acc[0] // a, acc[1] // a, acc[2] // a, a // 16) if a else (0, 0, 0, 0))
        out.append(row)
    return out


def png(rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for p in r for v in p) for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    size = int(sys.argv[1])
    if not 8 <= size <= 1024:
        sys.exit("make_icon.py: SIZE is 8 to 1024")
    data = png(draw(size))
    tmp = sys.argv[2] + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    import os
    os.replace(tmp, sys.argv[2])


if __name__ == "__main__":
    main()
