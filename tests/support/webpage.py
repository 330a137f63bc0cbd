# SPDX-License-Identifier: Zlib
"""The web page's tests: the page's folder and the desktop's tga_convert they compare it with, a
headless Chromium with a tab of the page, the server it comes from, and what they ask of it.

A test program on it takes, as test_web.py does:
  page-folder: index.html, zorv.js, zorv.wasm and zorv.data (a web build, or the unpacked zip)
  ZORV_SAMPLES: the folder of the sample background.tga and light.tga (default: the page folder)
  ZORV_TGA_CONVERT: the desktop's tga_convert, whose reading of each picture the page must show
"""
import base64
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import numpy as np

from browser import Browser, Server
from pictures import assert_same_picture, decode_pillow, lit, read_rgba

PAGE = None
SAMPLES = None
TGA_CONVERT = None


def grey_png(width, height, value=0):
    """A valid 8-bit grey PNG of that size, every pixel value (black by default), made a row at a
    time."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    compressor = zlib.compressobj(9)
    row = bytes([0]) + bytes([value]) * width
    data = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


# Installed in the page once its program runs: each call of the program's ZorvChoose keeps what
# it returned, the frames shown by then, and the pixels of the first frame shown after it, taken
# between that frame and the next (the program shows one every 16 ms; a message loop looks after
# every task). Emscripten's first call of a function puts the function itself in its place: that
# stays behind the record.
RECORD_CHOICES = """
(() => {
  window.choicesTaken = [];
  let original = zorv._ZorvChoose;
  const record = (...args) => {
    const kind = original(...args);
    const taken = {kind, at: zorv._ZorvFrames(), frames: null, frame: null};
    window.choicesTaken.push(taken);
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const frames = zorv._ZorvFrames();
      if (frames === taken.at) {
        channel.port2.postMessage(0);
        return;
      }
      taken.frames = frames;
      const at = zorv._ZorvFrame();
      taken.frame = zorv.HEAPU8.slice(at, at + 640 * 480 * 4);
    };
    channel.port2.postMessage(0);
    return kind;
  };
  Object.defineProperty(zorv, "_ZorvChoose", {get: () => record, set: (again) => { original = again; }});
  window.firstProgram = zorv;
})()
"""

# The pixels of the first frame after the latest choice, in base64.
FIRST_FRAME = """
(() => {
  const frame = window.choicesTaken[window.choicesTaken.length - 1].frame;
  let text = "";
  for (let at = 0; at < frame.length; at += 32768) text += String.fromCharCode(...frame.subarray(at, at + 32768));
  return btoa(text);
})()
"""


class PageTest(unittest.TestCase):
    """A headless Chromium and a server of the page for the class, a folder of its own for each test,
    and what the tests ask of a tab."""

    @classmethod
    def setUpClass(cls):
        cls.samples = lit(decode_pillow(os.path.join(SAMPLES, "background.tga")),
                          decode_pillow(os.path.join(SAMPLES, "light.tga")))
        cls.server = Server(PAGE).__enter__()
        cls.browser = Browser().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.server.__exit__(None, None, None)

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def open(self):
        """A new tab with the page, once its program runs, with its choices recorded."""
        page = self.browser.page()
        page.open(self.server.url)
        page.wait_for("document.getElementById('state').textContent == 'Running'")
        page.evaluate(RECORD_CHOICES)
        return page

    def desktop(self, path, fit=True):
        """What the desktop's tga_convert makes of the picture as rows of RGBA, with "" beside it: read
        whole or, where fit and the picture is not 640 x 480, fitted as --fit 640x480 makes it, a
        light map too. Where it refuses the picture, None and the line it printed. It
        runs in the picture's folder, so that the line names the picture as the page's does."""
        folder, name = os.path.split(path)

        def convert(*options):
            run = subprocess.run([TGA_CONVERT, *options, "--format", "rgba", name, name + ".rgba"], cwd=folder,
                                 stdout=subprocess.PIPE, text=True)
            return (read_rgba(path + ".rgba"), "") if run.returncode == 0 else (None, run.stdout.rstrip("\n"))

        pixels, line = convert()
        if pixels is None or not fit or pixels.shape[:2] == (480, 640):
            return pixels, line
        return convert("--fit", "640x480")

    def exits(self, page):
        """The exit statuses of the page's program, as it logs them: none while it runs."""
        statuses = []
        for event in page.events("Runtime.consoleAPICalled"):
            text = " ".join(str(argument.get("value")) for argument in event["args"])
            if text.startswith("zorv: "):
                statuses.append(text[len("zorv: "):])
        return statuses

    def console(self, page):
        """The texts the page has logged to its console."""
        return [" ".join(str(argument.get("value")) for argument in event["args"])
                for event in page.events("Runtime.consoleAPICalled")]

    def label(self, page, picker="background.tga"):
        """The name of the picture shown for the picker, beside it."""
        return page.evaluate("document.querySelector('output[for=\"%s\"]').textContent" % picker)

    def state(self, page):
        return page.evaluate("document.getElementById('state').textContent")

    def lines(self, page):
        return page.evaluate("document.getElementById('lines').textContent")

    def frames(self, page):
        """The frames the page's program has shown."""
        return page.evaluate("zorv._ZorvFrames()")

    def wait(self, condition, what, timeout=60):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                self.fail("waited %d s for %s" % (timeout, what))
            self.browser.pump(0.1)

    def handled(self, page):
        return page.evaluate("handled")

    def choose(self, page, picker, path, timeout=60):
        """Chooses a file in the picker of that name, and waits until the page has handled it."""
        before = self.handled(page)
        page.choose_file("input[id='%s']" % picker, path)
        self.wait(lambda: self.handled(page) > before, "the page to handle %s" % os.path.basename(path), timeout)

    def show_own_size(self, page, own):
        """Sets the option to show the pictures at their own size, and waits until the page has."""
        before = self.handled(page)
        page.evaluate("(() => { const box = document.getElementById('own-size');"
                      " if (box.checked != %s) box.click(); })()" % ("true" if own else "false"))
        self.wait(lambda: self.handled(page) > before, "the option to change")

    def assertSameProgram(self, page):
        """One program has run since the page opened: the same module, its WebAssembly fetched once,
        never ended, still showing frames."""
        self.assertTrue(page.evaluate("zorv === window.firstProgram"))
        self.assertEqual(page.evaluate("performance.getEntriesByType('resource')"
                                       ".filter((entry) => entry.name.endsWith('/zorv.wasm')).length"), 1)
        self.assertEqual(self.exits(page), [])
        frames = self.frames(page)
        self.wait(lambda: self.frames(page) > frames, "another frame")
        self.assertEqual(self.state(page), "Running")

    def assertNextFrame(self, page, expected):
        """The first frame the program showed after the latest choice is the expected one (rows of
        RGB), and the canvas shows it."""
        self.wait(lambda: page.evaluate("window.choicesTaken.length > 0 && "
                                        "window.choicesTaken[window.choicesTaken.length - 1].frame !== null"),
                  "a frame after the choice")
        record = page.evaluate("(({kind, at, frames}) => [kind, at, frames])"
                               "(window.choicesTaken[window.choicesTaken.length - 1])")
        self.assertEqual(record[0], 0, "the choice failed")
        self.assertEqual(record[2], record[1] + 1, "frames between the choice and the first frame looked at")
        frame = np.frombuffer(base64.b64decode(page.evaluate(FIRST_FRAME)), np.uint8).reshape(480, 640, 4)
        assert_same_picture(self, frame[..., 2::-1], expected)
        self.assertShows(page, expected)

    def assertShows(self, page, expected, timeout=30):
        """The canvas's 640 x 480 pixels, once they equal the expected frame (or the time is up)."""
        deadline = time.monotonic() + timeout
        while True:
            shot = page.screenshot(0, 0, 640, 480)
            if np.array_equal(shot, expected) or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        assert_same_picture(self, shot, expected)


def main():
    """Takes the page folder from the command line and the rest from the environment, and runs the
    tests of the calling program with unittest's arguments."""
    global PAGE, SAMPLES, TGA_CONVERT
    PAGE = os.path.abspath(sys.argv.pop(1))
    SAMPLES = os.path.abspath(os.environ.get("ZORV_SAMPLES", PAGE))
    TGA_CONVERT = os.environ.get("ZORV_TGA_CONVERT")
    if not TGA_CONVERT or not os.access(TGA_CONVERT, os.X_OK):
        sys.exit("ZORV_TGA_CONVERT names no desktop tga_convert (%r): the page is compared with it" % TGA_CONVERT)
    # It runs in the pictures' folders.
    TGA_CONVERT = os.path.abspath(TGA_CONVERT)
    unittest.main(module="__main__", verbosity=2)
