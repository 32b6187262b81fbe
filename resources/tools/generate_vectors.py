#!/usr/bin/env python3
"""Writes the plug-in's vector images (resources/images/*.svg).

Every picture is drawn here from plain shapes, so the artwork can be changed in one place and
rebuilt. Lettering is turned into outlines taken from the embedded fonts (resources/fonts), so
each SVG draws the same everywhere without any font installed.

Usage: resources/tools/generate_vectors.py [output folder]   (default: resources/images)
Pure standard library; deterministic output.
"""

import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = os.path.join(HERE, "..", "fonts")

# Palette shared by the artwork.
GOLD = "#E5B56C"
GOLD_LIGHT = "#F6D394"
AD_YELLOW = "#FFC108"
YELLOW = "#FFD24D"
WHITE = "#FFFFFF"
GREY = "#8C8C8C"
LABEL_GREY = "#A3A3A3"
DARK = "#1F1F1F"


# ====================================================================== number formatting

def num(v):
    """Shortest text for a coordinate, two decimals at most."""
    text = "%.2f" % v
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def pt(x, y):
    return num(x) + " " + num(y)


# ====================================================================== TrueType outlines

class TrueTypeFont:
    """Just enough of a TrueType reader to turn text into glyph outlines: cmap (formats 4 and 12),
    hmtx advances and glyf contours, simple and composite."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = data = f.read()
        count = struct.unpack(">H", data[4:6])[0]
        self.tables = {}
        for i in range(count):
            tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            self.tables[tag.decode("latin-1")] = (offset, length)

        head = self.tables["head"][0]
        self.units_per_em = struct.unpack(">H", data[head + 18:head + 20])[0]
        long_offsets = struct.unpack(">h", data[head + 50:head + 52])[0] == 1
        num_glyphs = struct.unpack(">H", data[self.tables["maxp"][0] + 4:self.tables["maxp"][0] + 6])[0]

        loca = self.tables["loca"][0]
        if long_offsets:
            self.loca = list(struct.unpack(">%dI" % (num_glyphs + 1), data[loca:loca + 4 * (num_glyphs + 1)]))
        else:
            self.loca = [2 * v for v in struct.unpack(">%dH" % (num_glyphs + 1),
                                                      data[loca:loca + 2 * (num_glyphs + 1)])]

        hhea = self.tables["hhea"][0]
        metric_count = struct.unpack(">H", data[hhea + 34:hhea + 36])[0]
        hmtx = self.tables["hmtx"][0]
        self.advances = [struct.unpack(">H", data[hmtx + 4 * i:hmtx + 4 * i + 2])[0] for i in range(metric_count)]

        os2 = self.tables["OS/2"][0]
        self.cap_height = struct.unpack(">h", data[os2 + 88:os2 + 90])[0]
        self.cmap = self._read_cmap()

    def _read_cmap(self):
        data = self.data
        base = self.tables["cmap"][0]
        count = struct.unpack(">H", data[base + 2:base + 4])[0]
        best = None
        for i in range(count):
            platform, encoding, offset = struct.unpack(">HHI", data[base + 4 + 8 * i:base + 12 + 8 * i])
            fmt = struct.unpack(">H", data[base + offset:base + offset + 2])[0]
            if (platform, encoding) in ((3, 10), (0, 4), (0, 6)) and fmt == 12:
                best = (fmt, base + offset)
                break
            if (platform, encoding) in ((3, 1), (0, 3)) and fmt == 4 and best is None:
                best = (fmt, base + offset)
        if best is None:
            raise ValueError("no Unicode cmap")
        fmt, at = best
        mapping = {}
        if fmt == 4:
            seg_count = struct.unpack(">H", data[at + 6:at + 8])[0] // 2
            ends_at = at + 14
            starts_at = ends_at + 2 * seg_count + 2
            deltas_at = starts_at + 2 * seg_count
            ranges_at = deltas_at + 2 * seg_count
            for s in range(seg_count):
                end = struct.unpack(">H", data[ends_at + 2 * s:ends_at + 2 * s + 2])[0]
                start = struct.unpack(">H", data[starts_at + 2 * s:starts_at + 2 * s + 2])[0]
                delta = struct.unpack(">h", data[deltas_at + 2 * s:deltas_at + 2 * s + 2])[0]
                range_offset = struct.unpack(">H", data[ranges_at + 2 * s:ranges_at + 2 * s + 2])[0]
                for c in range(start, min(end, 0xFFFE) + 1):
                    if range_offset == 0:
                        glyph = (c + delta) & 0xFFFF
                    else:
                        where = ranges_at + 2 * s + range_offset + 2 * (c - start)
                        glyph = struct.unpack(">H", data[where:where + 2])[0]
                        if glyph:
                            glyph = (glyph + delta) & 0xFFFF
                    if glyph:
                        mapping[c] = glyph
        else:
            groups = struct.unpack(">I", data[at + 12:at + 16])[0]
            for g in range(groups):
                start, end, glyph = struct.unpack(">III", data[at + 16 + 12 * g:at + 28 + 12 * g])
                for c in range(start, end + 1):
                    mapping[c] = glyph + c - start
        return mapping

    def advance(self, glyph):
        return self.advances[min(glyph, len(self.advances) - 1)]

    def glyph_for(self, char):
        glyph = self.cmap.get(ord(char))
        if glyph is None:
            raise ValueError("font has no glyph for %r" % char)
        return glyph

    def contours(self, glyph):
        """Contours of a glyph in font units (y up), each a list of (x, y, on_curve)."""
        data = self.data
        start, end = self.loca[glyph], self.loca[glyph + 1]
        if start == end:
            return []
        at = self.tables["glyf"][0] + start
        contour_count = struct.unpack(">h", data[at:at + 2])[0]
        if contour_count >= 0:
            return self._simple(at, contour_count)
        return self._composite(at)

    def _simple(self, at, contour_count):
        data = self.data
        p = at + 10
        ends = list(struct.unpack(">%dH" % contour_count, data[p:p + 2 * contour_count]))
        p += 2 * contour_count
        point_count = ends[-1] + 1 if ends else 0
        p += 2 + struct.unpack(">H", data[p:p + 2])[0]  # skip hinting instructions
        flags = []
        while len(flags) < point_count:
            flag = data[p]
            p += 1
            flags.append(flag)
            if flag & 8:
                repeat = data[p]
                p += 1
                flags.extend([flag] * repeat)

        def coords(short_bit, same_bit):
            nonlocal p
            values, v = [], 0
            for flag in flags:
                if flag & short_bit:
                    delta = data[p]
                    p += 1
                    v += delta if flag & same_bit else -delta
                elif not flag & same_bit:
                    v += struct.unpack(">h", data[p:p + 2])[0]
                    p += 2
                values.append(v)
            return values

        xs = coords(2, 16)
        ys = coords(4, 32)
        result, first = [], 0
        for last in ends:
            result.append([(xs[i], ys[i], bool(flags[i] & 1)) for i in range(first, last + 1)])
            first = last + 1
        return result

    def _composite(self, at):
        data = self.data
        p = at + 10
        result = []
        while True:
            flags, glyph = struct.unpack(">HH", data[p:p + 4])
            p += 4
            if flags & 1:
                a, b = struct.unpack(">hh" if flags & 2 else ">HH", data[p:p + 4])
                p += 4
            else:
                a, b = struct.unpack(">bb" if flags & 2 else ">BB", data[p:p + 2])
                p += 2
            xx, xy, yx, yy = 1.0, 0.0, 0.0, 1.0
            if flags & 8:
                xx = yy = struct.unpack(">h", data[p:p + 2])[0] / 16384.0
                p += 2
            elif flags & 0x40:
                xx, yy = [v / 16384.0 for v in struct.unpack(">hh", data[p:p + 4])]
                p += 4
            elif flags & 0x80:
                xx, xy, yx, yy = [v / 16384.0 for v in struct.unpack(">hhhh", data[p:p + 8])]
                p += 8
            dx, dy = (a, b) if flags & 2 else (0, 0)  # point-matched placement is not used by these fonts
            for contour in self.contours(glyph):
                result.append([(x * xx + y * yx + dx, x * xy + y * yy + dy, on) for x, y, on in contour])
            if not flags & 0x20:
                return result


_fonts = {}


def font(name):
    if name not in _fonts:
        _fonts[name] = TrueTypeFont(os.path.join(FONT_DIR, name + ".ttf"))
    return _fonts[name]


# ====================================================================== text as shapes

class Shape:
    """Contours in pixels (y down) with one fill; `quadratic` contours carry on/off-curve flags."""

    def __init__(self, fill, contours, opacity=None):
        self.fill = fill
        self.contours = contours
        self.opacity = opacity

    def bounds(self):
        xs = [x for c in self.contours for x, _, _ in c]
        ys = [y for c in self.contours for _, y, _ in c]
        return min(xs), min(ys), max(xs), max(ys)

    def transformed(self, scale, dx, dy):
        return Shape(self.fill, [[(x * scale + dx, y * scale + dy, on) for x, y, on in c] for c in self.contours],
                     self.opacity)

    def path_data(self):
        out = []
        for contour in self.contours:
            if not any(on for _, _, on in contour):
                a, b = contour[0], contour[1]
                contour = [((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, True)] + contour
            k = next(i for i, p in enumerate(contour) if p[2])
            contour = contour[k:] + contour[:k]
            out.append("M" + pt(contour[0][0], contour[0][1]))
            control = None
            for x, y, on in contour[1:] + contour[:1]:
                if on:
                    out.append(("Q" + pt(*control) + " " if control else "L") + pt(x, y))
                    control = None
                elif control:
                    mid = ((control[0] + x) / 2, (control[1] + y) / 2)
                    out.append("Q" + pt(*control) + " " + pt(*mid))
                    control = (x, y)
                else:
                    control = (x, y)
            out.append("Z")
        return "".join(out)

    def svg(self):
        opacity = ' fill-opacity="%s"' % num(self.opacity) if self.opacity is not None else ""
        return '<path fill="%s"%s d="%s"/>' % (self.fill, opacity, self.path_data())


def text_line(runs, size, spacing=0.0):
    """Lays out runs of (font name, text, fill) on one baseline at y 0, x from 0.
    size: em size in pixels; spacing: extra space after each letter, in em.
    Returns (shapes, advance in pixels, cap height in pixels of the first run's font)."""
    shapes, pen = [], 0.0
    for font_name, text, fill in runs:
        f = font(font_name)
        s = size / f.units_per_em
        contours = []
        for ch in text:
            glyph = f.glyph_for(ch)
            for c in f.contours(glyph):
                contours.append([(pen + x * s, -y * s, on) for x, y, on in c])
            pen += f.advance(glyph) * s + spacing * size
        if contours:
            shapes.append(Shape(fill, contours))
    pen -= spacing * size  # no tracking after the last letter
    cap = font(runs[0][0]).cap_height * size / font(runs[0][0]).units_per_em
    return shapes, pen, cap


def group_bounds(shapes):
    boxes = [s.bounds() for s in shapes]
    return (min(b[0] for b in boxes), min(b[1] for b in boxes),
            max(b[2] for b in boxes), max(b[3] for b in boxes))


def place(shapes, box, halign="center", valign="center"):
    """Scales the shapes down (never up) to fit the box (x, y, w, h) and aligns them in it."""
    x0, y0, x1, y1 = group_bounds(shapes)
    bx, by, bw, bh = box
    scale = min(1.0, bw / (x1 - x0), bh / (y1 - y0))
    w, h = (x1 - x0) * scale, (y1 - y0) * scale
    dx = {"left": bx, "center": bx + (bw - w) / 2, "right": bx + bw - w}[halign] - x0 * scale
    dy = {"top": by, "center": by + (bh - h) / 2, "bottom": by + bh - h}[valign] - y0 * scale
    return [s.transformed(scale, dx, dy) for s in shapes]


def lettering(runs, box, cap_height=None, spacing=0.0, halign="center", valign="center", fill_width=False):
    """Text outlines fitted into a box. With fill_width the letters are tracked out to span the
    box's whole width at the given cap height."""
    bw = box[2]
    cap_height = cap_height or box[3]
    _, _, probe_cap = text_line(runs, 100.0, spacing)
    size = 100.0 * cap_height / probe_cap
    if fill_width:
        letters = sum(len(text) for _, text, _ in runs)
        shapes, _, _ = text_line(runs, size, 0.0)
        x0, _, x1, _ = group_bounds(shapes)
        spacing = max(0.0, (bw - (x1 - x0)) / max(letters - 1, 1) / size)
    shapes, _, _ = text_line(runs, size, spacing)
    return "".join(s.svg() for s in place(shapes, box, halign, valign))


# ====================================================================== shape helpers

def svg(width, height, body, defs=""):
    defs = "<defs>%s</defs>" % defs if defs else ""
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">%s%s</svg>\n'
            % (width, height, width, height, defs, body))


