#!/usr/bin/python3
"""Checks of the icon drawing and of the committed assets/icon.ico.

Run from the repository root:
    /usr/bin/python3 -m unittest discover -s tools/assets -p '*_test.py'
"""

import io
import math
import struct
import unittest

from PIL import Image

import draw_icon


def read_ico(data):
    """[(width, height, planes, bits, png bytes)] of an ICO file, in order."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1), "not an icon file"
    entries = []
    end = 6 + 16 * count
    for i in range(count):
        w, h, colours, zero, planes, bits, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        assert (colours, zero) == (0, 0)
        # The streams follow the directory back to back, in directory order.
        assert offset == end, f"entry {i} starts at {offset}, not {end}"
        end = offset + size
        entries.append((w, h, planes, bits, data[offset:end]))
    assert end == len(data), "bytes after the last image"
    return entries


class BarBoxesTest(unittest.TestCase):
    def test_at_design_size_the_bars_are_exactly_the_design(self):
        self.assertEqual(draw_icon.bar_boxes(52),
                         [(x, y, x + w, y + h) for x, y, w, h in draw_icon.BARS])

    def test_every_size_keeps_two_equal_point_mirrored_ls_inside_the_square(self):
        for size in draw_icon.SIZES:
            with self.subTest(size=size):
                bar1, bar2, bar3, bar4 = draw_icon.bar_boxes(size)
                widths = [r - l for l, t, r, b in (bar1, bar4)]
                heights = [b - t for l, t, r, b in (bar2, bar3)]
                self.assertEqual(len(set(widths + heights)), 1, "bars of unequal thickness")
                self.assertGreaterEqual(widths[0], 1)
                # Bar 3 is bar 2 turned about the same centre as bar 4 is bar 1.
                self.assertEqual(bar1[0] + bar4[2], bar2[0] + bar3[2])
                self.assertEqual(bar1[1] + bar4[3], bar2[1] + bar3[3])
                # The L's corner: bar 2 ends where bar 3 starts, in the middle.
                self.assertEqual(bar2[2], size // 2)
                self.assertEqual(bar3[0], size // 2)
                for l, t, r, b in (bar1, bar2, bar3, bar4):
                    self.assertTrue(0 < l < r < size and 0 < t < b < size)


class IconFileTest(unittest.TestCase):
    def setUp(self):
        self.entries = read_ico(draw_icon.OUTPUT.read_bytes())

    def test_five_rgba_png_images_of_the_listed_sizes(self):
        self.assertEqual([(w, h) for w, h, *_ in self.entries],
                         [(s, s) for s in draw_icon.SIZES])
        for w, h, planes, bits, png in self.entries:
            with self.subTest(size=w):
                self.assertEqual((planes, bits), (1, 32))
                self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
                # IHDR: 8 bits per sample, colour type 6 (RGBA).
                self.assertEqual(png[12:16], b"IHDR")
                self.assertEqual(struct.unpack(">IIBB", png[16:26]), (w, h, 8, 6))

    def test_committed_icon_is_what_the_script_draws(self):
        for (w, _, _, _, png), size in zip(self.entries, draw_icon.SIZES):
            with self.subTest(size=size):
                committed = Image.open(io.BytesIO(png)).convert("RGBA")
                self.assertEqual(committed.tobytes(), draw_icon.draw_mark(size).tobytes())

    def test_images_show_crisp_white_bars_on_the_square_with_cut_corners(self):
        for w, _, _, _, png in self.entries:
            with self.subTest(size=w):
                image = Image.open(io.BytesIO(png)).convert("RGBA")
                for corner in ((0, 0), (w - 1, 0), (0, w - 1), (w - 1, w - 1)):
                    self.assertLess(image.getpixel(corner)[3], 128, f"corner {corner} not cut")
                bars = draw_icon.bar_boxes(w)
                # Inside the corner radius every pixel is either bar white or
                # the square's colour: no smeared bar edges.
                inset = math.ceil(draw_icon.CORNER / 2 * w / draw_icon.UNITS)
                for y in range(inset, w - inset):
                    for x in range(inset, w - inset):
                        in_bar = any(l <= x < r and t <= y < b for l, t, r, b in bars)
                        expected = draw_icon.BAR if in_bar else draw_icon.SQUARE
                        self.assertEqual(image.getpixel((x, y)), expected, (x, y))

if __name__ == "__main__":
    unittest.main()
