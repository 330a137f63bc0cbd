#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The whole demonstration under a real X server: a background and a light map written by Pillow,
and the window's screenshot compared pixel for pixel with the picture computed here with numpy,
and with what zorv-preview saves of the same pictures. Where the demo fails, the preview fails
with the same line.

Usage: test_demo.py path/to/zorv build-folder
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import assert_same_picture, decode_pillow, lit, save, scene, tga  # noqa: E402
from xserver import XServer, show_and_close  # noqa: E402

ZORV = None
BUILD = None
PREVIEW = None


class Demo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = XServer().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def save(self, name, pixels, **options):
        save(self.folder.name, name, pixels, **options)

    def previewed(self, out):
        """Runs zorv-preview in the folder, without a display: its status and standard output."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([PREVIEW, out], cwd=self.folder.name, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        return result.returncode, result.stdout.decode()

    def shown(self):
        """Runs zorv until its first frames are up, takes a screenshot, closes it. The preview of
        the same pictures, in PNG and in TGA, is that screenshot."""
        shot, status, output = show_and_close(self.server, [ZORV], self.folder.name)
        self.assertEqual((status, output), (0, ""))
        if PREVIEW:
            for name in ("preview.png", "preview.TGA"):
                out = os.path.join(self.folder.name, name)
                self.assertEqual(self.previewed(out), (0, ""))
                preview = decode_pillow(out)
                assert_same_picture(self, preview[..., :3], shot)
                self.assertTrue((preview[..., 3] == 255).all())
                os.remove(out)
        return shot

    def test_lit_background_pixel_for_pixel(self):
        background, light = scene(640, 480, 1)
        self.save("background.tga", background)
        self.save("light.tga", light, compression="tga_rle")
        assert_same_picture(self, self.shown(), lit(background, light))

    def test_taller_images_show_their_first_rows(self):
        background, light = scene(640, 700, 2)
        self.save("background.tga", background, compression="tga_rle", orientation=1)
        self.save("light.tga", light[..., :3])
        assert_same_picture(self, self.shown(), lit(background, light))

    def test_other_sizes_are_cropped_and_padded(self):
        for (bw, bh), (lw, lh) in (((700, 300), (500, 600)), ((100, 50), (1000, 900))):
            with self.subTest(background=(bw, bh), light=(lw, lh)):
                background, _ = scene(bw, bh, 3)
                _, light = scene(lw, lh, 4)
                self.save("background.tga", background)
                self.save("light.tga", light)
                assert_same_picture(self, self.shown(), lit(background, light))

    def test_sample_images_of_the_build(self):
        for name in ("background.tga", "light.tga"):
            shutil.copy(os.path.join(BUILD, name), self.folder.name)
        expected = lit(decode_pillow(os.path.join(BUILD, "background.tga")),
                       decode_pillow(os.path.join(BUILD, "light.tga")))
        shot = self.shown()
        assert_same_picture(self, shot, expected)
        self.assertGreater(len(np.unique(shot.reshape(-1, 3), axis=0)), 1000)

    def run_failing(self):
        result = subprocess.run([ZORV], cwd=self.folder.name, env=self.server.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30)
        if PREVIEW:
            out = os.path.join(self.folder.name, "preview.png")
            self.assertEqual(self.previewed(out), (result.returncode, result.stdout.decode()))
            self.assertFalse(os.path.exists(out))
        return result.returncode, result.stdout.decode()

    def test_missing_light(self):
        background, _ = scene(640, 480, 5)
        self.save("background.tga", background)
        self.assertEqual(self.run_failing(), (1, "light.tga : Error while opening file\n"))

    def test_malformed_background(self):
        with open(os.path.join(self.folder.name, "background.tga"), "wb") as f:
            f.write(tga(2, 15, 0, 0))  # 15 bits per pixel
        self.save("light.tga", scene(640, 480, 6)[1])
        self.assertEqual(self.run_failing(), (1, "TGA background.tga : Wrong format\n"))

    def test_missing_background(self):
        self.assertEqual(self.run_failing(), (1, "background.tga : Error while opening file\n"))


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(2))
    ZORV = os.path.abspath(sys.argv.pop(1))
    # A build without the image libraries has no zorv-preview.
    PREVIEW = os.path.join(BUILD, "tools", "zorv-preview")
    PREVIEW = PREVIEW if os.path.exists(PREVIEW) else None
    unittest.main(verbosity=2)
