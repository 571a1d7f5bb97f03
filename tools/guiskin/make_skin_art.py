#!/usr/bin/env python3
"""Draws the default GUI skin's art once: skin.png (one atlas) and skin.manifest for
marrow-spritepack. The outputs are committed; run again only to change the look.

Usage: tools/guiskin/make_skin_art.py [output folder, default: this folder]
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # supersamples per axis


def rgba(hex_color, alpha=255):
    h = hex_color.lstrip('#')
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), alpha)


class Image:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]  # straight colour, alpha 0..1

    def blend(self, x, y, color, coverage):
        if coverage <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        a = color[3] / 255.0 * coverage
        p = self.px[y * self.w + x]
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for i in range(3):
            p[i] = (color[i] * a + p[i] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def shape(self, inside, color, box=None):
        """Fills the points for which inside(x, y) holds, anti-aliased."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                self.blend(x, y, color, hits / (SS * SS))

    def sub(self, x, y, w, h):
        out = Image(w, h)
        for j in range(h):
            for i in range(w):
                out.px[j * w + i] = list(self.px[(y + j) * self.w + x + i])
        return out


def in_round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x >= x1 or y < y0 or y >= y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def round_rect(img, x0, y0, x1, y1, r, fill, border=None, bw=1):
    if border:
        img.shape(in_round_rect(x0, y0, x1, y1, r), border)
        img.shape(in_round_rect(x0 + bw, y0 + bw, x1 - bw, y1 - bw, max(0, r - bw)), fill)
    else:
        img.shape(in_round_rect(x0, y0, x1, y1, r), fill)


def vertical_gradient(img, x0, y0, x1, y1, r, top, bottom):
    inside = in_round_rect(x0, y0, x1, y1, r)
    for y in range(y0, y1):
        t = (y - y0) / max(1, y1 - y0 - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(4))
        img.shape(lambda px, py, yy=y: int(py) == yy and inside(px, py), c, (x0, y, x1, y + 1))


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2
    return inside


def triangle(p):
    def inside(x, y):
        def side(a, b):
            return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])
        s = [side(p[0], p[1]), side(p[1], p[2]), side(p[2], p[0])]
        return all(v >= 0 for v in s) or all(v <= 0 for v in s)
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


# Palette: light panels, slate title bars, one blue accent.
ACCENT = rgba('#3B82F6')
ACCENT_HOVER = rgba('#60A5FA')
ACCENT_PRESSED = rgba('#1D4ED8')
DISABLED = rgba('#CBD5E1')
DISABLED_DARK = rgba('#94A3B8')
PANEL = rgba('#F8FAFC')
PANEL_EDGE = rgba('#CBD5E1')
TITLE = rgba('#1E293B')
TITLE_LIGHT = rgba('#334155')
WHITE = rgba('#FFFFFF')
FIELD_EDGE = rgba('#94A3B8')
TRACK = rgba('#E2E8F0')
THUMB = rgba('#94A3B8')
THUMB_HOVER = rgba('#64748B')
THUMB_PRESSED = rgba('#475569')
CLOSE = rgba('#EF4444')
CLOSE_HOVER = rgba('#F87171')
CLOSE_PRESSED = rgba('#B91C1C')

BUTTON_FILLS = [('Normal', ACCENT), ('Highlighted', ACCENT_HOVER), ('Pressed', ACCENT_PRESSED),
                ('Disabled', DISABLED)]

frames = []  # (state name, Image)


def add(name, img):
    frames.append((name, img))


def buttons(prefix, w, h, r):
    for part, fill in BUTTON_FILLS:
        img = Image(w, h)
        lighter = tuple(min(255, c + 18) for c in fill[:3]) + (255,)
        vertical_gradient(img, 0, 0, w, h, r, lighter, fill)
        add(prefix + part, img)


def close_buttons(prefix, size, fills):
    for (part, _), fill in zip(BUTTON_FILLS, fills):
        img = Image(size, size)
        img.shape(circle(size / 2, size / 2, size / 2), fill)
        m = size * 0.32
        img.shape(segment(m, m, size - m, size - m, 1.8), WHITE)
        img.shape(segment(size - m, m, m, size - m, 1.8), WHITE)
        add(prefix + part, img)


def arrow_buttons(prefix, size, direction):
    for part, fill in [('Normal', TRACK), ('Highlighted', rgba('#CBD5E1')), ('Pressed', THUMB),
                       ('Disabled', rgba('#F1F5F9'))]:
        img = Image(size, size)
        round_rect(img, 0, 0, size, size, 3, fill)
        c, d = size / 2, size * 0.22
        pts = {'up': [(c, c - d), (c + d * 1.3, c + d), (c - d * 1.3, c + d)],
               'down': [(c, c + d), (c - d * 1.3, c - d), (c + d * 1.3, c - d)],
               'left': [(c - d, c), (c + d, c - d * 1.3), (c + d, c + d * 1.3)],
               'right': [(c + d, c), (c - d, c + d * 1.3), (c - d, c - d * 1.3)]}[direction]
        img.shape(triangle(pts), DISABLED_DARK if part == 'Disabled' else TITLE_LIGHT)
        add(prefix + part, img)


