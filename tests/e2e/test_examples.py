#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The examples, built in the tree, as their users run them: the windowed ones in a real X server,
each window pixel for pixel against what it must show (the spotlight after the pointer moves), and
the one without a window by the files it writes, read back by Pillow.

Usage: test_examples.py build-folder
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import assert_same_picture, decode_pillow, lit, save, scene  # noqa: E402
from xserver import XServer, finish, start  # noqa: E402

BUILD = None
IMAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "images")


def spot(x0, y0, radius=150):
    """The spotlight example's light map about (x0, y0): red 255 at the centre down to 0 at the
    radius, with the square of the distance, in integers."""
    y, x = np.mgrid[0:480, 0:640].astype(np.int64)
    distance = (x - x0) ** 2 + (y - y0) ** 2
    red = np.where(distance >= radius * radius, 0, 255 - distance * 255 // (radius * radius))
    light = np.zeros((480, 640, 4), np.uint8)
    light[..., 0] = red
    return light


def program(name):
    return os.path.join(BUILD, "examples", name)


class WindowedExamples(unittest.TestCase):
    """The examples that open a window, which a build without SDL2 leaves out."""

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(program("window")):
            raise unittest.SkipTest("the examples with a window are left out of this build (no SDL2)")
        cls.server = XServer().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)

    def shown(self, name, title, before_shot=None, expected=None):
        """Runs the example in the build folder (where the samples are) until its window settles,
        takes the shot, and closes the window. Where before_shot is given, it is done with the
        window first, and shots are taken until one is the expected picture or 30 s have passed:
        a loaded machine may draw what follows it long after."""
        process = start(self.server, [program(name)], BUILD)
        try:
            window, shot = self.server.settled_screenshot(title)
            if before_shot:
                before_shot(window)
                deadline = time.monotonic() + 30
                while not np.array_equal(shot, expected) and time.monotonic() < deadline:
                    time.sleep(0.1)
                    window, shot = self.server.settled_screenshot(title)
            self.server.close_window(window)
            self.assertEqual(finish(process), (0, ""))
            return shot
        finally:
            if process.poll() is None:
                process.kill()
            process.communicate()

    def test_window(self):
        shot = self.shown("window", "Window")
        assert_same_picture(self, shot, np.full((240, 320, 3), (40, 90, 160), np.uint8))

    def test_shapes(self):
        with Image.open(os.path.join(IMAGES, "shapes.png")) as expected:
            assert_same_picture(self, self.shown("shapes", "Shapes"), np.array(expected.convert("RGB")))

    def test_spotlight_follows_the_mouse(self):
        background = decode_pillow(os.path.join(BUILD, "background.tga"))
        for x, y in ((400, 300), (20, 470)):
            with self.subTest(pointer=(x, y)):
                def move(window):
                    subprocess.run(["xdotool", "mousemove", "--window", str(window.id), str(x), str(y)],
                                   check=True, env=self.server.env, timeout=30)
                expected = lit(background, spot(x, y))
                assert_same_picture(self, self.shown("spotlight", "Spotlight", move, expected), expected)

    def press(self, window, key):
        """The key, pressed into the window as a user presses it (XTEST, after giving it the focus)."""
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window.id)], check=True, env=self.server.env,
                       timeout=30)
        subprocess.run(["xdotool", "key", key], check=True, env=self.server.env, timeout=30)

    def test_viewer_goes_on_past_a_bad_file(self):
        # Two images of the window's size, shown pixel for pixel, with a file between them that no
        # decoder takes: its line goes to the title bar, and the viewer goes on, forward and back.
        if not os.path.exists(program("viewer")):
            self.skipTest("the viewer needs Zorv::codecs, left out of this build")
        with tempfile.TemporaryDirectory() as folder:
            first, _ = scene(800, 600, 3)
            third, _ = scene(800, 600, 4)
            save(folder, "first.png", first)
            with open(os.path.join(folder, "broken.jpg"), "wb") as f:
                # A quantization table of a precision that no JPEG has.
                f.write(b"\xff\xd8\xff\xdb\x00\x43\x05" + bytes(300))
            save(folder, "third.tga", third, compression="tga_rle")
            process = start(self.server, [program("viewer"), "first.png", "broken.jpg", "third.tga"], folder)
            try:
                window, shot = self.server.settled_screenshot("first.png (1 of 3, 800 x 600)")
                assert_same_picture(self, shot, first[..., :3])
                self.press(window, "Right")
                window, shot = self.server.settled_screenshot("JPEG broken.jpg : Wrong format")
                self.assertEqual(set(map(tuple, shot.reshape(-1, 3))), {(24, 24, 28)})
                self.press(window, "space")
                window, shot = self.server.settled_screenshot("third.tga (3 of 3, 800 x 600)")
                assert_same_picture(self, shot, third[..., :3])
                # Back past the bad file, to the first.
                self.press(window, "Left")
                self.server.find_window("JPEG broken.jpg : Wrong format")
                self.press(window, "BackSpace")
                window, shot = self.server.settled_screenshot("first.png (1 of 3, 800 x 600)")
                assert_same_picture(self, shot, first[..., :3])
                self.server.close_window(window)
                self.assertEqual(finish(process), (0, ""))
            finally:
                if process.poll() is None:
                    process.kill()
                process.communicate()


class ImageExamples(unittest.TestCase):
    """The example without a window, by the files it writes."""

    def test_edit_tga_frames_the_picture_in_both_forms(self):
        with tempfile.TemporaryDirectory() as folder:
            rng = np.random.default_rng(4)
            picture = rng.integers(0, 256, (37, 53, 4), dtype=np.uint8)
            source = os.path.join(folder, "in.tga")
            Image.fromarray(picture, "RGBA").save(source)
            rle, raw = os.path.join(folder, "rle.tga"), os.path.join(folder, "raw.tga")
            result = subprocess.run([program("edit_tga"), source, rle, raw], capture_output=True, timeout=60)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

            expected = picture.copy()
            gold, dark, border = (230, 180, 40, 255), (40, 30, 10, 255), 6
            expected[:border], expected[-border:], expected[:, :border], expected[:, -border:] = gold, gold, gold, gold
            expected[border, border:-border], expected[-1 - border, border:-border] = dark, dark
            expected[border:-border, border], expected[border:-border, -1 - border] = dark, dark
            for path, kind in ((rle, 10), (raw, 2)):
                with open(path, "rb") as f:
                    self.assertEqual(f.read(3)[2], kind)
                np.testing.assert_array_equal(decode_pillow(path), expected)

            result = subprocess.run([program("edit_tga"), source], capture_output=True, timeout=60)
            self.assertEqual(result.returncode, 2)
            result = subprocess.run([program("edit_tga"), os.path.join(folder, "none.tga"), rle, raw],
                                    capture_output=True, timeout=60)
            self.assertEqual((result.returncode, result.stdout.decode()),
                             (1, os.path.join(folder, "none.tga") + " : Error while opening file\n"))


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
