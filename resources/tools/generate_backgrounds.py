#!/usr/bin/env python3
"""Draws the plug-in's bitmap backgrounds and writes them as PNG files.

Writes, into resources/images (or the folder given as the first argument):
  ad_background.png      522 x 443  white card with a soft shadow, for the advertisement overlay
  piano_top.png          742 x 6    shaded strip drawn above the piano keys
  static_background.png  742 x 446  dark textured tile behind the main screen

Pure standard library (zlib + struct), no imaging package, and fully deterministic: the noise
comes from an integer hash, so running the script again rewrites identical files.
"""

import math
import os
import struct
import sys
import zlib


# ---------------------------------------------------------------- PNG writing

def write_png(path, width, height, rows):
    """rows: a list of `height` bytearrays of width * 4 bytes (RGBA, straight alpha)."""
    raw = bytearray()
    previous = bytearray(width * 4)
    for row in rows:
        assert len(row) == width * 4
        # Filter "Up" suits smooth vertical gradients; "Sub" suits noise on a flat ground.
        # Pick per row whichever leaves the smaller absolute residue, as encoders usually do.
        up = bytearray((row[i] - previous[i]) & 0xFF for i in range(len(row)))
        sub = bytearray(row[:4]) + bytearray((row[i] - row[i - 4]) & 0xFF for i in range(4, len(row)))
        cost = lambda data: sum(b if b < 128 else 256 - b for b in data)
        if cost(up) <= cost(sub):
            raw += b"\x02" + up
        else:
            raw += b"\x01" + sub
        previous = row

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) \
        + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------- helpers

def hash01(x, y, seed):
    """Deterministic value in [0, 1) for an integer lattice point."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return h / 4294967296.0


def smooth(t):
    return t * t * (3.0 - 2.0 * t)


def periodic_value_noise(x, y, cell, period_x, period_y, seed):
    """Value noise whose lattice wraps at (period_x, period_y) cells, so the tile repeats seamlessly."""
    gx, gy = x / cell, y / cell
    x0, y0 = int(math.floor(gx)), int(math.floor(gy))
    fx, fy = smooth(gx - x0), smooth(gy - y0)

    def v(ix, iy):
        return hash01(ix % period_x, iy % period_y, seed)

    top = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * fx
    bottom = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * fx
    return top + (bottom - top) * fy


def clamp_byte(v):
    return 0 if v < 0 else 255 if v > 255 else int(round(v))


def rounded_rect_distance(px, py, left, top, right, bottom, radius):
    """Signed distance from a point to a rounded rectangle (negative inside)."""
    cx, cy = (left + right) / 2.0, (top + bottom) / 2.0
    hx, hy = (right - left) / 2.0 - radius, (bottom - top) / 2.0 - radius
    dx, dy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
    inside = min(max(dx, dy), 0.0)
    return outside + inside - radius


# ---------------------------------------------------------------- the images

def ad_background():
    """An opaque white card (496 x 420, corner radius 10) centred on a 522 x 443 canvas, with a
    faint dark shadow (at most 14/255) fading to nothing over the 12 to 13 px margin around it."""
    width, height = 522, 443
    left, top, right, bottom = 13.0, 11.0, 509.0, 431.0
    radius, spread, shadow_drop = 10.0, 12.0, 1.0
    rows = []
    for y in range(height):
        row = bytearray(width * 4)
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            d = rounded_rect_distance(px, py, left, top, right, bottom, radius)
            card = min(max(0.5 - d, 0.0), 1.0)  # one-pixel anti-aliased edge
            ds = rounded_rect_distance(px, py - shadow_drop, left, top, right, bottom, radius)
            t = min(max(ds / spread, 0.0), 1.0)
            shadow = 14.0 * (1.0 - smooth(t)) ** 2 / 255.0 if ds > -1.0 else 14.0 / 255.0
            alpha = card + shadow * (1.0 - card)
            if alpha <= 0.0:
                continue
            # Straight alpha: the colour is white where the card is, black where only shadow is.
            grey = 255.0 * card / alpha
            g = clamp_byte(grey)
            row[x * 4:x * 4 + 4] = bytes((g, g, g, clamp_byte(alpha * 255.0)))
        rows.append(row)
    return width, height, rows


def piano_top():
    """A 6-pixel shaded lip above the keys: a soft highlight on top shading down into the dark
    gap where the keys begin. Stretched to the roll's width, so it carries no horizontal detail."""
    width, height = 742, 6
    shades = [(58, 58, 62, 255), (40, 41, 45, 255), (31, 32, 36, 255),
              (24, 25, 28, 255), (17, 18, 20, 255), (10, 10, 12, 255)]
    rows = []
    for y in range(height):
        r, g, b, a = shades[y]
        row = bytearray(width * 4)
        for x in range(width):
            # A slight falloff towards both ends keeps the edges from looking cut off.
            edge = min(x + 0.5, width - x - 0.5) / 40.0
            k = 0.85 + 0.15 * min(edge, 1.0)
            row[x * 4:x * 4 + 4] = bytes((clamp_byte(r * k), clamp_byte(g * k), clamp_byte(b * k), a))
        rows.append(row)
    return width, height, rows


def static_background():
    """A seamless dark tile: soft cloudy variation from two octaves of wrapping value noise,
    a fine grain, and faint horizontal brushing. Every layer repeats with the tile, so the
    main screen can tile it in both directions without visible seams."""
    width, height = 742, 446
    base = (20, 23, 26)
    rows = []
    for y in range(height):
        row = bytearray(width * 4)
        # Brushing: a per-row offset that wraps vertically with the tile.
        brush = (hash01(0, y, 7) - 0.5) * 1.2
        for x in range(width):
            # Cells of 742/7 x 446/4 and 742/14 x 446/8 pixels: whole periods across the tile.
            coarse = periodic_value_noise(x * 7.0 / width, y * 4.0 / height, 1.0, 7, 4, 11)
            fine = periodic_value_noise(x * 14.0 / width, y * 8.0 / height, 1.0, 14, 8, 23)
            cloud = (coarse - 0.5) * 7.0 + (fine - 0.5) * 3.0
            grain = (hash01(x, y, 31) - 0.5) * 3.0
            shade = cloud + grain + brush
            row[x * 4:x * 4 + 4] = bytes((clamp_byte(base[0] + shade), clamp_byte(base[1] + shade),
                                          clamp_byte(base[2] + shade * 1.1), 255))
        rows.append(row)
    return width, height, rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "images")
    os.makedirs(out_dir, exist_ok=True)
    for name, make in (("ad_background.png", ad_background),
                       ("piano_top.png", piano_top),
                       ("static_background.png", static_background)):
        width, height, rows = make()
        path = os.path.join(out_dir, name)
        write_png(path, width, height, rows)
        print("%s: %d x %d, %d bytes" % (name, width, height, os.path.getsize(path)))


if __name__ == "__main__":
    main()