def rounded_polygon(points, radius):
    """Closed path through the points with every corner rounded by a quadratic curve."""
    out = []
    n = len(points)
    for i in range(n):
        p0, p1, p2 = points[i - 1], points[i], points[(i + 1) % n]

        def towards(q):
            length = math.hypot(q[0] - p1[0], q[1] - p1[1])
            k = min(radius / length, 0.5)
            return p1[0] + (q[0] - p1[0]) * k, p1[1] + (q[1] - p1[1]) * k

        a, b = towards(p0), towards(p2)
        out.append(("M" if i == 0 else "L") + pt(*a) + "Q" + pt(*p1) + " " + pt(*b))
    return "".join(out) + "Z"


def linear_gradient(ident, x1, y1, x2, y2, stops):
    """stops: (offset, colour, opacity) in user-space units."""
    body = "".join('<stop offset="%s" stop-color="%s"%s/>'
                   % (num(o), c, "" if op == 1 else ' stop-opacity="%s"' % num(op)) for o, c, op in stops)
    return ('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" x2="%s" y2="%s">%s'
            '</linearGradient>' % (ident, num(x1), num(y1), num(x2), num(y2), body))


def stroke_path(d, colour, width, extra=""):
    return ('<path fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"%s d="%s"/>'
            % (colour, num(width), extra, d))


