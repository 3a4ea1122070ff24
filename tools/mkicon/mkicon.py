#!/usr/bin/env python3
"""Draws the game's window icon and writes it as a one-image .ico file.

The icon is a disc split into the four team colours (blue, purple, green,
red) around the glowing ball, on a clear background. It is drawn with 4x4
supersampling, stored as a 256x256 PNG inside the .ico container.

    python3 tools/mkicon/mkicon.py game/Textures/Vantorel.ico
"""
import math
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4

TEAMS = [(40, 110, 235), (150, 60, 210), (40, 190, 90), (225, 50, 50)]  # blue, purple, green, red
RIM = (20, 22, 30)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def shade(x, y):
    """Colour and coverage (0 or 1) of one sample; x, y in [-1, 1]."""
    r = math.hypot(x, y)
    if r > 0.96:
        return (0, 0, 0), 0.0
    if r > 0.88:
        return RIM, 1.0
    # Quadrant by angle, counter-clockwise from the top-right.
    angle = math.atan2(-y, x) % (2 * math.pi)
    team = TEAMS[int(angle / (math.pi / 2)) % 4]
    # Thin dark seams between the quadrants, stopping at the ball.
    if min(abs(x), abs(y)) < 0.035 and r >= 0.30:
        return RIM, 1.0
    colour = mix(team, (255, 255, 255), 0.15 * (1 - r))
    # The ball: a white core with a warm glow fading into the quadrants.
    if r < 0.30:
        glow = 1.0 if r < 0.20 else 1 - (r - 0.20) / 0.10
        colour = mix(colour, (255, 248, 220), glow)
    elif r < 0.50:
        glow = (0.50 - r) / 0.20
        colour = mix(colour, (255, 230, 160), 0.55 * glow * glow)
    return colour, 1.0


def draw():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter: none
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0]
            cover = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = ((px + (sx + 0.5) / SAMPLES) / SIZE) * 2 - 1
                    y = ((py + (sy + 0.5) / SAMPLES) / SIZE) * 2 - 1
                    c, a = shade(x, y)
                    for i in range(3):
                        acc[i] += c[i] * a
                    cover += a
            n = SAMPLES * SAMPLES
            if cover > 0:
                rgb = [int(round(acc[i] / cover)) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [int(round(255 * cover / n))])
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(image):
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(image), 6 + 16)  # 0 means 256
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: mkicon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as f:
        f.write(ico(png(draw())))


if __name__ == "__main__":
    main()
