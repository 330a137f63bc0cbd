#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The built zorv in a real X server: its window, a screenshot, mouse motion, and every way it ends.

Usage: test_window.py path/to/zorv
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np
from PIL import Image
from Xlib import X
from Xlib.ext import xtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xserver import XServer, finish, start  # noqa: E402

ZORV = None


def write_images(folder):
    """An opaque background and a light map of full light, written by Pillow: the window shows the
    background unchanged."""
    y, x = np.mgrid[0:480, 0:640]
    background = np.stack([x % 256, y % 256, (x + y) % 256, np.full_like(x, 255)], axis=-1).astype(np.uint8)
    Image.fromarray(background, "RGBA").save(os.path.join(folder, "background.tga"))
    Image.new("RGB", (640, 480), (255, 0, 0)).save(os.path.join(folder, "light.tga"))
    return background[..., :3]


class Window(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.expected = write_images(self.folder.name)
        self.server = XServer().__enter__()
        self.zorv = start(self.server, [ZORV], self.folder.name)

    def tearDown(self):
        if self.zorv.poll() is None:
            self.zorv.kill()
            self.zorv.wait()
        self.zorv.stdout.close()
        self.zorv.stderr.close()
        self.server.__exit__(None, None, None)
        self.folder.cleanup()

    def test_window_screenshot_mouse_and_close(self):
        shot = os.path.join(self.folder.name, "shot.png")
        window, before = self.server.settled_screenshot("Zorv", shot)
        geometry = window.get_geometry()
        self.assertEqual((geometry.width, geometry.height), (640, 480))
        self.assertEqual(before.shape, (480, 640, 3))
        np.testing.assert_array_equal(before, self.expected)

        # Mouse motion is recorded and changes nothing on the screen.
        for x, y in ((10, 10), (320, 240), (639, 479), (100, 400)):
            subprocess.run(["xdotool", "mousemove", "--window", str(window.id), str(x), str(y)], check=True,
                           env=self.server.env, timeout=30)
            time.sleep(0.05)
        time.sleep(0.2)
        self.assertIsNone(self.zorv.poll())
        np.testing.assert_array_equal(self.server.screenshot(window, shot), before)

        self.server.close_window(window)
        self.assertEqual(finish(self.zorv), (0, ""))

    def test_a_fast_mouse_does_not_hold_up_the_close(self):
        # Far more motion than one event per frame drains: tens of thousands of moves over the
        # window, then a close, which must not wait for them. They stay below SDL's queue of 65535
        # events, which a program starved by a loaded machine may not drain before they all came:
        # beyond it, SDL drops what arrives, a close included.
        window, _ = self.server.settled_screenshot("Zorv", os.path.join(self.folder.name, "shot.png"))
        origin = window.translate_coords(self.server.display.screen().root, 0, 0)
        left, top = -origin.x, -origin.y
        display = self.server.display
        moves = 0
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline and moves < 40000:
            for _ in range(200):
                xtest.fake_input(display, X.MotionNotify, x=left + moves % 640, y=top + moves // 640 % 480)
                moves += 1
            display.sync()
        self.assertGreater(moves, 4000)
        self.server.close_window(window)
        # One event a frame would take over a minute for them; a loaded machine and a sanitized
        # build take a few seconds.
        self.assertEqual(finish(self.zorv, timeout=20), (0, ""))

    def test_signals_end_it_like_a_close(self):
        # SDL turns SIGINT and SIGTERM into a quit request.
        self.server.find_window("Zorv")
        self.zorv.send_signal(signal.SIGINT)
        self.assertEqual(finish(self.zorv), (0, ""))
        self.zorv.stdout.close()
        self.zorv.stderr.close()
        self.zorv = start(self.server, [ZORV], self.folder.name)
        self.server.find_window("Zorv")
        self.zorv.send_signal(signal.SIGTERM)
        self.assertEqual(finish(self.zorv), (0, ""))

    def test_a_closed_standard_output_is_taken_by_no_connection(self):
        # Started with standard output closed, the program finds it on the null device: the X
        # connection, opened after, has a number of its own, and no line could reach it.
        self.zorv.kill()
        self.zorv.wait()
        self.zorv.stdout.close()
        self.zorv.stderr.close()
        self.zorv = subprocess.Popen([ZORV], cwd=self.folder.name, env=self.server.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     preexec_fn=lambda: os.close(1))
        window, _ = self.server.settled_screenshot("Zorv")
        self.assertEqual(os.readlink(f"/proc/{self.zorv.pid}/fd/1"), "/dev/null")
        self.server.close_window(window)
        self.assertEqual(finish(self.zorv), (0, ""))

    def test_arguments_change_nothing(self):
        self.server.find_window("Zorv")
        self.zorv.kill()
        self.zorv.wait()
        self.zorv.stdout.close()
        self.zorv.stderr.close()
        self.zorv = subprocess.Popen([ZORV, "--help", "-x", "ünïcode", ""], cwd=self.folder.name,
                                     env=self.server.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        window, shot = self.server.settled_screenshot("Zorv", os.path.join(self.folder.name, "a.png"))
        np.testing.assert_array_equal(shot, self.expected)
        self.server.close_window(window)
        self.assertEqual(finish(self.zorv), (0, ""))


class Failures(unittest.TestCase):
    def run_zorv(self, env):
        result = subprocess.run([ZORV], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        return result.returncode, result.stdout.decode()

    def test_windowing_failures_print_their_line(self):
        env = dict(os.environ)
        env.update(SDL_VIDEODRIVER="nosuch")
        self.assertEqual(self.run_zorv(env), (1, "Error in CSDL::Init : nosuch not available\n"))
        env.update(SDL_VIDEODRIVER="dummy")
        self.assertEqual(self.run_zorv(env),
                         (1, "Error in CSDL::CreateRenderer : Couldn't find matching render driver\n"))

    def test_no_display(self):
        # Over ssh or on a headless box, and with an X server that is not there: no window can be
        # shown, so the program says so instead of running unseen.
        env = {k: v for k, v in os.environ.items() if k not in ("SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY")}
        for display in (None, ":97"):
            with self.subTest(display=display):
                if display:
                    env["DISPLAY"] = display
                self.assertEqual(self.run_zorv(env), (1, "Error in CSDL::Init : No display is available\n"))


if __name__ == "__main__":
    ZORV = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
