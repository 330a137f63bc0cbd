#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""tga_convert on pictures near the format's limits: gigabytes of colour, so these tests take a
while and run with the full suite (ctest's label "long").

Usage: test_large_pictures.py path/to/tga_convert
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import tga  # noqa: E402
from toolcase import ToolCase, main, measured  # noqa: E402


class LargePictures(ToolCase):
    def test_png_of_rows_as_wide_as_the_format_allows(self):
        # 65535 x 8193 in one colour: (4 x width + 1) x height, the bytes of PNG's filtered rows,
        # is past 2^31. The rows go out one at a time: beside the picture's 2 GiB, one row.
        width, height, colour = 65535, 8193, bytes([10, 20, 30, 255])  # blue, green, red, alpha
        pixels = width * height
        data = (bytes([0xFF]) + colour) * (pixels // 128) + bytes([0x80 | (pixels % 128 - 1)]) + colour
        source = self.write("wide.tga", tga(10, 32, width, height, data, descriptor=0x28))
        out = self.path("wide.png")
        status, output, _, peak = measured(self.tool, source, out, timeout=600)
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
    if os.environ.get("ZORV_SANITIZED"):
        print("skipped: gigabytes under the sanitizers take too long")
        sys.exit(0)
    main()
