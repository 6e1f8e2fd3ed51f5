#!/usr/bin/env python3
"""Draws the program icon: a waveform on a dark tile with one red spike,
the click that the program removes. Writes vantelo-32.png and
vantelo-16.png (16-colour palette PNGs) next to this script.

Uses only the standard library, so the pictures can be made again anywhere:
    python3 ui/icons/make_icons.py
"""

import math
import os
import struct
import zlib

# The 16 colours of the icon. Index 0 is the transparent corner.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
CLEAR, NAVY, TEAL, SILVER, RED, AQUA, WHITE = 0, 4, 6, 7, 9, 14, 15


def draw(size):
    s = size / 32.0
    px = [[CLEAR] * size for _ in range(size)]

    # A tile with its corners cut, and a light rim.
    cut = max(1, round(3 * s))
    for y in range(size):
        for x in range(size):
            dx = max(cut - x, x - (size - 1 - cut), 0)
            dy = max(cut - y, y - (size - 1 - cut), 0)
            if dx + dy > cut:
                continue
            edge = x in (0, size - 1) or y in (0, size - 1) or dx + dy == cut
            px[y][x] = SILVER if edge else NAVY

    def dot(x, y, colour):
        if 0 <= x < size and 0 <= y < size and px[y][x] != CLEAR:
            px[y][x] = colour

    def line(x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    mid = size // 2
    # The centre line, faint.
    for x in range(2, size - 2):
        dot(x, mid, TEAL)

    # The waveform, with the spike two thirds of the way along.
    spike = round(20 * s)
    points = []
    for x in range(round(3 * s), size - round(3 * s)):
        y = mid - round(4 * s * math.sin(2 * math.pi * x / (9 * s)))
        points.append((x, y))
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if x0 == spike - 1 or x0 == spike:
            continue
        line(x0, y0, x1, y1, AQUA)
    top = round(3 * s)
    before = points[[p[0] for p in points].index(spike - 1)]
    after = points[[p[0] for p in points].index(spike + 1)]
    line(before[0], before[1], spike, top, RED)
    line(spike, top, after[0], after[1], RED)
    dot(spike, top, WHITE)
    return px


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(px):
    size = len(px)
    raw = b"".join(b"\x00" + bytes((row[x] << 4) | row[x + 1] for x in range(0, size, 2)) for row in px)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0))
            + chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
            + chunk(b"tRNS", b"\x00")
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in (32, 16):
        with open(os.path.join(here, "vantelo-%d.png" % size), "wb") as out:
            out.write(png(draw(size)))


if __name__ == "__main__":
    main()
