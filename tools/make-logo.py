#!/usr/bin/env python3
"""Draws the project's logo: a white padlock on a purple-to-blue shield with a light rim, on a
transparent background, 256 by 256 pixels, anti-aliased by 4x4 supersampling.

    tools/make-logo.py [OUTPUT]
    tools/make-logo.py [--die] --size N OUTPUT.png    the drawing rendered at N by N pixels
    tools/make-logo.py [--die] --svg OUTPUT.svg       the drawing as a scalable SVG

--die draws a die showing five in place of the padlock: the generator's icon, of the same
family as the vault's padlock.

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


DIE = (86, 96, 170, 180, 14)  # left, top, right, bottom, corner radius
PIPS = ((108, 116), (148, 116), (128, 138), (108, 160), (148, 160))
PIP_RADIUS = 9


def in_die(x, y):
    if not in_rounded_rect(x, y, *DIE):
        return False
    return all(math.hypot(x - px, y - py) > PIP_RADIUS for px, py in PIPS)


in_symbol = in_padlock


def gradient(y):
    t = min(max((y - 28) / (232 - 28), 0.0), 1.0)
    return tuple(a + (b - a) * t for a, b in zip(TOP, BOTTOM))


def sample(x, y):
    """Colour and alpha (0..1) of one point."""
    if not in_shield(x, y, 0):
        return (0.0, 0.0, 0.0), 0.0
    if not in_shield(x, y, 8):
        return RIM, 1.0
    if in_symbol(x, y):
        return LOCK, 1.0
    return gradient(y), 1.0


def render(size=SIZE):
    """RGBA rows of the drawing at size by size pixels; the shapes are laid out on 256 by 256."""
    rows = []
    step = 1.0 / SAMPLES
    scale = SIZE / size
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour, alpha = sample((px + (sx + 0.5) * step) * scale,
                                           (py + (sy + 0.5) * step) * scale)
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


def hex_colour(colour):
    return "#" + "".join(f"{round(c):02x}" for c in colour)


def shield_path(inset, steps=48):
    """Outline of in_shield(x, y, inset): rounded top corners, then the curve to the point."""
    top, bottom, half, corner, shoulder = 20 + inset, 240 - inset, 90 - inset, 18, 130
    left, right = 128 - half, 128 + half
    side = []
    for i in range(steps + 1):
        t = i / steps
        y = shoulder + t * (bottom - shoulder)
        side.append((half * math.cos(t * math.pi / 2) ** 0.7, y))
    parts = [f"M{left + corner:g},{top:g}", f"H{right - corner:g}",
             f"A{corner},{corner} 0 0 1 {right:g},{top + corner:g}", f"V{shoulder:g}"]
    parts += [f"L{128 + dx:.3f},{y:.3f}" for dx, y in side[1:]]
    parts += [f"L{128 - dx:.3f},{y:.3f}" for dx, y in reversed(side[:-1])]
    parts += [f"V{top + corner:g}", f"A{corner},{corner} 0 0 1 {left + corner:g},{top:g}", "Z"]
    return " ".join(parts)


def keyhole_path():
    """Outline of the keyhole: the circle at (128, 145), r 9, joined to the widening slot."""
    def slot_half(y):
        return 4 + (y - 145) * 0.08
    y = 145.0
    for _ in range(50):  # where the slot's edge leaves the circle
        y = 145 + math.sqrt(81 - slot_half(y) ** 2)
    w, b = slot_half(y), slot_half(172)
    return (f"M{128 - b:.3f},172 L{128 - w:.3f},{y:.3f} A9,9 0 1 1 {128 + w:.3f},{y:.3f} "
            f"L{128 + b:.3f},172 Z")


def padlock_svg():
    return f"""    <path fill-rule="evenodd" d="M98,118 H158 A10,10 0 0 1 168,128 V182 A10,10 0 0 1 158,192 H98 A10,10 0 0 1 88,182 V128 A10,10 0 0 1 98,118 Z {keyhole_path()}"/>
    <path d="M98,100 A30,30 0 0 1 158,100 H147 A19,19 0 0 0 109,100 Z"/>
    <rect x="98" y="100" width="11" height="18"/>
    <rect x="147" y="100" width="11" height="18"/>"""


def die_svg():
    left, top, right, bottom, r = DIE
    outline = (f"M{left + r},{top} H{right - r} A{r},{r} 0 0 1 {right},{top + r} "
               f"V{bottom - r} A{r},{r} 0 0 1 {right - r},{bottom} H{left + r} "
               f"A{r},{r} 0 0 1 {left},{bottom - r} V{top + r} A{r},{r} 0 0 1 {left + r},{top} Z")
    pips = " ".join(f"M{x - PIP_RADIUS},{y} A{PIP_RADIUS},{PIP_RADIUS} 0 1 0 {x + PIP_RADIUS},{y} "
                    f"A{PIP_RADIUS},{PIP_RADIUS} 0 1 0 {x - PIP_RADIUS},{y} Z" for x, y in PIPS)
    return f'    <path fill-rule="evenodd" d="{outline} {pips}"/>'


symbol_svg = padlock_svg


def svg():
    """The drawing of sample() as SVG shapes on a 256 by 256 canvas."""
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">
  <defs>
    <linearGradient id="fill" gradientUnits="userSpaceOnUse" x1="0" y1="28" x2="0" y2="232">
      <stop offset="0" stop-color="{hex_colour(TOP)}"/>
      <stop offset="1" stop-color="{hex_colour(BOTTOM)}"/>
    </linearGradient>
  </defs>
  <path fill="{hex_colour(RIM)}" d="{shield_path(0)}"/>
  <path fill="url(#fill)" d="{shield_path(8)}"/>
  <g fill="{hex_colour(LOCK)}">
{symbol_svg()}
  </g>
</svg>
"""


def main():
    global in_symbol, symbol_svg
    args = sys.argv[1:]
    if args[:1] == ["--die"]:
        args = args[1:]
        in_symbol, symbol_svg = in_die, die_svg
    if args[:1] == ["--svg"] and len(args) == 2:
        output, data = Path(args[1]), svg().encode()
    elif args[:1] == ["--size"] and len(args) == 3:
        size = int(args[1])
        output, data = Path(args[2]), png(size, size, render(size))
    elif len(args) <= 1 and not (args and args[0].startswith("--")):
        output, data = (Path(args[0]) if args else DEFAULT_OUTPUT), png(SIZE, SIZE, render())
    else:
        sys.exit(__doc__)
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_bytes(data)
    print(f"wrote {output}")


if __name__ == "__main__":
    main()
