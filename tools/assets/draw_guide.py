#!/usr/bin/python3
"""Draws assets/guide.jpg, the launch picture shown after an install.

A mock of the host's dark Chinese interface with the Window menu open, its
Extensions submenu beside it and our panel's entry framed, three numbered
marks joined by arrows, and a caption band telling the user to restart the
host first. Everything is drawn here; nothing is taken from a screenshot.

The picture is drawn at twice its size and scaled down, which gives smooth
edges to circles, arrows and text (Pillow draws shapes without anti-aliasing).

Run from the repository root: /usr/bin/python3 tools/assets/draw_guide.py
The build draws the picture for the menu text of the panel it embeds:
    draw_guide.py --menu TEXT --out FILE
The same text gives the same bytes with the same Pillow build.
"""

import argparse
import math
import pathlib
import sys

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 1280, 545
SUPERSAMPLE = 2

FONT_REGULAR = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
FONT_BOLD = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
# Face index of Simplified Chinese within Noto's collections; the Japanese
# face at index 0 draws some shared characters with other glyph shapes.
FONT_INDEX_SC = 2

OUTPUT = pathlib.Path(__file__).resolve().parents[2] / "assets" / "guide.jpg"

PANEL_NAME = "Pelmora_Ae模板表达式修复脚本V5.0"
MENU_BAR_ITEMS = ["文件", "编辑", "合成", "图层", "效果", "动画", "视图", "窗口", "帮助"]
OPEN_MENU = "窗口"
EXTENSIONS = "扩展"
# (label, shortcut, has submenu); None is a separator.
WINDOW_MENU = [
    ("工作区", "", True),
    ("查找扩展功能…", "", False),
    None,
    (EXTENSIONS, "", True),
    None,
    ("信息", "Ctrl+2", False),
    ("元数据", "", False),
    ("字符", "Ctrl+6", False),
    ("对齐", "", False),
    ("效果和预设", "Ctrl+5", False),
    ("段落", "Ctrl+7", False),
    ("预览", "Ctrl+3", False),
]
CAPTION_WHITE = "安装后请重启 AE，"
CAPTION_YELLOW = "再从「窗口 → 扩展」打开 Pelmora"

# Colours of the host's dark skin, and of our marks.
WORKSPACE = (29, 29, 29)
PANEL = (35, 35, 35)
PANEL_HEADER = (44, 44, 44)
PANEL_LINE = (52, 52, 52)
MENU_BAR = (43, 43, 43)
MENU_BAR_TEXT = (214, 214, 214)
MENU = (50, 50, 50)
MENU_BORDER = (74, 74, 74)
MENU_TEXT = (226, 226, 226)
MENU_DIM_TEXT = (150, 150, 150)
MENU_SEPARATOR = (72, 72, 72)
HIGHLIGHT = (38, 112, 214)
HIGHLIGHT_TEXT = (255, 255, 255)
MARK = (255, 206, 0)
MARK_TEXT = (20, 20, 20)
OUTLINE = (0, 0, 0)
BAND_TOP = (18, 44, 104)
BAND_BOTTOM = (9, 25, 66)
WHITE = (255, 255, 255)

MENU_BAR_HEIGHT = 50
MENU_BAR_FONT = 22
MENU_ITEM_PADDING = 11
MENU_FONT = 21
MENU_ROW = 36
MENU_SEPARATOR_ROW = 11
MENU_PADDING = 6
MENU_GUTTER = 34
SUBMENU_FONT = 24
SUBMENU_ROW = 46
SUBMENU_GUTTER = 58
MARK_RADIUS = 19
BAND_HEIGHT = 108
CAPTION_FONT = 48


def font(bold, size):
    return ImageFont.truetype(FONT_BOLD if bold else FONT_REGULAR, size * SUPERSAMPLE,
                              index=FONT_INDEX_SC)