def bars_mark(x, y, w, h, heights, fill):
    """The product mark: a row of rounded bars, each as tall as its fraction of h, centred on
    the box's middle line: a waveform caught in a sample."""
    count = len(heights)
    bar = w / (count + (count - 1) * 0.55)
    gap = bar * 0.55
    parts = []
    for i, f in enumerate(heights):
        bh = max(h * f, bar)
        bx = x + i * (bar + gap)
        by = y + (h - bh) / 2
        parts.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"/>'
                     % (num(bx), num(by), num(bar), num(bh), num(bar / 2), fill))
    return "".join(parts)


MARK_HEIGHTS = (0.3, 0.62, 1.0, 0.78, 0.46, 0.86, 0.38)


# ====================================================================== the images

def ad_new_icon():
    cx = cy = 35.5
    points = []
    for i in range(32):
        r = 34.0 if i % 2 == 0 else 30.5
        a = math.pi * i / 16 - math.pi / 2
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    badge = '<path fill="%s" d="%s"/>' % (AD_YELLOW, rounded_polygon(points, 1.2))
    ring = '<circle cx="35.5" cy="35.5" r="26" fill="none" stroke="%s" stroke-width="1.4" stroke-opacity="0.85"/>' % WHITE
    sparks = (stroke_path("M35.5 14.5V18.5M35.5 52.5V56.5", WHITE, 1.6, ' stroke-opacity="0.85"'))
    word = lettering([("SofiaSans-Bold", "NEW", WHITE)], (15, 27.5, 41, 16), spacing=0.06)
    return svg(71, 71, badge + ring + sparks + word)


