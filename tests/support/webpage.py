# SPDX-License-Identifier: Zlib
"""The web page's tests: the page's folder and the desktop's tga_convert they compare it with, a
headless Chromium with a tab of the page, the server it comes from, and what they ask of it.

A test program on it takes, as test_web.py does:
  page-folder: index.html, zorv.js, zorv.wasm and zorv.data (a web build, or the unpacked zip)
  ZORV_SAMPLES: the folder of the sample background.tga and light.tga (default: the page folder)
  ZORV_TGA_CONVERT: the desktop's tga_convert, whose reading of each picture the page must show
"""
import os
import struct
import sys
import tempfile
import time
import unittest
import zlib

import numpy as np

from browser import Browser, Server
from pictures import assert_same_picture, decode_pillow, lit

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
        """A new tab with the page, once its first program runs."""
        page = self.browser.page()
        page.open(self.server.url)
        self.running(page, exits=0)
        return page

    def exits(self, page):
        """The exit statuses of the page's programs so far, as it logs them."""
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

    def label(self, page):
        return page.evaluate("document.querySelector('output[for=\"background.tga\"]').textContent")

    def state(self, page):
        return page.evaluate("document.getElementById('state').textContent")

    def wait(self, condition, what, timeout=60):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                self.fail("waited %d s for %s" % (timeout, what))
            self.browser.pump(0.1)

    def running(self, page, exits):
        """Waits until the page's programs have ended that many times and the next one runs."""
        self.wait(lambda: len(self.exits(page)) >= exits, "%d programs to end" % exits)
        page.wait_for("document.getElementById('state').textContent == 'Running'")

    def stopped(self, page, exits, timeout=60):
        """Waits for the program to stop, and returns the page's lines and state."""
        self.wait(lambda: len(self.exits(page)) >= exits, "the program to stop", timeout)
        return page.evaluate("[document.getElementById('lines').textContent,"
                             " document.getElementById('state').textContent]")

    def listeners(self, page):
        """How many event listeners the window and the document have."""
        count = 0
        for target in ("window", "document"):
            handle = page.call("Runtime.evaluate", expression=target)["result"]["objectId"]
            count += len(page.call("DOMDebugger.getEventListeners", objectId=handle)["listeners"])
        return count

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
    unittest.main(module="__main__", verbosity=2)