class Canvas:
    """Pillow drawing in picture units; every call scales to the supersampled image."""

    def __init__(self):
        self.image = Image.new("RGB", (WIDTH * SUPERSAMPLE, HEIGHT * SUPERSAMPLE), WORKSPACE)
        self.draw = ImageDraw.Draw(self.image)

    @staticmethod
    def _s(values):
        return [v * SUPERSAMPLE for v in values]

    def rect(self, box, fill, outline=None, width=1, radius=0):
        if radius:
            self.draw.rounded_rectangle(self._s(box), radius * SUPERSAMPLE, fill=fill,
                                        outline=outline, width=width * SUPERSAMPLE)
        else:
            self.draw.rectangle(self._s(box), fill=fill, outline=outline,
                                width=width * SUPERSAMPLE)

    def ellipse(self, box, fill, outline=None, width=1):
        self.draw.ellipse(self._s(box), fill=fill, outline=outline, width=width * SUPERSAMPLE)

    def polygon(self, points, fill):
        self.draw.polygon([(x * SUPERSAMPLE, y * SUPERSAMPLE) for x, y in points], fill=fill)

    def line(self, points, fill, width):
        self.draw.line([(x * SUPERSAMPLE, y * SUPERSAMPLE) for x, y in points], fill=fill,
                       width=round(width * SUPERSAMPLE), joint="curve")

    def text_width(self, text, bold, size):
        return font(bold, size).getlength(text) / SUPERSAMPLE

    def text(self, xy, text, fill, bold=False, size=MENU_FONT, anchor="lm"):
        x, y = xy
        self.draw.text((x * SUPERSAMPLE, y * SUPERSAMPLE), text, fill=fill,
                       font=font(bold, size), anchor=anchor)

    def finish(self):
        return self.image.resize((WIDTH, HEIGHT), Image.LANCZOS)


def draw_workspace(c):
    """The panels behind the menus, kept dim so the menus stand out."""
    top = MENU_BAR_HEIGHT + 4
    # Project panel on the left.
    c.rect((4, top, 300, HEIGHT), PANEL)
    c.rect((4, top, 300, top + 30), PANEL_HEADER)
    c.text((16, top + 15), "项目", MENU_DIM_TEXT, size=17)
    c.rect((12, top + 42, 92, top + 88), (60, 60, 60))
    c.text((104, top + 54), "合成 1", MENU_DIM_TEXT, size=16)
    c.text((104, top + 76), "1920 × 1080 (1.00)", (110, 110, 110), size=14)
    rows = ["名称", "合成 1", "素材", "纯色"]
    for i, name in enumerate(rows):
        y = top + 108 + i * 30
        c.rect((4, y, 300, y + 1), PANEL_LINE)
        c.text((34 if i else 16, y + 15), name, MENU_DIM_TEXT if i else (120, 120, 120), size=16)
        if i:
            c.rect((14, y + 8, 28, y + 22), (88, 78, 150) if i == 1 else (92, 92, 92), radius=2)

    # Composition viewer in the middle.
    c.rect((304, top, WIDTH - 4, HEIGHT), PANEL)
    c.rect((304, top, WIDTH - 4, top + 30), PANEL_HEADER)
    c.text((316, top + 15), "合成 合成 1", MENU_DIM_TEXT, size=17)
    c.rect((380, top + 58, WIDTH - 80, HEIGHT - 20), (18, 18, 18))
    c.rect((420, top + 84, WIDTH - 120, HEIGHT - 40), (24, 24, 24))


def draw_menu_bar(c):
    """Returns the box of the open menu's title."""
    c.rect((0, 0, WIDTH, MENU_BAR_HEIGHT), MENU_BAR)
    c.rect((0, MENU_BAR_HEIGHT, WIDTH, MENU_BAR_HEIGHT + 1), (20, 20, 20))
    x = 14
    open_box = None
    for label in MENU_BAR_ITEMS:
        w = c.text_width(label, False, MENU_BAR_FONT) + 2 * MENU_ITEM_PADDING
        if label == OPEN_MENU:
            # The open title carries mark 1 inside its highlight, to the right
            # of the text, so the mark cannot be read as belonging to a
            # neighbour.
            open_box = (x, 4, x + w + 2 * MARK_RADIUS + 8, MENU_BAR_HEIGHT)
            c.rect(open_box, HIGHLIGHT, radius=3)
            c.text((x + MENU_ITEM_PADDING, MENU_BAR_HEIGHT / 2 + 1), label, HIGHLIGHT_TEXT,
                   size=MENU_BAR_FONT)
            x = open_box[2]
        else:
            c.text((x + MENU_ITEM_PADDING, MENU_BAR_HEIGHT / 2 + 1), label, MENU_BAR_TEXT,
                   size=MENU_BAR_FONT)
            x += w
    return open_box


