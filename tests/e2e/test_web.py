#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The web page in headless Chromium, served from 127.0.0.1: its canvas shows the lit samples pixel
for pixel at the page's top-left corner, the pictures chosen in its file pickers restart the demo
with them and light exactly as the desktop's tga_convert reads them, a bad picture shows the
program's own line, a picture too large says which limit, the latest choice wins, the keys stay
the page's, and nothing goes anywhere but the page's own files.

Usage: test_web.py page-folder [unittest's arguments]
  page-folder: index.html, zorv.js, zorv.wasm and zorv.data (a web build, or the unpacked zip)
  ZORV_SAMPLES: the folder of the sample background.tga and light.tga (default: the page folder)
  ZORV_TGA_CONVERT: the desktop's tga_convert, whose reading of each picture the page must show
"""
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import Browser, Server  # noqa: E402
from pictures import assert_same_picture, bmp, decode_pillow, lit, read_rgba, scene, tga  # noqa: E402

PAGE = None
SAMPLES = None
TGA_CONVERT = None
PAGE_FILES = {"/", "/index.html", "/zorv.js", "/zorv.wasm", "/zorv.data"}


def rle8(rows):
    """The BMP run-length encoding of 8-bit rows (bottom-up, as the file stores them): a run for
    each stretch of one index, an absolute run for each stretch of three or more that differ, and
    the escapes that end each row and the bitmap."""
    out = bytearray()
    for row in rows:
        row = bytes(row)
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and run < 255 and row[x + run] == row[x]:
                run += 1
            if run > 1:
                out += bytes([run, row[x]])
                x += run
                continue
            end = x + 1
            while end < len(row) and end - x < 255 and (end + 1 == len(row) or row[end] != row[end + 1]):
                end += 1
            if end - x < 3:
                out += b"".join(bytes([1, value]) for value in row[x:end])
            else:
                out += bytes([0, end - x]) + row[x:end] + bytes((end - x) % 2)
            x = end
        out += b"\0\0"
    return bytes(out + b"\0\1")


def grey_png(width, height):
    """A valid 8-bit grey PNG of that size, black, made a row at a time."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    compressor = zlib.compressobj(9)
    row = bytes(width + 1)
    data = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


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

    def desktop(self, path):
        """The picture as the desktop's tga_convert reads it, as rows of RGBA; None where it refuses
        the file, with the line it printed."""
        rgba = path + ".rgba"
        run = subprocess.run([TGA_CONVERT, "--format", "rgba", path, rgba], stdout=subprocess.PIPE, text=True)
        if run.returncode != 0:
            return None, run.stdout.strip()
        return read_rgba(rgba), ""

    def choose_all(self, page, cases):
        """Chooses each (picker, file name, pixels the desktop reads) in turn: the canvas shows the
        two latest lit."""
        shown = {"background.tga": decode_pillow(os.path.join(SAMPLES, "background.tga")),
                 "light.tga": decode_pillow(os.path.join(SAMPLES, "light.tga"))}
        exits = 0
        for picker, name, pixels in cases:
            with self.subTest(picker=picker, file=name):
                page.choose_file("input[id='%s']" % picker, self.path(name))
                exits += 1
                self.running(page, exits=exits)
                shown[picker] = pixels
                self.assertShows(page, lit(shown["background.tga"], shown["light.tga"]))
                self.assertEqual(page.evaluate("document.getElementById('lines').textContent"), "")
        self.assertEqual(self.exits(page), ["exit status 0"] * exits)

    def test_pictures_the_program_reads_light_as_on_the_desktop(self):
        # PNG, JPEG and BMP go to the program as they are, and it reads them with the desktop's
        # readers: the canvas is what tga_convert reads of them, lit, to the last bit.
        rng = np.random.default_rng(17)
        y, x = np.mgrid[0:480, 0:640]
        # A light map whose alpha runs through 1...255: a browser's 2D canvas would multiply its
        # red by that and lose most of it.
        alpha_light = rng.integers(0, 256, (480, 640, 4), dtype=np.uint8)
        alpha_light[..., 0] = (x + 3 * y) % 256
        alpha_light[..., 3] = 1 + (x * 7 + y * 3) % 255
        Image.fromarray(alpha_light, "RGBA").save(self.path("lamp-alpha.png"))
        # A photo of a phone's size, smooth as photos are, with some grain.
        py, px = np.mgrid[0:3000, 0:4000]
        photo = np.stack([px * 255 // 3999, py * 255 // 2999, (px + py) % 256], axis=-1).astype(np.int64)
        photo = np.clip(photo + rng.integers(-12, 13, photo.shape), 0, 255).astype(np.uint8)
        Image.fromarray(photo, "RGB").save(self.path("photo.jpg"), quality=92)
        Image.fromarray(alpha_light[..., 0], "L").save(self.path("lamp-grey.jpg"), quality=85, progressive=True)
        # A BMP of an odd width, its rows padded, bottom-up; a PNG.
        odd, _ = scene(641, 483, 18)
        Image.fromarray(odd[..., :3], "RGB").save(self.path("odd.bmp"))
        Image.fromarray(scene(640, 480, 16)[0], "RGBA").save(self.path("scene.png"))
        # CMYK as print workflows save JPEG (Adobe's inverted form, which Pillow writes).
        cmyk = rng.integers(0, 256, (480, 640, 4), dtype=np.uint8)
        Image.fromarray(cmyk, "CMYK").save(self.path("print.jpg"), quality=95)
        # A run-length BMP of 8 bits: runs along each row, and absolute runs through a noisy band.
        palette = rng.integers(0, 256, (256, 4), dtype=np.uint8)
        palette[:, 3] = 0
        indices = ((x // 5 + y // 3) % 256).astype(np.uint8)
        indices[:, 300:419] = rng.integers(0, 256, (480, 119), dtype=np.uint8)
        with open(self.path("runs.bmp"), "wb") as f:
            f.write(bmp(640, 480, 8, rle8(indices[::-1]), compression=1, palette=palette.tobytes()))

        cases = []
        for picker, name in (("light.tga", "lamp-alpha.png"), ("background.tga", "photo.jpg"),
                             ("light.tga", "lamp-grey.jpg"), ("background.tga", "odd.bmp"),
                             ("background.tga", "scene.png"), ("background.tga", "print.jpg"),
                             ("light.tga", "runs.bmp")):
            pixels, line = self.desktop(self.path(name))
            self.assertIsNotNone(pixels, "the desktop's tga_convert refuses %s: %s" % (name, line))
            cases.append((picker, name, pixels))
        # What the browser's canvas lost: most of that light map.
        np.testing.assert_array_equal(cases[0][2], alpha_light)
        page = self.open()
        self.choose_all(page, cases)
        page.close()

    def test_pictures_the_browser_decodes_light_as_they_are(self):
        # WebP and GIF, which the program does not read, are decoded by the browser and handed to
        # it as TGA files of their pixels, unmultiplied by their alpha: exact.
        rng = np.random.default_rng(19)
        background, light = scene(640, 480, 20)
        light[..., 3] = 1 + np.arange(640 * 480).reshape(480, 640) % 255
        Image.fromarray(light, "RGBA").save(self.path("lamp.webp"), lossless=True, quality=100)
        # A GIF of 256 colours; its palette is the picture's.
        indices = rng.integers(0, 256, (480, 640), dtype=np.uint8)
        palette = rng.integers(0, 256, (256, 3), dtype=np.uint8)
        gif = Image.fromarray(indices, "P")
        gif.putpalette(palette.tobytes())
        gif.save(self.path("picture.gif"))
        opaque = np.concatenate([palette[indices], np.full((480, 640, 1), 255, np.uint8)], axis=-1)
        np.testing.assert_array_equal(decode_pillow(self.path("lamp.webp")), light)
        np.testing.assert_array_equal(decode_pillow(self.path("picture.gif")), opaque)
        # A picture wider and higher than the browser's largest texture is read in tiles.
        wide, _ = scene(8200, 500, 21)
        wide[..., 3] = rng.integers(1, 256, (500, 8200), dtype=np.uint8)
        Image.fromarray(wide, "RGBA").save(self.path("wide.webp"), lossless=True, quality=0)
        page = self.open()
        self.choose_all(page, [("light.tga", "lamp.webp", light), ("background.tga", "picture.gif", opaque),
                               ("light.tga", "wide.webp", wide)])
        page.close()

    def test_a_picture_nothing_takes_names_the_file_chosen(self):
        page = self.open()
        # What says it is a WebP and is not: the browser refuses it, and the demo goes on.
        with open(self.path("broken.webp"), "wb") as f:
            f.write(b"RIFF" + bytes([100, 0, 0, 0]) + b"WEBPVP8 " + bytes(100))
        page.choose_file("input[id='background.tga']", self.path("broken.webp"))
        page.wait_for("document.getElementById('notes').textContent != ''")
        self.assertEqual(page.evaluate("document.getElementById('notes').textContent"),
                         "broken.webp : This browser cannot decode this picture\n")
        self.assertEqual(page.evaluate("document.getElementById('state').textContent"), "Running")
        self.assertShows(page, self.samples)
        # What says it is a PNG and is not: the program's reader refuses it, with its line, and
        # the name of the file it was.
        with open(self.path("broken.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + bytes(100))
        page.choose_file("input[id='background.tga']", self.path("broken.png"))
        self.assertEqual(self.stopped(page, exits=2), ["PNG background.tga : Wrong format\n",
                                                       "The demo stopped with status 1."])
        self.assertEqual(page.evaluate("document.getElementById('notes').textContent"),
                         "background.tga was broken.png, chosen here.\n")
        # What is no picture at all goes to the program as the TGA it might be.
        with open(self.path("notes.txt"), "wb") as f:
            f.write(b"shopping: bread, milk")
        page.choose_file("input[id='background.tga']", self.path("notes.txt"))
        self.assertEqual(self.stopped(page, exits=3), ["TGA background.tga : Wrong format\n",
                                                       "The demo stopped with status 1."])
        self.assertEqual(page.evaluate("document.getElementById('notes').textContent"),
                         "background.tga was notes.txt, chosen here.\n")
        page.close()

    def test_a_picture_too_large_says_which_limit(self):
        # A valid PNG of 30000 x 30000, as a scanner makes: the program reads it until its 2 GB
        # of memory are not enough, and says so; the page names the limit.
        page = self.open()
        with open(self.path("scan.png"), "wb") as f:
            f.write(grey_png(30000, 30000))
        page.choose_file("input[id='background.tga']", self.path("scan.png"))
        self.assertEqual(self.stopped(page, exits=2, timeout=180), ["PNG background.tga : Out of memory\n",
                                                                    "The demo stopped with status 1."])
        self.assertEqual(page.evaluate("document.getElementById('notes').textContent"),
                         "background.tga was scan.png, chosen here: reading it takes more than the program's "
                         "2 GB of memory.\n")
        page.close()
        # A GIF of that size is more than the program can hold at all: the page says so without
        # decoding it, and the demo goes on as it was.
        page = self.open()
        Image.new("P", (30000, 30000), 0).save(self.path("poster.gif"))
        page.choose_file("input[id='light.tga']", self.path("poster.gif"))
        page.wait_for("document.getElementById('notes').textContent != ''")
        self.assertEqual(page.evaluate("document.getElementById('notes').textContent"),
                         "poster.gif : Too large: 30000 x 30000 pixels take more than the program's 2 GB of memory\n")
        self.assertEqual(page.evaluate("document.getElementById('state').textContent"), "Running")
        self.assertShows(page, self.samples)
        self.assertEqual(self.exits(page), [])
        page.close()

    def test_the_latest_choice_wins(self):
        # A picture that the browser takes seconds to decode, then a small TGA in the same picker:
        # the TGA shows, and the slow one is dropped when its decoding ends.
        page = self.open()
        y, x = np.mgrid[0:10000, 0:10000]
        slow = Image.fromarray(((x // 7 + y // 5) % 256).astype(np.uint8), "P")
        slow.putpalette(bytes(range(256)) * 3)
        slow.save(self.path("slow.gif"))
        del y, x, slow
        quick, _ = scene(640, 480, 22)
        Image.fromarray(quick, "RGBA").save(self.path("quick.tga"))
        sample_light = decode_pillow(os.path.join(SAMPLES, "light.tga"))
        page.choose_file("input[id='background.tga']", self.path("slow.gif"))
        page.choose_file("input[id='background.tga']", self.path("quick.tga"))
        self.running(page, exits=1)
        self.assertShows(page, lit(quick, sample_light))
        self.wait(lambda: any("Dropped slow.gif" in text for text in self.console(page)), "the slow choice to end")
        self.assertShows(page, lit(quick, sample_light))
        self.assertEqual(page.evaluate("document.querySelector('output[for=\"background.tga\"]').textContent"),
                         "quick.tga")
        self.assertEqual(self.exits(page), ["exit status 0"])
        # A picture that the program takes seconds to read, then the TGA: the program that reads
        # the first is stopped once it has, and the TGA shows.
        with open(self.path("slow.png"), "wb") as f:
            f.write(grey_png(8000, 8000))
        page.choose_file("input[id='background.tga']", self.path("slow.png"))
        page.choose_file("input[id='background.tga']", self.path("quick.tga"))
        self.wait(lambda: self.label(page) == "quick.tga" and self.state(page) == "Running"
                  and len(self.exits(page)) >= 2, "the TGA's program to run")
        self.assertShows(page, lit(quick, sample_light))
        self.assertEqual(page.evaluate("document.getElementById('lines').textContent"), "")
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
                limit = ": reading it takes more than the program's 2 GB of memory" if "memory" in line else ""
                self.assertEqual(page.evaluate("document.getElementById('notes').textContent"),
                                 "%s was chosen-%d.tga, chosen here%s.\n" % (name, number, limit))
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
    TGA_CONVERT = os.environ.get("ZORV_TGA_CONVERT")
    if not TGA_CONVERT or not os.access(TGA_CONVERT, os.X_OK):
        sys.exit("ZORV_TGA_CONVERT names no desktop tga_convert (%r): the page is compared with it" % TGA_CONVERT)
    unittest.main(verbosity=2)