def large_logo_icon():
    defs = linear_gradient("g", 0, 0, 0, 29, [(0, GOLD_LIGHT, 1), (1, GOLD, 1)])
    return svg(51, 29, bars_mark(0, 0, 51, 29, MARK_HEIGHTS, "url(#g)"), defs)


def large_logo_name():
    runs = [("SofiaSans-Bold", "Tavik", "#000000"), ("SofiaSans-Light", " Sampler", "#000000")]
    return svg(135, 30, lettering(runs, (0, 2, 135, 26), cap_height=20))


def small_logo_name(colour):
    return svg(56, 13, lettering([("SofiaSans-Bold", "TAVIK", colour)], (0, 1.5, 56, 10), fill_width=True))


def drop_file_icon():
    sheet = ("M28 8H100L136 44V148Q136 156 128 156H28Q20 156 20 148V16Q20 8 28 8Z")
    fold = "M100 8V36Q100 44 108 44H136"
    arrow = "M78 50V96M60 79L78 97L96 79"
    wave_heights = (0.25, 0.5, 0.85, 0.6, 1.0, 0.7, 0.4, 0.65, 0.3)
    body = (stroke_path(sheet, WHITE, 4) + stroke_path(fold, WHITE, 4)
            + stroke_path(arrow, GOLD, 5)
            + bars_mark(41, 108, 74, 34, wave_heights, GOLD_LIGHT))
    return svg(148, 162, body)


def persistent_drop_message():
    panel = '<rect x="0" y="0" width="649" height="99" rx="12" fill="#484848" fill-opacity="0.9"/>'
    # A small sheet with an arrow into it, left of the two lines of text.
    icon = (stroke_path("M10 2H26L34 10V42Q34 46 30 46H10Q6 46 6 42V6Q6 2 10 2Z", WHITE, 2.2)
            + stroke_path("M26 2V8Q26 10 28 10H34", WHITE, 2.2)
            + stroke_path("M20 15V35M13 28L20 35L27 28", GOLD, 2.6))
    title, title_w, _ = text_line([("SofiaSans-Regular", "Drop an audio file here, or click to browse", WHITE)],
                                  27, 0.01)
    note, note_w, _ = text_line([("SofiaSans-Light", "WAV, MP3, AIFF, FLAC, OGG or OPUS", "#C8C8C8")], 17, 0.04)
    group_w = 40 + 24 + max(title_w, note_w)
    left = (649 - group_w) / 2
    text_x = left + 64
    shapes = ([s.transformed(1.0, text_x, 47) for s in title] + [s.transformed(1.0, text_x, 75) for s in note])
    icon_group = '<g transform="translate(%s 25)">%s</g>' % (num(left), icon)
    return svg(649, 99, panel + icon_group + "".join(s.svg() for s in shapes))


def chop_slider_thumb():
    polygon = "4.5,14.5 10.5,8.5 15,12.5 13.5,14.5 11.5,16 9,16.5 6.5,16"
    body = ('<circle cx="9.5" cy="9.5" r="8.5" fill="#F5D5A4"/>'
            '<circle cx="9.5" cy="9.5" r="9" fill="none" stroke="#000000" stroke-opacity="0.5"/>'
            '<circle cx="9.5" cy="9.5" r="7" fill="#E5BD83" stroke="#E3B984"/>'
            '<polygon points="%s" fill="#A6855C" stroke="#DAB482"/>' % polygon)
    return svg(19, 19, body)


