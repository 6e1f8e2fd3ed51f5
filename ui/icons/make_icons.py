#!/usr/bin/env python3
"""Draws the program icon: a waveform on a dark tile with one red spike,
the click that the program removes. Writes next to this script
vantelo-SIZE.png (16-colour palette PNGs) at 16 and 32 pixels for the
window, and at 48, 64, 128 and 256 for the desktop's icon theme, and
vantelo.svg, the same drawing as lines for any size.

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

    # Lines one pixel wide at the window's sizes, wider on larger icons so
    # that they keep the same weight.
    pen = max(1, round(s))

    # A tile with its corners cut, and a light rim.
    cut = max(1, round(3 * s))
    for y in range(size):
        for x in range(size):
            dx = max(cut - x, x - (size - 1 - cut), 0)
            dy = max(cut - y, y - (size - 1 - cut), 0)
            if dx + dy > cut:
                continue
            edge = min(x, y, size - 1 - x, size - 1 - y) < pen or dx + dy > cut - pen
            px[y][x] = SILVER if edge else NAVY

    def dot(x, y, colour):
        for yy in range(y - (pen - 1) // 2, y + pen // 2 + 1):
            for xx in range(x - (pen - 1) // 2, x + pen // 2 + 1):
                if 0 <= xx < size and 0 <= yy < size and px[yy][xx] != CLEAR:
                    px[yy][xx] = colour

    def line(x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    mid = size // 2
    # The centre line, faint.
    for x in range(max(2, round(2 * s)), size - max(2, round(2 * s))):
        dot(x, mid, TEAL)

    # The waveform, with the spike two thirds of the way along.
    spike = round(20 * s)
    points = []
    for x in range(round(3 * s), size - round(3 * s)):
        y = mid - round(4 * s * math.sin(2 * math.pi * x / (9 * s)))
        points.append((x, y))
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if spike - pen <= x0 < spike + pen:
            continue
        line(x0, y0, x1, y1, AQUA)
    top = round(3 * s)
    before = points[[p[0] for p in points].index(spike - pen)]
    after = points[[p[0] for p in points].index(spike + pen)]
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


def svg():
    """The drawing of draw() on its 32-pixel grid, as lines."""
    def hex_colour(index):
        return "#%02x%02x%02x" % PALETTE[index]

    mid = 16
    tile = [(3, 0), (28, 0), (31, 3), (31, 28), (28, 31), (3, 31), (0, 28), (0, 3)]
    wave = [(x / 4, mid - 4 * math.sin(2 * math.pi * (x / 4) / 9)) for x in range(12, 4 * 29 + 1)]
    before = [p for p in wave if p[0] <= 19]
    after = [p for p in wave if p[0] >= 21]

    def points(ps):
        return " ".join("%.2f,%.2f" % (x + 0.5, y + 0.5) for x, y in ps)

    return """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">
  <title>Vantelo</title>
  <polygon points="{tile}" fill="{navy}" stroke="{silver}" stroke-width="1"/>
  <line x1="2.5" y1="{mid}.5" x2="29.5" y2="{mid}.5" stroke="{teal}" stroke-width="1"/>
  <g fill="none" stroke-width="1" stroke-linejoin="round" stroke-linecap="round">
    <polyline points="{before}" stroke="{aqua}"/>
    <polyline points="{after}" stroke="{aqua}"/>
    <polyline points="{spike}" stroke="{red}"/>
  </g>
  <circle cx="20.5" cy="3.5" r="0.7" fill="{white}"/>
</svg>
""".format(tile=points(tile), mid=mid, before=points(before), after=points(after),
           spike=points([before[-1], (20, 3), after[0]]),
           navy=hex_colour(NAVY), silver=hex_colour(SILVER), teal=hex_colour(TEAL),
           aqua=hex_colour(AQUA), red=hex_colour(RED), white=hex_colour(WHITE))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in (16, 32, 48, 64, 128, 256):
        with open(os.path.join(here, "vantelo-%d.png" % size), "wb") as out:
            out.write(png(draw(size)))
    with open(os.path.join(here, "vantelo.svg"), "w") as out:
        out.write(svg())


if __name__ == "__main__":
    main()
