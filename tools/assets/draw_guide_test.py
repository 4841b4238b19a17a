#!/usr/bin/python3
"""Checks of the committed assets/guide.jpg: the form the installer's JPEG
decoder expects, and that it is what draw_guide.py draws today.

Run from the repository root:
    /usr/bin/python3 -m unittest discover -s tools/assets -p '*_test.py'
"""

import io
import unittest

from PIL import Image, ImageChops

import draw_guide


def segments(data):
    """(marker, payload) of every marker segment up to the first scan."""
    assert data[:2] == b"\xff\xd8", "no start of image"
    out = []
    i = 2
    while True:
        assert data[i] == 0xFF, f"no marker at {i}"
        marker = data[i + 1]
        length = int.from_bytes(data[i + 2:i + 4], "big")
        out.append((marker, data[i + 4:i + 2 + length]))
        if marker == 0xDA:
            return out
        i += 2 + length


def table_count(payload, body_size):
    """Tables in a DQT or DHT segment; body_size gives one table's size after its id byte."""
    count = 0
    i = 0
    while i < len(payload):
        i += 1 + body_size(payload, i)
        count += 1
    assert i == len(payload)
    return count


class GuideFileTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = draw_guide.OUTPUT.read_bytes()
        cls.segments = segments(cls.data)

    def of(self, marker):
        return [payload for m, payload in self.segments if m == marker]

    def test_baseline_jfif_420_with_standard_table_counts(self):
        (app0,) = self.of(0xE0)
        self.assertEqual(app0[:7], b"JFIF\x00\x01\x01")
        frames = [m for m, _ in self.segments if 0xC0 <= m <= 0xCF and m not in (0xC4, 0xC8, 0xCC)]
        self.assertEqual(frames, [0xC0], "not a single baseline frame")
        (sof,) = self.of(0xC0)
        precision = sof[0]
        height, width = int.from_bytes(sof[1:3], "big"), int.from_bytes(sof[3:5], "big")
        components = [(sof[6 + 3 * k], sof[7 + 3 * k]) for k in range(sof[5])]
        self.assertEqual((precision, width, height), (8, 1280, 545))
        self.assertEqual(components, [(1, 0x22), (2, 0x11), (3, 0x11)])
        # 8-bit quantisation tables are 64 bytes; Huffman tables 16 counts plus symbols.
        dqt = sum(table_count(p, lambda b, i: 64 if b[i] >> 4 == 0 else 128)
                  for p in self.of(0xDB))
        dht = sum(table_count(p, lambda b, i: 16 + sum(b[i + 1:i + 17])) for p in self.of(0xC4))
        self.assertEqual((dqt, dht), (2, 4))
        self.assertEqual(len(self.of(0xDA)), 1)
        self.assertEqual(self.data.count(b"\xff\xda"), 1, "more than one scan")

    def test_committed_picture_is_what_the_script_draws(self):
        encoded = io.BytesIO()
        draw_guide.save(draw_guide.draw(), encoded)
        drawn = Image.open(encoded).convert("RGB")
        committed = Image.open(draw_guide.OUTPUT).convert("RGB")
        self.assertEqual(committed.size, drawn.size)
        # Another libjpeg build may round a few samples differently; a changed
        # drawing moves whole shapes and changes pixels by far more than that.
        red, green, blue = ImageChops.difference(committed, drawn).split()
        worst = ImageChops.lighter(ImageChops.lighter(red, green), blue)
        changed = sum(worst.histogram()[49:])
        self.assertLess(changed, 50, f"{changed} pixels differ; rerun draw_guide.py")


if __name__ == "__main__":
    unittest.main()