def ring_button(size, ring_radius, ring_colour, gradient_from, gradient_to, inner):
    """A glyph in a thin ring whose stroke fades from full to faint along a diagonal."""
    c = size / 2
    defs = linear_gradient("ring", gradient_from[0], gradient_from[1], gradient_to[0], gradient_to[1],
                           [(0, ring_colour, 1), (1, ring_colour, 0.3)])
    ring = '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="url(#ring)"/>' % (num(c), num(c), num(ring_radius))
    return svg(size, size, ring + inner, defs)


def big_stop_button(ring_colour, square_colour):
    square = '<rect x="11" y="11" width="13" height="13" rx="1" fill="%s"/>' % square_colour
    return ring_button(35, 17, ring_colour, (28.5, 6), (5.5, 29), square)


def small_golden_play_button():
    triangle = '<path fill="%s" d="%s"/>' % (GOLD, rounded_polygon([(8.2, 6.4), (15.2, 10.5), (8.2, 14.6)], 1.1))
    return ring_button(21, 10, GOLD_LIGHT, (17.1, 3.6), (3.3, 17.4), triangle)


def small_golden_stop_button():
    square = '<rect x="6.6" y="6.6" width="7.8" height="7.8" rx="0.6" fill="%s"/>' % GOLD
    return ring_button(21, 10, GOLD_LIGHT, (17.1, 3.6), (3.3, 17.4), square)


def rotate_points(points, angle_deg, ox, oy):
    a = math.radians(angle_deg)
    ca, sa = math.cos(a), math.sin(a)
    return [(ox + x * ca - y * sa, oy + x * sa + y * ca) for x, y in points]


def pencil_edit_icon():
    # Drawn pointing left along the x axis, then turned to point down-left.
    body = [(4.2, -1.7), (13.0, -1.7), (13.0, 1.7), (4.2, 1.7)]
    tip = [(0.0, 0.0), (3.4, -1.7), (3.4, 1.7)]
    cap = [(13.8, -1.7), (15.6, -1.7), (15.6, 1.7), (13.8, 1.7)]
    parts = []
    for shape, opacity in ((tip, 1), (body, 1), (cap, 0.7)):
        moved = rotate_points(shape, -45, 1.3, 12.7)
        parts.append('<path fill="%s"%s d="%s"/>' % (WHITE, "" if opacity == 1 else ' fill-opacity="%s"' % opacity,
                                                       rounded_polygon(moved, 0.35)))
    return svg(14, 14, "".join(parts))


def chevron(width, height, points, colour, stroke):
    d = "M" + "L".join(pt(x, y) for x, y in points)
    return svg(width, height, stroke_path(d, colour, stroke))


def plugin_logo():
    defs = linear_gradient("g", 0, 1, 0, 22, [(0, GOLD_LIGHT, 1), (1, GOLD, 1)])
    mark = bars_mark(0, 1.5, 36, 20, MARK_HEIGHTS, "url(#g)")
    runs = [("SofiaSans-Bold", "Tavik", WHITE), ("SofiaSans-Light", " Sampler", WHITE)]
    return svg(156, 23, mark + lettering(runs, (44, 1.5, 112, 20), cap_height=15, halign="left"), defs)


def plugin_title_divider():
    defs = linear_gradient("g", 0, 0, 0, 20, [(0, "#6A6A6A", 0), (0.5, "#6A6A6A", 1), (1, "#6A6A6A", 0)])
    return svg(1, 20, '<rect width="1" height="20" fill="url(#g)"/>', defs)


def plugin_title_product_line():
    return svg(52, 9, lettering([("SofiaSans-Regular", "KELVARINE DSP", LABEL_GREY)], (0, 1, 52, 7),
                                fill_width=True))


def plugin_title_product_name(on_pill):
    if on_pill:
        pill = '<rect width="69" height="16" rx="3" fill="%s"/>' % GOLD
        return svg(69, 16, pill + lettering([("SofiaSans-Bold", "SAMPLER", DARK)], (6, 3.5, 57, 9), fill_width=True))
    return svg(69, 16, lettering([("SofiaSans-Bold", "SAMPLER", WHITE)], (6, 3.5, 57, 9), fill_width=True))


