#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""tga_convert.exe, the Windows build, under wine: file names in any script, read and written and
printed in UTF-8; the device names that Windows keeps written in place; read-only files refused.

Usage: test_tga_convert_wine.py path/to/tga_convert.exe
"""
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import decode_pillow, tga  # noqa: E402

TOOL = None


class WindowsNames(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.source = self.path("ünïcødé-图片.tga")
        with open(self.source, "wb") as f:
            f.write(tga(2, 32, 2, 1, bytes([1, 2, 3, 4, 5, 6, 7, 8])))

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def run_tool(self, *args):
        result = subprocess.run(["wine", TOOL, *args], cwd=self.folder.name, capture_output=True, timeout=120,
                                stdin=subprocess.DEVNULL, env=dict(os.environ, WINEDEBUG="-all"))
        return result.returncode, result.stdout.decode("utf-8").replace("\r\n", "\n")

    def test_names_in_any_script(self):
        self.assertEqual(self.run_tool("ünïcødé-图片.tga", "ünïcødé-图片.png"), (0, ""))
        np.testing.assert_array_equal(decode_pillow(self.path("ünïcødé-图片.png")),
                                      [[[3, 2, 1, 4], [7, 6, 5, 8]]])
        self.assertEqual(self.run_tool("ünïcødé-missing-图片.tga", "out.png"),
                         (1, "ünïcødé-missing-图片.tga : Error while opening file\n"))

    def test_pictures_of_every_kind(self):
        # The Windows build's own libpng and libjpeg-turbo (without SIMD) read as Pillow does.
        rng = np.random.default_rng(3)
        picture = Image.fromarray(rng.integers(0, 256, (23, 37, 3), dtype=np.uint8), "RGB")
        for name, options in (("photo.jpg", {"quality": 90}), ("photo.png", {}), ("photo.bmp", {})):
            with self.subTest(name):
                picture.save(self.path(name), **options)
                self.assertEqual(self.run_tool(name, name + ".png"), (0, ""))
                np.testing.assert_array_equal(decode_pillow(self.path(name + ".png")), decode_pillow(self.path(name)))

    def test_device_names_are_written_in_place(self):
        for name in ("NUL", "nul", "nul.tga"):
            with self.subTest(name=name):
                self.assertEqual(self.run_tool("--format", "tga", "ünïcødé-图片.tga", name), (0, ""))
                self.assertEqual(sorted(os.listdir(self.folder.name)), ["ünïcødé-图片.tga"])

    def test_read_only_files_are_refused(self):
        target = self.path("read-only.tga")
        with open(target, "wb") as f:
            f.write(b"old")
        os.chmod(target, 0o444)  # what wine shows as the read-only attribute
        self.assertEqual(self.run_tool("ünïcødé-图片.tga", "read-only.tga"),
                         (1, "read-only.tga : Error while opening file\n"))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"old")


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