def submenu_arrow(c, right, cy, fill):
    c.polygon([(right - 18, cy - 6), (right - 18, cy + 6), (right - 11, cy)], fill)


def draw_window_menu(c, left, top):
    """Returns the menu's box and the box of the Extensions row."""
    label_width = max(c.text_width(e[0], False, MENU_FONT) for e in WINDOW_MENU if e)
    width = MENU_GUTTER + label_width + 110
    height = MENU_PADDING * 2 + sum(MENU_ROW if e else MENU_SEPARATOR_ROW for e in WINDOW_MENU)
    box = (left, top, left + width, top + height)
    # A soft shadow as the host's menus have, then the menu itself.
    c.rect((left + 4, top + 4, box[2] + 6, box[3] + 6), (12, 12, 12))
    c.rect(box, MENU, outline=MENU_BORDER)
    y = top + MENU_PADDING
    extensions_row = None
    for entry in WINDOW_MENU:
        if entry is None:
            c.rect((left + 10, y + 5, box[2] - 10, y + 6), MENU_SEPARATOR)
            y += MENU_SEPARATOR_ROW
            continue
        label, shortcut, has_submenu = entry
        row = (left + 3, y, box[2] - 3, y + MENU_ROW)
        cy = y + MENU_ROW / 2
        colour = MENU_TEXT
        if label == EXTENSIONS:
            extensions_row = row
            c.rect(row, HIGHLIGHT)
            colour = HIGHLIGHT_TEXT
        c.text((left + MENU_GUTTER, cy), label, colour)
        if shortcut:
            c.text((box[2] - 20, cy), shortcut, MENU_DIM_TEXT, size=17, anchor="rm")
        if has_submenu:
            submenu_arrow(c, box[2], cy, colour)
        y += MENU_ROW
    return box, extensions_row


def draw_extensions_menu(c, left, row_top, panel_name):
    """Returns the box of our panel's entry (the framed one)."""
    entries = ["表达式速查", panel_name]
    text_width = max(c.text_width(e, True, SUBMENU_FONT) for e in entries)
    width = SUBMENU_GUTTER + text_width + 26
    top = row_top - MENU_PADDING
    box = (left, top, left + width, top + 2 * MENU_PADDING + len(entries) * SUBMENU_ROW)
    if box[2] > WIDTH - 6:
        raise ValueError(f"the menu text is {round(box[2] - WIDTH + 6)} units too wide for the picture")
    c.rect((left + 4, top + 4, box[2] + 6, box[3] + 6), (12, 12, 12))
    c.rect(box, MENU, outline=MENU_BORDER)
    framed = None
    for i, label in enumerate(entries):
        y = top + MENU_PADDING + i * SUBMENU_ROW
        cy = y + SUBMENU_ROW / 2
        if i == len(entries) - 1:
            framed = (left + 5, y + 2, box[2] - 5, y + SUBMENU_ROW - 2)
            c.rect(framed, (58, 52, 30), outline=MARK, width=3, radius=5)
            c.text((left + SUBMENU_GUTTER, cy), label, WHITE, bold=True, size=SUBMENU_FONT)
        else:
            c.text((left + SUBMENU_GUTTER, cy), label, MENU_TEXT, size=SUBMENU_FONT - 2)
    return framed


def draw_mark(c, centre, number):
    x, y = centre
    r = MARK_RADIUS
    c.ellipse((x - r - 2, y - r - 2, x + r + 2, y + r + 2), OUTLINE)
    c.ellipse((x - r, y - r, x + r, y + r), MARK)
    c.text((x, y + 1), str(number), MARK_TEXT, bold=True, size=26, anchor="mm")


def bezier(p0, p1, p2, p3, steps=48):
    points = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        points.append((u**3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t**3 * p3[0],
                       u**3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t**3 * p3[1]))
    return points