def check_boxes(prefix, size, round_box):
    r = size / 2 if round_box else 4
    looks = [('Normal', FIELD_EDGE, ACCENT), ('Highlighted', ACCENT, ACCENT_HOVER), ('Disabled', DISABLED, DISABLED)]
    for part, edge, fill in looks:
        img = Image(size, size)
        round_rect(img, 0, 0, size, size, r, WHITE if part != 'Disabled' else rgba('#F1F5F9'), edge, 1.5)
        add(prefix + part, img)
        img = Image(size, size)
        if round_box:
            round_rect(img, 0, 0, size, size, r, WHITE, fill, 1.5)
            img.shape(circle(size / 2, size / 2, size * 0.25), fill)
        else:
            round_rect(img, 0, 0, size, size, r, fill)
            img.shape(segment(size * 0.25, size * 0.52, size * 0.43, size * 0.7, 2.2), WHITE)
            img.shape(segment(size * 0.43, size * 0.7, size * 0.76, size * 0.3, 2.2), WHITE)
        add(prefix + 'Checked' + part, img)


def framed(prefix, corner, title, edge, fill, title_fill, border, radius, inner=True):
    """A box cut into its nine parts plus the inner edges. corner: side of the square corners
    and width of the side edges; title: height of the top row."""
    w, h = corner * 2 + 8, title + corner + 8
    img = Image(w, h)
    round_rect(img, 0, 0, w, h, radius, fill, border, 1)
    if title_fill and title > corner:
        body_top = title
        top = Image(w, h)
        round_rect(top, 0, 0, w, h, radius, title_fill)
        for y in range(body_top):
            for x in range(w):
                img.px[y * w + x] = list(top.px[y * w + x])
    add(prefix + 'TopLeft', img.sub(0, 0, corner, title))
    add(prefix + 'Top', img.sub(corner, 0, 8, title))
    add(prefix + 'TopRight', img.sub(w - corner, 0, corner, title))
    add(prefix + 'Left', img.sub(0, title, corner, 8))
    add(prefix + 'Right', img.sub(w - corner, title, corner, 8))
    add(prefix + 'BottomLeft', img.sub(0, h - corner, corner, corner))
    add(prefix + 'Bottom', img.sub(corner, h - corner, 8, corner))
    add(prefix + 'BottomRight', img.sub(w - corner, h - corner, corner, corner))
    add(prefix + 'Background', img.sub(corner, title, 8, 8))
    if inner:
        line = Image(8, 1)
        line.shape(lambda x, y: True, rgba('#E2E8F0'))
        add(prefix + 'TopInner', line)
        side = Image(1, 8)
        side.shape(lambda x, y: True, rgba('#F1F5F9', 0))
        add(prefix + 'LeftInner', side)
        add(prefix + 'RightInner', side.sub(0, 0, 1, 8))


def edit_box(prefix, h, fills=('Background', 'Left', 'Right')):
    w = 24
    img = Image(w, h)
    round_rect(img, 0, 0, w, h, 5, WHITE, FIELD_EDGE, 1)
    add(prefix + 'Left', img.sub(0, 0, 6, h))
    add(prefix + 'Background', img.sub(6, 0, 8, h))
    add(prefix + 'Right', img.sub(w - 6, 0, 6, h))


def scroll(prefix, horizontal, thickness):
    length = 24
    w, h = (length, thickness) if horizontal else (thickness, length)
    img = Image(w, h)
    round_rect(img, 0, 0, w, h, thickness / 2, TRACK)
    add(prefix + 'Background', img)
    for part, fill in [('ThumbNormal', THUMB), ('ThumbHighlighted', THUMB_HOVER), ('ThumbPressed', THUMB_PRESSED),
                       ('ThumbDisabled', DISABLED)]:
        img = Image(w, h)
        round_rect(img, 2, 2, w - 2, h - 2, thickness / 2 - 2, fill)
        add(prefix + part, img)


def tabs(prefix):
    for part, fill, edge in [('TabNormal', rgba('#E2E8F0'), PANEL_EDGE), ('TabHighlighted', WHITE, ACCENT)]:
        img = Image(96, 28)
        round_rect(img, 0, 0, 96, 34, 6, fill, edge, 1)
        add(prefix + part, img)
    top = Image(8, 2)
    top.shape(lambda x, y: True, PANEL_EDGE)
    add(prefix + 'Top', top)
    inner = Image(8, 2)
    inner.shape(lambda x, y: True, ACCENT)
    add(prefix + 'TopInner', inner)
    close_buttons(prefix + 'TabCloseBtn', 12, [DISABLED_DARK, CLOSE, CLOSE, DISABLED])
    # The row's highlighted close button keeps its historical part name.
    frames[:] = [(n.replace(prefix + 'TabCloseBtnHighlighted', prefix + 'TabCloseBtnHiglighted'), i)
                 for n, i in frames]


