#!/usr/bin/env python3
"""Small PNG reader for the window tests (standard library only).

  png_check.py stats FILE            -> "W H DISTINCT NONBACKGROUND_FRACTION"
  png_check.py count FILE X0 Y0 X1 Y1 R G B TOL
                                     -> pixels in the box within TOL of the colour
  png_check.py changed A B X0 Y0 X1 Y1
                                     -> fraction of the box that differs
"""
import struct
import sys
import zlib
from collections import Counter


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    pos, idat, w, h, ctype = 8, b"", 0, 0, 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            if depth != 8 or ctype not in (2, 6):
                raise SystemExit(f"{path}: unsupported PNG kind")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    px = [[tuple(r[x * bpp:x * bpp + 3]) for x in range(w)] for r in rows]
    return w, h, px


def main(argv):
    if len(argv) >= 2 and argv[0] == "stats":
        w, h, px = read_png(argv[1])
        counts = Counter(c for row in px for c in row)
        background, n = counts.most_common(1)[0]
        print(w, h, len(counts), f"{1 - n / (w * h):.3f}")
    elif len(argv) == 10 and argv[0] == "count":
        w, h, px = read_png(argv[1])
        x0, y0, x1, y1, r, g, b, tol = map(int, argv[2:])
        n = sum(1 for y in range(max(0, y0), min(h, y1)) for x in range(max(0, x0), min(w, x1))
                if all(abs(px[y][x][i] - v) <= tol for i, v in enumerate((r, g, b))))
        print(n)
    elif len(argv) == 7 and argv[0] == "changed":
        _, _, a = read_png(argv[1])
        w, h, b = read_png(argv[2])
        x0, y0, x1, y1 = map(int, argv[3:])
        box = [(x, y) for y in range(max(0, y0), min(h, y1)) for x in range(max(0, x0), min(w, x1))]
        print(f"{sum(1 for x, y in box if a[y][x] != b[y][x]) / max(1, len(box)):.3f}")
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