def hand(closed, colour):
    """A hand seen from the back: four finger capsules over a rounded palm and a thumb.
    The closed hand curls its fingers down into a fist."""
    parts = []
    if closed:
        fingers = [(11.5, 17.5), (18.5, 15.5), (25.5, 16), (32.5, 18.5)]
        finger_bottom = 30
    else:
        fingers = [(11.5, 9), (18.5, 3), (25.5, 4), (32.5, 10)]
        finger_bottom = 30
    for x, top in fingers:
        parts.append('<rect x="%s" y="%s" width="6.4" height="%s" rx="3.2"/>' % (num(x), num(top),
                                                                                  num(finger_bottom - top)))
    parts.append('<rect x="11.5" y="22" width="27.4" height="29" rx="10"/>')
    length = 12 if closed else 16
    thumb = [(-3.2, 0), (3.2, 0), (3.2, -length), (-3.2, -length)]
    angle = -62 if closed else -36
    parts.append('<path d="%s"/>' % rounded_polygon(rotate_points(thumb, angle, 15, 42), 3.1))
    return svg(49, 53, '<g fill="%s">%s</g>' % (colour, "".join(parts)))


def export_import_icon(upwards):
    tray = "M4.9 4.9H3.1Q1.6 4.9 1.6 6.4V10.4Q1.6 11.9 3.1 11.9H9.9Q11.4 11.9 11.4 10.4V6.4Q11.4 4.9 9.9 4.9H8.1"
    arrow = "M6.5 8.4V1.3M4.3 3.5L6.5 1.3L8.7 3.5" if upwards else "M6.5 0.8V8.2M4.3 6L6.5 8.2L8.7 6"
    return svg(13, 13, stroke_path(tray, WHITE, 1.2) + stroke_path(arrow, WHITE, 1.2))


def refresh_icon():
    """A clockwise circular arrow: an open ring with a filled head at its end."""
    cx = cy = 4.5
    r = 3.1
    a0, a1 = math.radians(-35), math.radians(235)
    p0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
    p1 = (cx + r * math.cos(a1), cy + r * math.sin(a1))
    arc = "M%sA%s %s 0 1 1 %s" % (pt(*p0), num(r), num(r), pt(*p1))
    tangent = (-math.sin(a1), math.cos(a1))  # direction of travel at the end (clockwise on screen)
    normal = (math.cos(a1), math.sin(a1))
    tip = (p1[0] + tangent[0] * 1.9, p1[1] + tangent[1] * 1.9)
    base = (p1[0] - tangent[0] * 0.3, p1[1] - tangent[1] * 0.3)
    wing = 1.7
    head = [tip, (base[0] + normal[0] * wing, base[1] + normal[1] * wing),
            (base[0] - normal[0] * wing, base[1] - normal[1] * wing)]
    return svg(9, 9, stroke_path(arc, WHITE, 1.1)
               + '<path fill="%s" d="%s"/>' % (WHITE, rounded_polygon(head, 0.25)))


def reverb_icon():
    cx, cy = 3.2, 5.5
    parts = ['<circle cx="%s" cy="%s" r="1.4" fill="%s"/>' % (num(cx), num(cy), WHITE)]
    for r, half, opacity in ((4.2, 52, 1.0), (8.2, 36, 0.7), (12.4, 22, 0.45)):
        a = math.radians(half)
        p0 = (cx + r * math.cos(-a), cy + r * math.sin(-a))
        p1 = (cx + r * math.cos(a), cy + r * math.sin(a))
        d = "M%sA%s %s 0 0 1 %s" % (pt(*p0), num(r), num(r), pt(*p1))
        parts.append(stroke_path(d, WHITE, 1.3, "" if opacity == 1 else ' stroke-opacity="%s"' % num(opacity)))
    return svg(18, 11, "".join(parts))


def target_icon():
    return svg(8, 8, '<circle cx="4" cy="4" r="3.1" fill="none" stroke="%s" stroke-width="1"/>'
                     '<circle cx="4" cy="4" r="1.1" fill="%s"/>' % (WHITE, WHITE))


def wrench_icon():
    r = 2.3
    jaw = 0.75
    edge = math.sqrt(r * r - jaw * jaw)
    local = [(edge, -jaw), (0.3, -jaw), (0.3, jaw), (edge, jaw)]
    moved = rotate_points(local, -45, 6.3, 2.7)
    d = "M%sL%sL%sL%sA%s %s 0 1 0 %sZ" % (pt(*moved[3]), pt(*moved[2]), pt(*moved[1]), pt(*moved[0]),
                                          num(r), num(r), pt(*moved[3]))
    head = '<path fill="%s" d="%s"/>' % (WHITE, d)
    handle = stroke_path("M1.6 7.4L5 4", WHITE, 1.8)
    return svg(9, 9, head + handle)


def small_label(text, width, height):
    return svg(width, height, lettering([("SofiaSans-Regular", text, LABEL_GREY)], (0, 0, width, height),
                                        spacing=0.08))


def title(text, width):
    return svg(width, 30, lettering([("SofiaSans-Light", text, WHITE)], (1, 4, width - 2, 22), fill_width=True))


def pause_glyph(colour):
    return svg(21, 21, '<g fill="%s"><rect x="6.2" y="5.5" width="2.9" height="10" rx="0.9"/>'
                       '<rect x="11.9" y="5.5" width="2.9" height="10" rx="0.9"/></g>' % colour)


