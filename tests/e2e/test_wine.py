#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""zorv.exe, the Windows build, under wine in a private Xvfb: its window is "Zorv", 640 x 480, and
shows the lit background pixel for pixel; closing it ends it with status 0.

Usage: test_wine.py path/to/zorv.exe
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import assert_same_picture, lit, save, scene  # noqa: E402
from xserver import XServer, show_and_close  # noqa: E402
import wine  # noqa: E402

ZORV = None


class Wine(unittest.TestCase):
    def shown(self, folder):
        """zorv.exe in folder under wine, until its frames are up; its window's shot, once closed."""
        with XServer() as server:
            shot, status, output = show_and_close(server, ["wine", ZORV], folder, env=dict(server.env, WINEDEBUG="-all"),
                                                  timeout=120, finish_timeout=60)
        self.assertEqual((status, output), (0, ""))
        return shot

    def test_lit_background_pixel_for_pixel(self):
        # Opaque pictures: how a texture with alpha blends over the last frame differs between
        # renderers. The window is 640 x 480: so is its shot.
        with tempfile.TemporaryDirectory() as folder:
            background, light = scene(640, 480, 7)
            save(folder, "background.tga", background, compression="tga_rle")
            save(folder, "light.tga", light[..., :3])
            assert_same_picture(self, self.shown(folder), lit(background, light))

    def test_a_missing_picture_prints_its_line(self):
        with tempfile.TemporaryDirectory() as folder, XServer() as server:
            result = wine.run([ZORV], cwd=folder, env=dict(server.env, WINEDEBUG="-all"), timeout=120)
            self.assertEqual((result.returncode, result.stdout.decode().replace("\r\n", "\n")),
                             (1, "background.tga : Error while opening file\n"))


class Explorer(unittest.TestCase):
    """Started as Explorer starts it, zorv.exe has a console of its own, which would close with it:
    the fatal line stays in view until a key is pressed. From a command prompt nothing waits."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        for name in ("zorv.exe", "SDL2.dll"):
            shutil.copy(os.path.join(os.path.dirname(ZORV), name), self.folder.name)
        self.zorv = os.path.join(self.folder.name, "zorv.exe")

    def tearDown(self):
        self.folder.cleanup()

    def test_the_line_waits_for_a_key(self):
        with XServer() as server:
            env = dict(server.env, WINEDEBUG="-all")
            # start /unix opens a program as Explorer does: in a console of its own, in its folder.
            zorv = subprocess.Popen(["wine", "start", "/wait", "/unix", self.zorv], cwd="/", env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                console = server.find_window(self.zorv.replace("/", "\\").replace("\\", "Z:\\", 1), timeout=60)
                time.sleep(2)
                self.assertIsNone(zorv.poll(), "the console closed without waiting")
                shot = server.screenshot(console, os.path.join(self.folder.name, "console.png"))
                self.assertTrue(shot.any(), "the console shows nothing")
                self.assertEqual(wine.press_a_key(server, console, zorv), 1, "no key reached the console")
            finally:
                if zorv.poll() is None:
                    zorv.kill()
                zorv.communicate()

    def test_from_a_command_prompt_nothing_waits(self):
        with XServer() as server:
            result = wine.run(["cmd", "/c", "zorv.exe"], cwd=self.folder.name, env=dict(server.env, WINEDEBUG="-all"),
                              timeout=120)
            self.assertEqual((result.returncode, result.stdout.decode().replace("\r\n", "\n")),
                             (1, "background.tga : Error while opening file\n"))


if __name__ == "__main__":
    ZORV = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
