#!/usr/bin/python3
"""The whole demonstration under a real X server: a background and a light map written by Pillow,
and the window's screenshot compared pixel for pixel with the picture computed here with numpy.

Usage: test_demo.py path/to/zorv build-folder
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from xserver import XServer, finish, start_zorv  # noqa: E402

ZORV = None
BUILD = None


def lit(background, light):
    """The expected window: the 640 x 480 top-left of the background, each channel times the light's
    red over 255, truncated; opaque black past the background, black past the light."""
    frame = np.zeros((480, 640, 3), np.int64)
    bh, bw = min(background.shape[0], 480), min(background.shape[1], 640)
    lh, lw = min(light.shape[0], bh), min(light.shape[1], bw)
    red = light[:lh, :lw, 0].astype(np.int64)
    frame[:lh, :lw] = background[:lh, :lw, :3].astype(np.int64) * red[..., None] // 255
    return frame.astype(np.uint8)


def scene(width, height, seed):
    """An opaque background with every value of every channel somewhere, and a light map whose
    green, blue and alpha are noise that must have no effect."""
    rng = np.random.default_rng(seed)
    background = rng.integers(0, 256, (height, width, 4), dtype=np.uint8)
    background[..., 3] = 255
    y, x = np.mgrid[0:height, 0:width]
    light = rng.integers(0, 256, (height, width, 4), dtype=np.uint8)
    light[..., 0] = (x + 3 * y) % 256
    return background, light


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
        mode = "RGBA" if pixels.shape[2] == 4 else "RGB"
        Image.fromarray(pixels, mode).save(os.path.join(self.folder.name, name), **options)

    def shown(self):
        """Runs zorv until its first frames are up, takes a screenshot, closes it."""
        zorv = start_zorv(ZORV, self.folder.name, self.server)
        try:
            window, shot = self.server.settled_screenshot("Zorv", os.path.join(self.folder.name, "shot.png"))
            self.server.close_window(window)
            self.assertEqual(finish(zorv), (0, ""))
        finally:
            if zorv.poll() is None:
                zorv.kill()
            zorv.communicate()
        return shot

    def assertPicture(self, shot, expected):
        self.assertEqual(shot.shape, expected.shape)
        wrong = np.argwhere(shot != expected)
        if len(wrong):
            y, x, _ = wrong[0]
            self.fail(f"{len(wrong)} values differ; first at ({x}, {y}): shown {shot[y, x].tolist()}, "
                      f"expected {expected[y, x].tolist()}")

    def test_lit_background_pixel_for_pixel(self):
        background, light = scene(640, 480, 1)
        self.save("background.tga", background)
        self.save("light.tga", light, compression="tga_rle")
        self.assertPicture(self.shown(), lit(background, light))

    def test_taller_images_show_their_first_rows(self):
        background, light = scene(640, 700, 2)
        self.save("background.tga", background, compression="tga_rle", orientation=1)
        self.save("light.tga", light[..., :3])
        self.assertPicture(self.shown(), lit(background, light))

    def test_other_sizes_are_cropped_and_padded(self):
        for (bw, bh), (lw, lh) in (((700, 300), (500, 600)), ((100, 50), (1000, 900))):
            with self.subTest(background=(bw, bh), light=(lw, lh)):
                background, _ = scene(bw, bh, 3)
                _, light = scene(lw, lh, 4)
                self.save("background.tga", background)
                self.save("light.tga", light)
                self.assertPicture(self.shown(), lit(background, light))

    def test_sample_images_of_the_build(self):
        for name in ("background.tga", "light.tga"):
            shutil.copy(os.path.join(BUILD, name), self.folder.name)
        with Image.open(os.path.join(BUILD, "background.tga")) as b, Image.open(os.path.join(BUILD, "light.tga")) as l:
            expected = lit(np.array(b.convert("RGBA")), np.array(l.convert("RGBA")))
        shot = self.shown()
        self.assertPicture(shot, expected)
        self.assertGreater(len(np.unique(shot.reshape(-1, 3), axis=0)), 1000)

    def run_failing(self):
        result = subprocess.run([ZORV], cwd=self.folder.name, env=self.server.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30)
        return result.returncode, result.stdout.decode()

    def test_missing_light(self):
        background, _ = scene(640, 480, 5)
        self.save("background.tga", background)
        self.assertEqual(self.run_failing(), (1, "light.tga : Error while opening file\n"))

    def test_malformed_background(self):
        with open(os.path.join(self.folder.name, "background.tga"), "wb") as f:
            f.write(bytes([0, 0, 2] + [0] * 13 + [15, 0x20]))  # 15 bits per pixel
        self.save("light.tga", scene(640, 480, 6)[1])
        self.assertEqual(self.run_failing(), (1, "TGA background.tga : Wrong format\n"))

    def test_missing_background(self):
        self.assertEqual(self.run_failing(), (1, "background.tga : Error while opening file\n"))


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(2))
    ZORV = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