def play_glyph(colour):
    return svg(21, 21, '<path fill="%s" d="%s"/>' % (colour, rounded_polygon([(7.2, 5.2), (16.2, 10.5), (7.2, 15.8)], 1.2)))


def trim_cancel_icon():
    return svg(18, 18, stroke_path("M4 4L14 14M14 4L4 14", WHITE, 1.8))


def trim_confirm_icon():
    return svg(23, 18, stroke_path("M3 9.5L8.8 15L20 3.5", WHITE, 2))


def trim_pause_icon():
    return svg(13, 16, '<g fill="%s"><rect x="1.5" y="1.5" width="3.5" height="13" rx="1"/>'
                       '<rect x="8" y="1.5" width="3.5" height="13" rx="1"/></g>' % WHITE)


def trim_play_icon():
    return svg(11, 16, '<path fill="%s" d="%s"/>' % (WHITE, rounded_polygon([(1.5, 1.5), (10, 8), (1.5, 14.5)], 1.1)))


def trim_seek_icon():
    bar = '<rect x="1.5" y="2" width="2.2" height="12" rx="1.1" fill="%s"/>' % WHITE
    arrow = '<path fill="%s" d="%s"/>' % (WHITE, rounded_polygon([(16.5, 2.5), (16.5, 13.5), (5.6, 8)], 1.1))
    return svg(18, 16, bar + arrow)


def track_step_icon(forwards, colour):
    """Skip to the previous or next track: a bar and two triangles, mirrored for next."""
    bar = [(1.5, 1.5), (3.3, 1.5), (3.3, 10.5), (1.5, 10.5)]
    first = [(11.5, 1.5), (11.5, 10.5), (4.3, 6)]
    second = [(19.5, 1.5), (19.5, 10.5), (12.3, 6)]
    shapes = [bar, first, second]
    if forwards:
        shapes = [[(22 - x, y) for x, y in s] for s in shapes]
    d = "".join(rounded_polygon(s, 0.6) for s in shapes)
    return svg(22, 12, '<path fill="%s" d="%s"/>' % (colour, d))


def waveform_strip(colour):
    defs = linear_gradient("g", 0, 0, 0, 178, [(0, colour, 0.15), (0.5, colour, 1), (1, colour, 0.15)])
    return svg(5, 178, '<rect x="0.5" y="0" width="4" height="178" rx="2" fill="url(#g)"/>', defs)


def faded_rectangle():
    defs = linear_gradient("fade", 742, 0, 742, 107, [(0, "#1F1F1F", 1), (0.25, "#1F1F1F", 1), (1, "#201E21", 0)])
    return svg(1484, 107, '<rect width="1484" height="107" fill="url(#fade)"/>', defs)


def splash():
    """Start-up card: the mark and the name centred on white, over a soft sampled waveform."""
    w, h = 1484, 850
    defs = (linear_gradient("mark", 0, 250, 0, 400, [(0, GOLD_LIGHT, 1), (1, GOLD, 1)])
            + linear_gradient("wave", 0, 0, w, 0, [(0, GOLD, 0), (0.2, GOLD, 0.55), (0.8, GOLD_LIGHT, 0.55),
                                                   (1, GOLD_LIGHT, 0)]))
    mark = bars_mark(w / 2 - 120, 230, 240, 150, MARK_HEIGHTS, "url(#mark)")
    name = lettering([("SofiaSans-Bold", "Tavik", DARK), ("SofiaSans-Light", " Sampler", GOLD)],
                     (w / 2 - 400, 420, 800, 100), cap_height=70)
    maker = lettering([("SofiaSans-Regular", "KELVARINE DSP", "#7A7A7A")], (w / 2 - 150, 545, 300, 16), spacing=0.3)

    # A long take seen from afar: bursts of a decaying tone, mirrored about the middle line.
    top, bottom = [], []
    steps = 240
    mid = 700.0
    for i in range(steps + 1):
        x = w * i / steps
        t = i / steps
        burst = (t * 5.0) % 1.0
        envelope = math.exp(-burst * 3.2) * (0.55 + 0.45 * math.sin(t * math.pi))
        ripple = 0.7 + 0.3 * math.sin(i * 1.7) * math.sin(i * 0.53)
        a = 6 + 70 * envelope * ripple
        top.append(pt(x, mid - a))
        bottom.append(pt(x, mid + a))
    wave = '<path fill="url(#wave)" d="M%sL%sZ"/>' % ("L".join(top), "L".join(reversed(bottom)))
    rule = '<rect x="142" y="699.5" width="1200" height="1" fill="%s" fill-opacity="0.6"/>' % GOLD
    return svg(w, h, wave + rule + mark + name + maker, defs)


