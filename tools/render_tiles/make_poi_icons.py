#!/usr/bin/env python3
"""Writes the sample point-of-interest icon atlas: a 32-bit BMP (rows bottom-up, bytes B, G, R, A)
of 128 square icons side by side, 16 pixels for "poi_icon" and 32 for "poi_icon_big" (the atlas of
screens with two pixels a point). Icons 1..20 are category discs in the colours of the sample
styles, 125 is the traffic light; the others stay transparent. The shapes are drawn on a 16-unit
grid scaled to the side, so both atlases show the same icons.
Usage: make_poi_icons.py OUT_FILE [SIDE]     (SIDE: 16, the default, or 32)
"""
import math
import struct
import sys

GRID = 16
COUNT = 128

# Category colours (R, G, B) by icon index.
CATEGORIES = {
    1: (0xE5, 0x39, 0x35), 2: (0xD8, 0x1B, 0x60), 3: (0x1E, 0x88, 0xE5), 4: (0x43, 0xA0, 0x47),
    5: (0x6D, 0x4C, 0x41), 6: (0x39, 0x49, 0xAB), 7: (0xF4, 0x51, 0x1E), 8: (0xFB, 0x8C, 0x00),
    9: (0x8E, 0x24, 0xAA), 10: (0x00, 0x89, 0x7B), 11: (0x5E, 0x35, 0xB1), 12: (0xC0, 0xCA, 0x33),
    13: (0x00, 0xAC, 0xC1), 14: (0x7C, 0xB3, 0x42), 15: (0xFF, 0xB3, 0x00), 16: (0x54, 0x6E, 0x7A),
    17: (0xEC, 0x40, 0x7A), 18: (0x1A, 0x23, 0x7E), 19: (0x2E, 0x7D, 0x32), 20: (0xAD, 0x14, 0x57),
}
TRAFFIC_LIGHT = 125


def disc(colour, side):
    """A filled disc with a white rim and a white centre dot, anti-aliased by 4 x 4 samples."""
    scale = side / GRID
    pixels = []
    for y in range(side):
        row = []
        for x in range(side):
            inside = rim = dot = 0
            for sy in range(4):
                for sx in range(4):
                    px, py = (x + (sx + 0.5) / 4) / scale - 8, (y + (sy + 0.5) / 4) / scale - 8
                    d = math.hypot(px, py)
                    inside += d <= 7.5
                    rim += 6.0 < d <= 7.5
                    dot += d <= 2.2
            a = inside / 16
            if a == 0:
                row.append((0, 0, 0, 0))
                continue
            white = (rim + dot) / max(inside, 1)
            r, g, b = (round(c * (1 - white) + 255 * white) for c in colour)
            row.append((r, g, b, round(255 * a)))
        pixels.append(row)
    return pixels


def traffic_light(side):
    """A dark box with three lamps; each pixel takes the shape under its centre."""
    scale = side / GRID
    lamps = ((4, (0xE5, 0x39, 0x35)), (8, (0xFF, 0xB3, 0x00)), (12, (0x43, 0xA0, 0x47)))
    pixels = [[(0, 0, 0, 0)] * side for _ in range(side)]
    for y in range(side):
        for x in range(side):
            u, v = (x + 0.5) / scale, (y + 0.5) / scale
            if 4 <= u < 12 and 1 <= v < 15:
                pixels[y][x] = (0x33, 0x33, 0x33, 255)
            for cy, colour in lamps:
                if (v - cy - 0.5) ** 2 + (u - 8.5) ** 2 <= 2:
                    pixels[y][x] = colour + (255,)
    return pixels


def main():
    side = int(sys.argv[2]) if len(sys.argv) > 2 else GRID
    if side not in (16, 32):
        sys.exit("the icon side is 16 or 32")
    icons = [[[(0, 0, 0, 0)] * side for _ in range(side)] for _ in range(COUNT)]
    for index, colour in CATEGORIES.items():
        icons[index] = disc(colour, side)
    icons[TRAFFIC_LIGHT] = traffic_light(side)
    width, height = side * COUNT, side
    body = bytearray()
    for y in reversed(range(height)):
        for x in range(width):
            r, g, b, a = icons[x // side][y][x % side]
            body += bytes((b, g, r, a))
    header = b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(body), 2835, 2835, 0, 0)
    with open(sys.argv[1], "wb") as out:
        out.write(header + info + body)


if __name__ == "__main__":
    main()
