#!/usr/bin/python3
"""zorv.exe, the Windows build, under wine in a private Xvfb: its window is "Zorv", 640 x 480, and
shows the lit background pixel for pixel; closing it ends it with status 0.

Usage: test_wine.py path/to/zorv.exe
"""
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_demo import lit, scene  # noqa: E402
from xserver import XServer, finish  # noqa: E402

ZORV = None


class Wine(unittest.TestCase):
    def test_lit_background_pixel_for_pixel(self):
        # Opaque pictures: how a texture with alpha blends over the last frame differs between
        # renderers.
        with tempfile.TemporaryDirectory() as folder, XServer() as server:
            background, light = scene(640, 480, 7)
            Image.fromarray(background, "RGBA").save(os.path.join(folder, "background.tga"), compression="tga_rle")
            Image.fromarray(light[..., :3], "RGB").save(os.path.join(folder, "light.tga"))
            env = dict(server.env, WINEDEBUG="-all")
            zorv = subprocess.Popen(["wine", ZORV], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                window, shot = server.settled_screenshot("Zorv", os.path.join(folder, "shot.png"), timeout=120)
                geometry = window.get_geometry()
                self.assertEqual((geometry.width, geometry.height), (640, 480))
                expected = lit(background, light)
                wrong = np.argwhere(shot != expected)
                self.assertEqual(len(wrong), 0, f"first wrong value at {wrong[:1].tolist()}")
                server.close_window(window)
                status, out = finish(zorv, timeout=60)
                self.assertEqual((status, out.replace("\r\n", "\n")), (0, ""))
            finally:
                if zorv.poll() is None:
                    zorv.kill()
                zorv.communicate()

    @unittest.skipUnless(os.environ.get("ZORV_UNPACKED"), "for a zorv.exe unpacked from the zip, with its samples")
    def test_unpacked_zip_shows_its_samples(self):
        folder = os.path.dirname(ZORV)
        with Image.open(os.path.join(folder, "background.tga")) as b, Image.open(os.path.join(folder, "light.tga")) as l:
            expected = lit(np.array(b.convert("RGBA")), np.array(l.convert("RGBA")))
        with XServer() as server, tempfile.TemporaryDirectory() as scratch:
            zorv = subprocess.Popen(["wine", ZORV], cwd=folder, env=dict(server.env, WINEDEBUG="-all"),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                window, shot = server.settled_screenshot("Zorv", os.path.join(scratch, "shot.png"), timeout=120)
                self.assertEqual(len(np.argwhere(shot != expected)), 0)
                server.close_window(window)
                self.assertEqual(finish(zorv, timeout=60)[0], 0)
            finally:
                if zorv.poll() is None:
                    zorv.kill()
                zorv.communicate()

    def test_a_missing_picture_prints_its_line(self):
        with tempfile.TemporaryDirectory() as folder, XServer() as server:
            result = subprocess.run(["wine", ZORV], cwd=folder, env=dict(server.env, WINEDEBUG="-all"),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            self.assertEqual((result.returncode, result.stdout.decode().replace("\r\n", "\n")),
                             (1, "background.tga : Error while opening file\n"))


if __name__ == "__main__":
    ZORV = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