IMAGES = {
    "ad_new_icon.svg": ad_new_icon,
    "large_logo_icon.svg": large_logo_icon,
    "large_logo_name.svg": large_logo_name,
    "small_logo_name.svg": lambda: small_logo_name("#C8C8C8"),
    "small_logo_name_hover.svg": lambda: small_logo_name(GOLD),
    "drop_file_icon.svg": drop_file_icon,
    "persistent_drop_message.svg": persistent_drop_message,
    "chop_slider_thumb.svg": chop_slider_thumb,
    "golden_stop_button.svg": lambda: big_stop_button(GOLD_LIGHT, GOLD),
    "grey_stop_button.svg": lambda: big_stop_button("#DBCBCB", "#B6A8A9"),
    "pencil_edit_icon.svg": pencil_edit_icon,
    "small_golden_play_button.svg": small_golden_play_button,
    "small_golden_stop_button.svg": small_golden_stop_button,
    "big_white_arrow_left.svg": lambda: chevron(16, 30, [(12.5, 3), (3.5, 15), (12.5, 27)], WHITE, 2.5),
    "big_white_arrow_right.svg": lambda: chevron(16, 30, [(3.5, 3), (12.5, 15), (3.5, 27)], WHITE, 2.5),
    "plugin_logo.svg": plugin_logo,
    "plugin_title_divider.svg": plugin_title_divider,
    "plugin_title_product_line.svg": plugin_title_product_line,
    "plugin_title_product_name.svg": lambda: plugin_title_product_name(False),
    "plugin_title_product_name_bg.svg": lambda: plugin_title_product_name(True),
    "hand_grab.svg": lambda: hand(False, WHITE),
    "hand_grab_active.svg": lambda: hand(True, GOLD),
    "small_white_export_icon.svg": lambda: export_import_icon(True),
    "small_white_import_icon.svg": lambda: export_import_icon(False),
    "small_white_refresh_icon.svg": refresh_icon,
    "small_white_reverb_icon.svg": reverb_icon,
    "small_white_target_icon.svg": target_icon,
    "small_white_wrench_icon.svg": wrench_icon,
    "pitch_semitone_label.svg": lambda: small_label("SEMITONES", 50, 7),
    "speed_semitone_label.svg": lambda: small_label("SEMITONES", 50, 7),
    "stretch_factor_label.svg": lambda: small_label("FACTOR", 30, 7),
    "tempo_bpm_label.svg": lambda: small_label("BPM", 19, 8),
    "pause_button.svg": lambda: pause_glyph(WHITE),
    "pause_button_grey.svg": lambda: pause_glyph(GREY),
    "pause_button_yellow.svg": lambda: pause_glyph(YELLOW),
    "play_button.svg": lambda: play_glyph(WHITE),
    "play_button_grey.svg": lambda: play_glyph(GREY),
    "play_button_yellow.svg": lambda: play_glyph(YELLOW),
    "small_black_arrow_left.svg": lambda: chevron(7, 12, [(5.5, 1.5), (1.5, 6), (5.5, 10.5)], "#000000", 1.5),
    "small_black_arrow_right.svg": lambda: chevron(7, 12, [(1.5, 1.5), (5.5, 6), (1.5, 10.5)], "#000000", 1.5),
    "title_pitch.svg": lambda: title("PITCH", 110),
    "title_speed.svg": lambda: title("SPEED", 119),
    "title_stretch.svg": lambda: title("STRETCH", 167),
    "title_tempo.svg": lambda: title("TEMPO", 125),
    "title_window.svg": lambda: title("WINDOW", 165),
    "trim_cancel_icon.svg": trim_cancel_icon,
    "trim_confirm_icon.svg": trim_confirm_icon,
    "trim_pause_icon.svg": trim_pause_icon,
    "trim_play_icon.svg": trim_play_icon,
    "trim_seek_icon.svg": trim_seek_icon,
    "splash_tavik_bg.svg": splash,
    "faded_rectangle.svg": faded_rectangle,
    "left_prev_track.svg": lambda: track_step_icon(False, GREY),
    "left_prev_track_hover.svg": lambda: track_step_icon(False, WHITE),
    "right_next_track.svg": lambda: track_step_icon(True, GREY),
    "right_next_track_hover.svg": lambda: track_step_icon(True, WHITE),
    "waveform_blue.svg": lambda: waveform_strip("#4DA6FF"),
    "waveform_green.svg": lambda: waveform_strip("#5CD68D"),
    "waveform_grey.svg": lambda: waveform_strip("#8C8C8C"),
}


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "images")
    os.makedirs(out_dir, exist_ok=True)
    for name, make in IMAGES.items():
        path = os.path.join(out_dir, name)
        with open(path, "w", encoding="ascii", newline="\n") as f:
            f.write(make())
        print("%-34s %7d bytes" % (name, os.path.getsize(path)))


if __name__ == "__main__":
    main()
