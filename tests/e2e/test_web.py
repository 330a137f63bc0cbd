#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The web page in headless Chromium, served from 127.0.0.1: its canvas shows the lit samples pixel
for pixel at the page's top-left corner, the pictures chosen in its file pickers restart the demo
with them, a bad picture shows the program's own line, the keys stay the page's, and nothing goes
anywhere but the page's own files.

Usage: test_web.py page-folder [unittest's arguments]
  page-folder: index.html, zorv.js, zorv.wasm and zorv.data (a web build, or the unpacked zip)
  ZORV_SAMPLES: the folder of the sample background.tga and light.tga (default: the page folder)
"""
import base64
import os
import sys
import tempfile
import time
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import Browser, Server  # noqa: E402
from pictures import decode_pillow, lit, scene, tga  # noqa: E402

PAGE = None
SAMPLES = None
PAGE_FILES = {"/", "/index.html", "/zorv.js", "/zorv.wasm", "/zorv.data"}


class Web(unittest.TestCase):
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

    def stopped(self, page, exits):
        """Waits for the program to stop, and returns the page's lines and state."""
        self.wait(lambda: len(self.exits(page)) >= exits, "the program to stop")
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
        wrong = np.argwhere(shot != expected)
        self.assertEqual(len(wrong), 0, "%d wrong values, the first at (row, column, channel) %s"
                         % (len(wrong), wrong[:1].tolist()))

    def test_samples_in_a_canvas_at_the_top_left(self):
        page = self.open()
        self.assertEqual(page.evaluate("document.title"), "Zorv")
        box = page.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
                            " return [r.left, r.top, r.width, r.height]; })()")
        self.assertEqual(box, [0, 0, 640, 480])
        self.assertEqual(page.evaluate("document.elementFromPoint(0, 0).id"), "canvas")
        self.assertEqual(page.evaluate("document.getElementById('lines').textContent"), "")
        self.assertShows(page, self.samples)
        self.assertEqual(self.exits(page), [])
        page.close()

    def test_chosen_pictures_restart_the_demo(self):
        page = self.open()
        background, light = scene(640, 480, 11)
        Image.fromarray(background, "RGBA").save(self.path("mine.tga"), compression="tga_rle")
        Image.fromarray(light[..., :3], "RGB").save(self.path("lamp.tga"))
        sample_light = decode_pillow(os.path.join(SAMPLES, "light.tga"))

        # The background alone: the sample light map stays.
        page.choose_file("input[id='background.tga']", self.path("mine.tga"))
        self.running(page, exits=1)
        self.assertShows(page, lit(background, sample_light))
        page.choose_file("input[id='light.tga']", self.path("lamp.tga"))
        self.running(page, exits=2)
        self.assertShows(page, lit(background, light))
        # Each program before was stopped as a closed window stops it: through its teardown.
        self.assertEqual(self.exits(page), ["exit status 0", "exit status 0"])

        # Pictures of another size are cropped and filled as on the desktop.
        small, _ = scene(300, 200, 12)
        Image.fromarray(small, "RGBA").save(self.path("small.tga"))
        page.choose_file("input[id='background.tga']", self.path("small.tga"))
        self.running(page, exits=3)
        self.assertShows(page, lit(small, light))
        page.close()

    def browser_decoded(self, page, path):
        """The picture's pixels as the browser decodes it, as rows of RGBA."""
        with open(path, "rb") as f:
            data = base64.b64encode(f.read()).decode()
        width, height, pixels = page.evaluate(
            "(async () => { const bytes = Uint8Array.from(atob('%s'), (c) => c.charCodeAt(0));"
            " const bitmap = await createImageBitmap(new Blob([bytes]), {colorSpaceConversion: 'none',"
            " premultiplyAlpha: 'none', imageOrientation: 'from-image'});"
            " const canvas = document.createElement('canvas'); canvas.width = bitmap.width;"
            " canvas.height = bitmap.height; const context = canvas.getContext('2d');"
            " context.drawImage(bitmap, 0, 0);"
            " const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;"
            " let text = ''; for (let i = 0; i < data.length; i += 8192)"
            " text += String.fromCharCode(...data.subarray(i, i + 8192));"
            " return [bitmap.width, bitmap.height, btoa(text)]; })()" % data)
        return np.frombuffer(base64.b64decode(pixels), np.uint8).reshape(height, width, 4)

    def test_pictures_the_browser_decodes(self):
        # A PNG and a JPEG in each picker: the browser decodes them, the program lights them.
        page = self.open()
        background, light = scene(640, 480, 16)
        Image.fromarray(background, "RGBA").save(self.path("bg.png"))
        Image.fromarray(background[..., :3], "RGB").save(self.path("bg.jpg"), quality=90)
        Image.fromarray(light[..., :3], "RGB").save(self.path("lamp.png"))
        Image.fromarray(light[..., :3], "RGB").save(self.path("lamp.jpg"), quality=90)
        exits = 0
        for background_file, light_file in (("bg.png", "lamp.jpg"), ("bg.jpg", "lamp.png")):
            with self.subTest(background=background_file, light=light_file):
                for picker, name in (("background.tga", background_file), ("light.tga", light_file)):
                    page.choose_file("input[id='%s']" % picker, self.path(name))
                    exits += 1
                    self.running(page, exits=exits)
                decoded_background = self.browser_decoded(page, self.path(background_file))
                decoded_light = self.browser_decoded(page, self.path(light_file))
                if background_file.endswith(".png"):
                    # PNG has one decoding: the browser's is Pillow's.
                    np.testing.assert_array_equal(decoded_background, background)
                self.assertShows(page, lit(decoded_background, decoded_light))
        page.close()

    def test_a_picture_nothing_takes_names_the_file_chosen(self):
        page = self.open()
        # What says it is a PNG and is not: the browser refuses it, and the demo goes on.
        with open(self.path("broken.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + bytes(100))
        page.choose_file("input[id='background.tga']", self.path("broken.png"))
        page.wait_for("document.getElementById('notes').textContent != ''")
        self.assertEqual(page.evaluate("document.getElementById('notes').textContent"),
                         "broken.png : This browser cannot decode this picture\n")
        self.assertEqual(page.evaluate("document.getElementById('state').textContent"), "Running")
        self.assertShows(page, self.samples)
        # What is no picture at all goes to the program as the TGA it might be: its line, and the
        # name of the file it was.
        with open(self.path("notes.txt"), "wb") as f:
            f.write(b"shopping: bread, milk")
        page.choose_file("input[id='background.tga']", self.path("notes.txt"))
        self.assertEqual(self.stopped(page, exits=2), ["TGA background.tga : Wrong format\n",
                                                       "The demo stopped with status 1."])
        self.assertEqual(page.evaluate("document.getElementById('notes').textContent"),
                         "background.tga was notes.txt, chosen here.\n")
        page.close()

    def test_a_bad_picture_shows_its_line_and_stops(self):
        header = tga(2, 32, 640, 480, descriptor=0x28)
        # 65535 x 65535 in run packets of 128 pixels: 42 MB of file that delivers a quarter of the
        # image, enough for the image to be made, with more colour than the browser's 2 GB of
        # memory for the program holds.
        huge = tga(10, 32, 65535, 65535, bytes([0xFF, 10, 20, 30, 255]) * (65535 * 65535 // 4 // 128 + 200000),
                   descriptor=0x28)
        cases = [
            ("background.tga", b"A text, which is not a TGA file at all", "TGA background.tga : Wrong format\n"),
            ("light.tga", header + bytes(1000), "light.tga : Error while reading file\n"),
            ("light.tga", None, "light.tga : Error while opening file\n"),  # gone before it was read
            ("background.tga", huge, "TGA background.tga : Out of memory\n"),
        ]
        for number, (name, content, line) in enumerate(cases):
            with self.subTest(line=line):
                page = self.open()
                path = self.path("chosen-%d.tga" % number)
                if content is not None:
                    with open(path, "wb") as f:
                        f.write(content)
                page.choose_file("input[id='%s']" % name, path)
                self.assertEqual(self.stopped(page, exits=2),
                                 [line, "The demo stopped with status 1."])
                self.assertEqual(self.exits(page), ["exit status 0", "exit status 1"])
                # A good picture starts it again, chosen from the same file.
                Image.fromarray(scene(640, 480, 13)[0], "RGBA").save(path)
                page.choose_file("input[id='%s']" % name, path)
                self.running(page, exits=2)
                self.assertEqual(page.evaluate("document.getElementById('lines').textContent"), "")
                page.close()

    def test_ended_programs_leave_nothing_behind(self):
        # Each program's listeners go with it, whether it was stopped or ended on a bad picture, so
        # choosing again and again holds no old program in memory.
        page = self.open()
        running = self.listeners(page)
        with open(self.path("bad.tga"), "wb") as f:
            f.write(b"not a picture")
        Image.fromarray(scene(640, 480, 15)[0], "RGBA").save(self.path("good.tga"))
        counts = []
        for round in range(3):
            page.choose_file("input[id='background.tga']", self.path("bad.tga"))
            self.stopped(page, exits=2 * round + 2)
            counts.append(self.listeners(page))
            page.choose_file("input[id='background.tga']", self.path("good.tga"))
            self.running(page, exits=2 * round + 2)
            self.assertEqual(self.listeners(page), running)
        self.assertLess(counts[0], running)
        self.assertEqual(counts, counts[:1] * 3)
        page.close()

    def test_keys_stay_with_the_page(self):
        # Tab moves to the first file picker, as on any page: the demo does not take the keys.
        page = self.open()
        page.key("Tab", "Tab", 9)
        self.assertEqual(page.evaluate("document.activeElement.id"), "background.tga")
        page.close()

    def test_closing_the_page_ends_it_without_asking(self):
        page = self.open()
        page.close()
        self.wait(lambda: any(e.get("method") == "Target.targetDestroyed"
                              and e["params"]["targetId"] == page.target for e in self.browser.events),
                  "the tab to close", timeout=20)
        self.assertEqual(page.events("Page.javascriptDialogOpening"), [])

    def test_opened_as_a_file_it_says_how_to_serve_it(self):
        page = self.browser.page()
        page.open("file://" + os.path.join(PAGE, "index.html"))
        page.wait_for("document.getElementById('state').textContent.startsWith('This page runs only')")
        self.assertIn("python3 -m http.server", page.evaluate("document.getElementById('state').textContent"))
        page.close()

    def test_nothing_leaves_the_browser(self):
        page = self.open()
        Image.fromarray(scene(640, 480, 14)[0], "RGBA").save(self.path("private.tga"))
        page.choose_file("input[id='background.tga']", self.path("private.tga"))
        self.running(page, exits=1)
        page.close()
        urls = {e["params"]["request"]["url"] for e in self.browser.events
                if e.get("method") == "Network.requestWillBeSent"}
        self.assertTrue(urls)
        for url in urls:
            self.assertTrue(url.startswith(self.server.url), url)
        # Only the page's files, fetched: the pictures are not sent back. (The browser asks for the
        # site's icon by itself.)
        for method, path in self.server.requests:
            self.assertEqual(method, "GET")
            self.assertIn(path, PAGE_FILES | {"/favicon.ico"})


if __name__ == "__main__":
    PAGE = os.path.abspath(sys.argv.pop(1))
    SAMPLES = os.path.abspath(os.environ.get("ZORV_SAMPLES", PAGE))
    unittest.main(verbosity=2)