def build(out_dir):
    buttons('Button', 32, 32, 6)
    buttons('TextButton', 120, 36, 8)
    buttons('ComboboxButton', 24, 28, 5)
    close_buttons('CloseBtn', 16, [CLOSE, CLOSE_HOVER, CLOSE_PRESSED, DISABLED])
    close_buttons('PearlButton', 16, [ACCENT, ACCENT_HOVER, ACCENT_PRESSED, DISABLED])
    # The pearl button shows a dot, not a cross.
    for i, (name, _) in enumerate(frames):
        if name.startswith('PearlButton'):
            img = Image(16, 16)
            fill = dict(BUTTON_FILLS)[name[len('PearlButton'):]]
            img.shape(circle(8, 8, 8), fill)
            img.shape(circle(8, 8, 3), WHITE)
            frames[i] = (name, img)
    arrow_buttons('HorScrollLeft', 14, 'left')
    arrow_buttons('HorScrollRight', 14, 'right')
    arrow_buttons('VerScrollUp', 14, 'up')
    arrow_buttons('VerScrollDown', 14, 'down')
    scroll('HorScroll', True, 14)
    scroll('VerScroll', False, 14)
    check_boxes('Checkbox', 18, False)
    check_boxes('Radiobutton', 18, True)
    edit_box('EditBox', 28)
    edit_box('Combobox', 28)
    framed('Window', 8, 28, 8, PANEL, TITLE, PANEL_EDGE, 8)
    framed('Frame', 2, 2, 2, WHITE, None, FIELD_EDGE, 2)
    framed('TabControl', 4, 4, 4, WHITE, None, PANEL_EDGE, 4, inner=False)
    tab = Image(96, 28)
    round_rect(tab, 0, 0, 96, 34, 6, WHITE, PANEL_EDGE, 1)
    add('TabControlTab', tab)
    tabs('TabRow')
    lb = Image(24, 24)
    round_rect(lb, 0, 0, 24, 24, 5, WHITE, FIELD_EDGE, 1)
    add('ListBoxBackground', lb)
    grip = Image(12, 12)
    for k in range(1, 4):
        o = 3 * k
        grip.shape(segment(11 - o, 11, 11, 11 - o, 1.2), FIELD_EDGE)
    add('SizeDragHandle', grip)
    menu = Image(8, 24)
    round_rect(menu, 0, 0, 8, 24, 0, rgba('#E2E8F0'))
    add('MenuBarBackground', menu)

    # Pack into one atlas, rows of frames with a 1-pixel gap.
    width, x, y, row_h, placed = 256, 0, 0, 0, []
    for name, img in frames:
        if x + img.w > width:
            x, y, row_h = 0, y + row_h + 1, 0
        placed.append((name, img, x, y))
        x += img.w + 1
        row_h = max(row_h, img.h)
    height = y + row_h
    atlas = Image(width, height)
    for name, img, px, py in placed:
        for j in range(img.h):
            for i in range(img.w):
                atlas.px[(py + j) * width + px + i] = list(img.px[j * img.w + i])
    write_png(os.path.join(out_dir, 'skin.png'), atlas)
    with open(os.path.join(out_dir, 'skin.manifest'), 'w') as f:
        f.write('# The default GUI skin: one state per picture, cut from skin.png.\n')
        f.write('# Made by make_skin_art.py; built into guiskin.spr by the build.\n')
        f.write('version 3\npagesize 512\npagetype 1\npadding 1\n')
        for n, (name, img, px, py) in enumerate(placed, start=1):
            f.write('frame %d skin.png rect %d %d %d %d\n' % (n, px, py, img.w, img.h))
        for n, (name, img, px, py) in enumerate(placed, start=1):
            f.write('state %s %d:-1\n' % (name, n))


def write_png(path, img):
    raw = bytearray()
    for y in range(img.h):
        raw.append(0)
        for x in range(img.w):
            p = img.px[y * img.w + x]
            a = max(0, min(255, int(round(p[3] * 255))))
            raw.extend(bytes([max(0, min(255, int(round(c)))) if a else 0 for c in p[:3]]) + bytes([a]))
    def chunk(kind, data):
        c = struct.pack('>I', len(data)) + kind + data
        return c + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', img.w, img.h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(bytes(raw), 9)))
        f.write(chunk(b'IEND', b''))


if __name__ == '__main__':
    build(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