def draw_arrow(c, points):
    """A line through points with a head at its end, outlined in black."""
    (x1, y1), (x2, y2) = points[max(0, len(points) - 4)], points[-1]
    angle = math.atan2(y2 - y1, x2 - x1)

    def head(length, spread, grow):
        tip = (x2 + grow * math.cos(angle), y2 + grow * math.sin(angle))
        return [tip] + [(tip[0] - length * math.cos(angle + side * spread),
                         tip[1] - length * math.sin(angle + side * spread)) for side in (-1, 1)]

    # The shaft stops inside the head so its blunt end does not poke out.
    shaft = points[:-1] + [(x2 - 12 * math.cos(angle), y2 - 12 * math.sin(angle))]
    c.line(shaft, OUTLINE, 9)
    c.polygon(head(24, 0.5, 3), OUTLINE)
    c.line(shaft, MARK, 5)
    c.polygon(head(19, 0.45, 0), MARK)


def draw_caption_band(c):
    top = HEIGHT - BAND_HEIGHT
    for y in range(top, HEIGHT):
        t = (y - top) / (BAND_HEIGHT - 1)
        colour = tuple(round(a + (b - a) * t) for a, b in zip(BAND_TOP, BAND_BOTTOM))
        c.rect((0, y, WIDTH, y + 1), colour)
    c.rect((0, top, WIDTH, top + 3), MARK)
    white_width = c.text_width(CAPTION_WHITE, True, CAPTION_FONT)
    total = white_width + c.text_width(CAPTION_YELLOW, True, CAPTION_FONT)
    assert total <= WIDTH - 60, "the caption does not fit"
    x = (WIDTH - total) / 2
    cy = top + 3 + (BAND_HEIGHT - 3) / 2
    c.text((x, cy), CAPTION_WHITE, WHITE, bold=True, size=CAPTION_FONT)
    c.text((x + white_width, cy), CAPTION_YELLOW, MARK, bold=True, size=CAPTION_FONT)


def draw(panel_name=PANEL_NAME):
    c = Canvas()
    draw_workspace(c)
    title = draw_menu_bar(c)
    menu, extensions_row = draw_window_menu(c, title[0], MENU_BAR_HEIGHT)
    framed = draw_extensions_menu(c, menu[2] - 2, extensions_row[1], panel_name)

    mark1 = (title[2] - MARK_RADIUS - 6, MENU_BAR_HEIGHT / 2 + 2)
    # Mark 2 sits between the label and the submenu arrow, far enough from
    # mark 3 for the arrow between them to read as one.
    mark2 = (extensions_row[2] - 62, (extensions_row[1] + extensions_row[3]) / 2)
    mark3 = (framed[0] + 8 + MARK_RADIUS, (framed[1] + framed[3]) / 2)

    gap = MARK_RADIUS + 6
    draw_arrow(c, bezier((mark1[0] + 4, mark1[1] + gap), (mark1[0] + 30, mark1[1] + 80),
                         (mark2[0], mark2[1] - 70), (mark2[0], mark2[1] - gap)))
    draw_arrow(c, bezier((mark2[0] + gap - 2, mark2[1] + 4), (mark2[0] + 50, mark2[1] + 16),
                         (mark3[0] - 50, mark3[1]), (mark3[0] - gap, mark3[1])))

    draw_mark(c, mark1, 1)
    draw_mark(c, mark2, 2)
    draw_mark(c, mark3, 3)
    draw_caption_band(c)
    return c.finish()


def save(image, target):
    # Baseline with 4:2:0 and the standard tables, the form every JPEG
    # decoder reads: no progressive scan, no optimised Huffman tables.
    image.save(target, "JPEG", quality=90, subsampling=2, optimize=False, progressive=False)


def main():
    parser = argparse.ArgumentParser(description="Draws the launch picture.")
    parser.add_argument("--menu", default=PANEL_NAME, help="the panel's menu text")
    parser.add_argument("--out", type=pathlib.Path, default=OUTPUT, help="the JPEG to write")
    args = parser.parse_args()
    try:
        image = draw(args.menu)
    except ValueError as e:
        print(f"draw_guide.py: {e}", file=sys.stderr)
        return 1
    save(image, args.out)
    print(f"wrote {args.out} ({args.out.stat().st_size} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
