#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The web page in headless Chromium, served from 127.0.0.1: its canvas shows the lit samples pixel
for pixel at the page's top-left corner, the pictures chosen in its file pickers restart the demo
with them, a bad file shows the program's own line, the latest choice wins, ended programs leave
nothing behind, the keys stay the page's, and nothing goes anywhere but the page's own files. The
pictures of every kind are test_web_pictures.py's.

Usage: test_web.py page-folder [unittest's arguments], with ZORV_SAMPLES and ZORV_TGA_CONVERT as
tests/support/webpage.py says
"""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import webpage  # noqa: E402
from pictures import decode_pillow, lit, scene, tga  # noqa: E402
from webpage import PageTest, grey_png  # noqa: E402

PAGE_FILES = {"/", "/index.html", "/zorv.js", "/zorv.wasm", "/zorv.data"}


class Page(PageTest):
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
        sample_light = decode_pillow(os.path.join(webpage.SAMPLES, "light.tga"))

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
        sample_light = decode_pillow(os.path.join(webpage.SAMPLES, "light.tga"))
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
        page.open("file://" + os.path.join(webpage.PAGE, "index.html"))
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
    webpage.main()
