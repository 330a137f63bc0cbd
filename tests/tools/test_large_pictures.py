#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""tga_convert on pictures near the format's limits: gigabytes of colour, so these tests take a
while and run with the full suite (ctest's label "long").

Usage: test_large_pictures.py path/to/tga_convert
"""
import os
import resource
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import tga  # noqa: E402

TOOL = None


def peak_rss_of(command):
    """Runs command; its status, standard output and peak resident memory in bytes."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    result = subprocess.run(command, capture_output=True, timeout=600)
    after = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return result.returncode, result.stdout.decode(), max(before, after) * 1024


class LargePictures(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def test_png_of_rows_as_wide_as_the_format_allows(self):
        # 65535 x 8193 in one colour: (4 x width + 1) x height, the bytes of PNG's filtered rows,
        # is past 2^31. The rows go out one at a time: beside the picture's 2 GiB, one row.
        width, height, colour = 65535, 8193, bytes([10, 20, 30, 255])  # blue, green, red, alpha
        pixels = width * height
        data = (bytes([0xFF]) + colour) * (pixels // 128) + bytes([0x80 | (pixels % 128 - 1)]) + colour
        source, out = os.path.join(self.folder.name, "wide.tga"), os.path.join(self.folder.name, "wide.png")
        with open(source, "wb") as f:
            f.write(tga(10, 32, width, height, data, descriptor=0x28))
        status, output, peak = peak_rss_of([TOOL, source, out])
        self.assertEqual((status, output), (0, ""))
        self.assertLess(peak, pixels * 4 + (64 << 20))

        # netpbm's decoder, row by row: every pixel red 30, green 20, blue 10, alpha 255.
        decoder = subprocess.Popen(["pngtopam", "-alphapam", out], stdout=subprocess.PIPE)
        header = b""
        while not header.endswith(b"ENDHDR\n"):
            header += decoder.stdout.read(1)
        self.assertIn(f"WIDTH {width}\nHEIGHT {height}\nDEPTH 4\nMAXVAL 255\n".encode(), header)
        row = bytes([30, 20, 10, 255]) * width
        for y in range(height):
            self.assertEqual(decoder.stdout.read(len(row)), row, f"row {y}")
        self.assertEqual(decoder.stdout.read(), b"")
        self.assertEqual(decoder.wait(), 0)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    if os.environ.get("ZORV_SANITIZED"):
        print("skipped: gigabytes under the sanitizers take too long")
        sys.exit(0)
    unittest.main(verbosity=2)
