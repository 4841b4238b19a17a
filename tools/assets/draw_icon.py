#!/usr/bin/python3
"""Draws assets/icon.ico, the program's icon group: the brand mark at 16, 24,
32, 48 and 64 pixels, each image a 32-bit RGBA PNG inside the ICO container.

The mark is designed on a 52 × 52 unit square: a rounded square with a corner
ellipse of 14 units and four white bars forming two point-mirrored L shapes.
Each size is drawn on its own. The rounded square is drawn eight times larger
and scaled down, which gives its corners smooth, even edges; the bars are
placed on whole pixels instead, because at 16 pixels a bar is little more than
one pixel wide and a scaled-down bar would smear into two grey columns.

Run from the repository root: /usr/bin/python3 tools/assets/draw_icon.py
"""

import io
import pathlib
import struct
import sys

from PIL import Image, ImageDraw

SIZES = (16, 24, 32, 48, 64)
SUPERSAMPLE = 8
UNITS = 52
CORNER = 14  # width and height of the corner ellipse, in units
SQUARE = (69, 52, 178, 255)
BAR = (255, 255, 255, 255)
# (x, y, w, h) in units from the square's top-left corner.
BARS = ((12, 14, 4, 22), (12, 32, 14, 4), (26, 14, 14, 4), (36, 14, 4, 22))

OUTPUT = pathlib.Path(__file__).resolve().parents[2] / "assets" / "icon.ico"


def bar_boxes(size):
    """Pixel boxes (left, top, right, bottom), right and bottom exclusive.

    The first L (bars 1 and 2) is snapped to the pixel grid, every bar keeps
    one common thickness of at least a pixel, and the second L is the first
    one turned half a turn about the mark's centre, so both halves stay the
    same shape at every size. The centre is (26, 25) units: the bars span
    units 14 to 36 vertically, one unit above the square's middle.
    """
    k = size / UNITS

    def px(units):
        return round(units * k)

    thick = max(1, px(4))
    # Twice the centre, in pixels; mirroring x is then x -> mx - x.
    mx, my = px(52), px(50)
    left, top, corner_x, bottom = px(12), px(14), px(26), px(36)
    bar1 = (left, top, left + thick, bottom)
    bar2 = (left, bottom - thick, corner_x, bottom)

    def turned(box):
        l, t, r, b = box
        return (mx - r, my - b, mx - l, my - t)

    return [bar1, bar2, turned(bar2), turned(bar1)]


def draw_mark(size):
    big = size * SUPERSAMPLE
    coverage = Image.new("L", (big, big), 0)
    ImageDraw.Draw(coverage).rounded_rectangle(
        (0, 0, big - 1, big - 1), radius=CORNER / 2 * big / UNITS, fill=255)
    # Only the coverage is scaled: the edge pixels keep the square's exact
    # colour and differ in alpha alone, with no rounding drift in the colour.
    image = Image.new("RGBA", (size, size), SQUARE)
    image.putalpha(coverage.resize((size, size), Image.BOX))
    draw = ImageDraw.Draw(image)
    for l, t, r, b in bar_boxes(size):
        draw.rectangle((l, t, r - 1, b - 1), fill=BAR)
    return image


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=True)
    return out.getvalue()


def ico_bytes(images):
    """ICONDIR, one ICONDIRENTRY per image, then the PNG streams in order."""
    blobs = [png_bytes(image) for image in images]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for image, blob in zip(images, blobs):
        width, height = image.size
        # A width or height of 256 is stored as 0; none of ours is that big.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                               len(blob), offset)
        offset += len(blob)
    return header + entries + b"".join(blobs)


def main():
    images = [draw_mark(size) for size in SIZES]
    OUTPUT.write_bytes(ico_bytes(images))
    print(f"wrote {OUTPUT} ({OUTPUT.stat().st_size} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
