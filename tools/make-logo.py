#!/usr/bin/env python3
"""Draws the project's logo: a white padlock on a purple-to-blue shield with a light rim, on a
transparent background, 256 by 256 pixels, anti-aliased by 4x4 supersampling.

    tools/make-logo.py [OUTPUT]

Writes assets/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png by default. Python standard
library only; the output is the same on every run.
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 256
SAMPLES = 4  # per axis, per pixel
DEFAULT_OUTPUT = (Path(__file__).resolve().parent.parent / "assets" / "Pernwick" /
                  "Morvishware-Logo" / "main" / "MorvishwareLogo.png")

RIM = (0xE7, 0xE7, 0xE7)
TOP = (0x99, 0x3C, 0xDA)     # accent
BOTTOM = (0x41, 0x58, 0xD0)  # button fill
LOCK = (0xFF, 0xFF, 0xFF)


def in_shield(x, y, inset):
    """Flat top with rounded corners, straight sides, then curving in to a point."""
    top, bottom, half, corner = 20 + inset, 240 - inset, 90 - inset, 18
    shoulder = 130
    if y < top or y > bottom:
        return False
    dx = abs(x - 128)
    if y <= shoulder:
        if dx > half:
            return False
        if y < top + corner and dx > half - corner:
            return math.hypot(dx - (half - corner), y - (top + corner)) <= corner
        return True
    t = (y - shoulder) / (bottom - shoulder)
    return dx <= half * math.cos(t * math.pi / 2) ** 0.7


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius


def in_padlock(x, y):
    if in_rounded_rect(x, y, 88, 118, 168, 192, 10):
        in_keyhole = (math.hypot(x - 128, y - 145) <= 9 or
                      (abs(x - 128) <= 4 + (y - 145) * 0.08 and 145 <= y <= 172))
        return not in_keyhole
    if y <= 100:  # the shackle's arch
        return 19 <= math.hypot(x - 128, y - 100) <= 30
    return y <= 118 and (98 <= x <= 109 or 147 <= x <= 158)  # its legs


def gradient(y):
    t = min(max((y - 28) / (232 - 28), 0.0), 1.0)
    return tuple(a + (b - a) * t for a, b in zip(TOP, BOTTOM))


def sample(x, y):
    """Colour and alpha (0..1) of one point."""
    if not in_shield(x, y, 0):
        return (0.0, 0.0, 0.0), 0.0
    if not in_shield(x, y, 8):
        return RIM, 1.0
    if in_padlock(x, y):
        return LOCK, 1.0
    return gradient(y), 1.0


def render():
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter type: none
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour, alpha = sample(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    r += colour[0] * alpha
                    g += colour[1] * alpha
                    b += colour[2] * alpha
                    a += alpha
            if a == 0:
                row += bytes(4)
            else:  # PNG holds straight alpha: undo the premultiplied average
                row += bytes((round(r / a), round(g / a), round(b / a),
                              round(255 * a / SAMPLES ** 2)))
        rows.append(bytes(row))
    return b"".join(rows)


def png(width, height, pixels):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_OUTPUT
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_bytes(png(SIZE, SIZE, render()))
    print(f"wrote {output}")


if __name__ == "__main__":
    main()
