#!/usr/bin/env python3
"""Draws Velloria's application icon and writes every form the program ships.

The artwork is a white robot (head with two eyes and an antenna, a body with
arms) above the letters "PDF", on a blue square with rounded corners. Every
shape is a signed distance field in unit coordinates (x right, y down, the
icon spans 0..1), so each size is drawn from the same description with
anti-aliased edges and no font is involved: the output is the same on every
machine.

Run by hand from the repository root after changing the artwork; the outputs
are committed:

    python3 tools/make-icons.py

Writes icons/32x32.png (also the window icon, which the build embeds in the
program), icons/128x128.png, icons/128x128@2x.png, icons/icon.icns and
icons/icon.ico. Only the Python standard library is used.
"""

import math
import os
import struct
import sys
import zlib

BLUE = (0x25, 0x63, 0xEB)
WHITE = (0xFF, 0xFF, 0xFF)

# ---------------------------------------------------------------------------
# Signed distance functions: negative inside, positive outside, in icon units.


def sd_circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def sd_box(x, y, x0, y0, x1, y1, r_left=0.0, r_right=0.0):
    """A rectangle with the left and right corner pairs rounded separately."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2, (y1 - y0) / 2
    r = r_right if x > cx else r_left
    qx = abs(x - cx) - hx + r
    qy = abs(y - cy) - hy + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def sd_segment(x, y, ax, ay, bx, by, half_width):
    """A stroke with round ends from (ax, ay) to (bx, by)."""
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - half_width


def sd_outline(x, y, x0, y0, x1, y1, r_right, half_width):
    """The stroked outline of a box whose right-hand corners are round."""
    return abs(sd_box(x, y, x0, y0, x1, y1, 0.0, r_right)) - half_width


# ---------------------------------------------------------------------------
# The artwork.

CORNER = 0.19  # radius of the blue square's corners

# The letters "PDF": cap height, stroke and advance.
TEXT_TOP, TEXT_BOTTOM = 0.655, 0.875
STROKE = 0.062
HALF = STROKE / 2
LETTER_W = 0.165
GAP = 0.05
TEXT_LEFT = 0.5 - (3 * LETTER_W + 2 * GAP) / 2


def letters(x, y):
    top, bottom = TEXT_TOP + HALF, TEXT_BOTTOM - HALF
    d = math.inf
    # P: stem and a bowl over the upper half.
    left = TEXT_LEFT + HALF
    right = TEXT_LEFT + LETTER_W - HALF
    mid = top + (bottom - top) * 0.56
    d = min(d, sd_box(x, y, left - HALF, top - HALF, left + HALF, bottom + HALF))
    d = min(d, sd_outline(x, y, left, top, right, mid, (mid - top) / 2, HALF))
    # D: stem and a rounded right side over the full height.
    left += LETTER_W + GAP
    right += LETTER_W + GAP
    d = min(d, sd_outline(x, y, left, top, right, bottom, (bottom - top) * 0.42, HALF))
    # F: stem, top bar and a shorter middle bar.
    left += LETTER_W + GAP
    right += LETTER_W + GAP
    x0 = left - HALF
    d = min(d, sd_box(x, y, x0, top - HALF, left + HALF, bottom + HALF))
    d = min(d, sd_box(x, y, x0, top - HALF, right + HALF, top + HALF))
    mid = top + (bottom - top) * 0.5
    d = min(d, sd_box(x, y, x0, mid - HALF, right - 0.015, mid + HALF))
    return d


def robot(x, y):
    d = math.inf
    # Antenna: a short stalk with a ball on top.
    d = min(d, sd_segment(x, y, 0.5, 0.10, 0.5, 0.17, 0.022))
    d = min(d, sd_circle(x, y, 0.5, 0.085, 0.042))
    # Head, with two round eyes cut out of it.
    head = sd_box(x, y, 0.305, 0.165, 0.695, 0.385, 0.065, 0.065)
    eyes = min(sd_circle(x, y, 0.418, 0.272, 0.047), sd_circle(x, y, 0.582, 0.272, 0.047))
    d = min(d, max(head, -eyes))
    # Body and two arms hanging at its sides.
    d = min(d, sd_box(x, y, 0.355, 0.42, 0.645, 0.595, 0.045, 0.045))
    d = min(d, sd_segment(x, y, 0.298, 0.447, 0.274, 0.555, 0.035))
    d = min(d, sd_segment(x, y, 0.702, 0.447, 0.726, 0.555, 0.035))
    return d


def render(size):
    """Returns the artwork at size × size pixels as RGBA bytes, rows top first."""
    out = bytearray(size * size * 4)
    px = 1.0 / size  # one pixel in icon units

    def coverage(d):
        return max(0.0, min(1.0, 0.5 - d / px))

    for j in range(size):
        y = (j + 0.5) * px
        for i in range(size):
            x = (i + 0.5) * px
            a = coverage(sd_box(x, y, 0.0, 0.0, 1.0, 1.0, CORNER, CORNER))
            if a <= 0.0:
                continue
            w = coverage(min(robot(x, y), letters(x, y)))
            o = (j * size + i) * 4
            for c in range(3):
                out[o + c] = round(BLUE[c] + (WHITE[c] - BLUE[c]) * w)
            out[o + 3] = round(255 * a)
    return bytes(out)


# ---------------------------------------------------------------------------
# Containers.


def png(size, rgba):
    """An 8-bit RGBA PNG, each row with the filter that keeps it smallest."""
    stride = size * 4
    raw = bytearray()
    prev = bytes(stride)
    for j in range(size):
        row = rgba[j * stride : (j + 1) * stride]
        best = None
        for kind in range(5):
            f = _filter(kind, row, prev)
            score = sum(b if b < 128 else 256 - b for b in f)
            if best is None or score < best[0]:
                best = (score, kind, f)
        raw.append(best[1])
        raw += best[2]
        prev = row

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def _filter(kind, row, prev):
    n = len(row)
    out = bytearray(n)
    for k in range(n):
        a = row[k - 4] if k >= 4 else 0
        b = prev[k]
        c = prev[k - 4] if k >= 4 else 0
        if kind == 0:
            pred = 0
        elif kind == 1:
            pred = a
        elif kind == 2:
            pred = b
        elif kind == 3:
            pred = (a + b) // 2
        else:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        out[k] = (row[k] - pred) & 0xFF
    return bytes(out)


def ico(images):
    """A Windows icon file; every image stored as a 32-bit PNG."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        dim = 0 if size >= 256 else size  # 0 means 256
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        data += blob
        offset += len(blob)
    return header + entries + data


def icns(entries):
    """An Apple icon container holding PNG entries."""
    body = b"".join(tag + struct.pack(">I", len(blob) + 8) + blob for tag, blob in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    sizes = (16, 24, 32, 48, 64, 128, 256, 512)
    pngs = {}
    for size in sizes:
        pngs[size] = png(size, render(size))
        print(f"drew {size}x{size}", file=sys.stderr)

    outputs = {
        "icons/32x32.png": pngs[32],
        "icons/128x128.png": pngs[128],
        "icons/128x128@2x.png": pngs[256],
        "icons/icon.ico": ico([(s, pngs[s]) for s in (32, 16, 24, 48, 64, 256)]),
        "icons/icon.icns": icns(
            [
                (b"icp4", pngs[16]),
                (b"icp5", pngs[32]),
                (b"icp6", pngs[64]),
                (b"ic07", pngs[128]),
                (b"ic08", pngs[256]),
                (b"ic09", pngs[512]),
            ]
        ),
    }
    for rel, data in outputs.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print(f"wrote {rel} ({len(data)} bytes)", file=sys.stderr)


if __name__ == "__main__":
    main()
