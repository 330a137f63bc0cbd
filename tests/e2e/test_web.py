#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The web page in headless Chromium, served from 127.0.0.1: its canvas shows the lit samples pixel
for pixel at the page's top-left corner; a picture chosen in its file pickers shows in the next
frame of the one program that runs for the whole visit; a bad one shows its exact line, and the
pictures before it stay; pictures of another size are fitted as tga_convert --fit makes them, or
shown at their own size; the latest choice wins; choosing again and again holds nothing more; the
keys stay the page's, and nothing goes anywhere but the page's own files. The pictures of every
kind are test_web_pictures.py's.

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

    def test_a_choice_shows_in_the_next_frame_of_the_same_program(self):
        page = self.open()
        background, light = scene(640, 480, 11)
        Image.fromarray(background, "RGBA").save(self.path("mine.tga"), compression="tga_rle")
        Image.fromarray(light[..., :3], "RGB").save(self.path("lamp.tga"))
        sample_light = decode_pillow(os.path.join(webpage.SAMPLES, "light.tga"))

        # The background alone: the sample light map stays.
        self.choose(page, "background.tga", self.path("mine.tga"))
        self.assertNextFrame(page, lit(background, sample_light))
        self.assertEqual(self.label(page), "mine.tga")
        self.choose(page, "light.tga", self.path("lamp.tga"))
        self.assertNextFrame(page, lit(background, light))
        self.assertEqual(self.label(page, "light.tga"), "lamp.tga")
        # The same file again, changed since.
        other, _ = scene(640, 480, 12)
        Image.fromarray(other, "RGBA").save(self.path("mine.tga"))
        self.choose(page, "background.tga", self.path("mine.tga"))
        self.assertNextFrame(page, lit(other, light))
        self.assertEqual(self.lines(page), "")
        self.assertSameProgram(page)
        page.close()

    def test_a_bad_choice_shows_its_line_and_the_pictures_before_stay(self):
        page = self.open()
        background, light = scene(640, 480, 13)
        Image.fromarray(background, "RGBA").save(self.path("good.tga"))
        Image.fromarray(light, "RGBA").save(self.path("good.png"))
        self.choose(page, "background.tga", self.path("good.tga"))
        self.choose(page, "light.tga", self.path("good.png"))
        shown = lit(background, light)
        self.assertNextFrame(page, shown)
        # 65535 x 65535 in run packets of 128 pixels: 42 MB of file that delivers a quarter of the
        # image, enough for the image to be made, with more colour than the browser's 2 GB of
        # memory for the program holds.
        huge = tga(10, 32, 65535, 65535, bytes([0xFF, 10, 20, 30, 255]) * (65535 * 65535 // 4 // 128 + 200000),
                   descriptor=0x28)
        memory = "\nThe program may take 2 GB of this browser's memory."
        # Each picker, a name, the file (None: gone before it was read), its line, and whether the
        # desktop's tga_convert prints the same.
        cases = [
            ("background.tga", "text.tga", b"A text, which is not a TGA file at all", "TGA text.tga : Wrong format", True),
            ("light.tga", "short.tga", tga(2, 32, 640, 480, bytes(1000), descriptor=0x28),
             "short.tga : Error while reading file", True),
            ("light.tga", "broken.png", b"\x89PNG\r\n\x1a\n" + bytes(100), "PNG broken.png : Wrong format", True),
            ("light.tga", "gone.tga", None, "gone.tga : Error while opening file", False),
            # A name's control characters escaped, as every line prints them, the page's own too.
            ("background.tga", "tab\tname.tga", b"not a picture", "TGA tab\\tname.tga : Wrong format", True),
            ("light.tga", "gone\x1b.tga", None, "gone\\x1b.tga : Error while opening file", False),
            ("background.tga", "huge.tga", huge, "TGA huge.tga : Out of memory" + memory, False),
        ]
        for picker, name, content, line, desktop in cases:
            with self.subTest(line=line):
                if content is not None:
                    with open(self.path(name), "wb") as f:
                        f.write(content)
                self.choose(page, picker, self.path(name))
                self.assertEqual(self.lines(page), line)
                if desktop:
                    self.assertEqual(self.desktop(self.path(name)), (None, line))
                # The demo goes on with the pictures it had.
                self.assertEqual([self.label(page), self.label(page, "light.tga")], ["good.tga", "good.png"])
                self.assertShows(page, shown)
                self.assertSameProgram(page)
        # A good picture shows, and the line goes.
        other, _ = scene(640, 480, 14)
        Image.fromarray(other, "RGBA").save(self.path("text.tga"))
        self.choose(page, "background.tga", self.path("text.tga"))
        self.assertNextFrame(page, lit(other, light))
        self.assertEqual(self.lines(page), "")
        page.close()

    def test_pictures_of_another_size_are_fitted_or_shown_at_their_own_size(self):
        page = self.open()
        # A photo, which its reader decodes at a quarter of its size to fit it, and a light map smaller
        # than the frame, of a width with no common factor with it.
        y, x = np.mgrid[0:1500, 0:2000]
        photo = np.stack([x * 255 // 1999, y * 255 // 1499, (x // 7 + y // 5) % 256], axis=-1).astype(np.uint8)
        Image.fromarray(photo, "RGB").save(self.path("photo.jpg"), quality=90)
        _, lamp = scene(301, 203, 15)
        Image.fromarray(lamp, "RGBA").save(self.path("lamp.png"))
        fitted = [self.desktop(self.path("photo.jpg"))[0], self.desktop(self.path("lamp.png"))[0]]
        own = [self.desktop(self.path("photo.jpg"), fit=False)[0], lamp]
        self.assertEqual(fitted[0].shape, (480, 640, 4))
        self.assertEqual(own[0].shape, (1500, 2000, 4))

        self.choose(page, "background.tga", self.path("photo.jpg"))
        self.choose(page, "light.tga", self.path("lamp.png"))
        self.assertNextFrame(page, lit(*fitted))
        # At their own size from the top-left corner, cropped, and black past the light map, as the
        # desktop demo shows them; and fitted again.
        self.show_own_size(page, True)
        self.assertShows(page, lit(*own))
        self.show_own_size(page, False)
        self.assertShows(page, lit(*fitted))
        # A choice made while they are shown at their own size is shown so.
        self.show_own_size(page, True)
        small, _ = scene(300, 200, 16)
        Image.fromarray(small, "RGBA").save(self.path("small.tga"))
        self.choose(page, "background.tga", self.path("small.tga"))
        self.assertNextFrame(page, lit(small, lamp))
        self.assertEqual(self.lines(page), "")
        self.assertSameProgram(page)
        page.close()

    def test_the_latest_choice_wins(self):
        # A picture that the program takes seconds to read, then a small TGA in the same picker:
        # the TGA shows.
        page = self.open()
        quick, _ = scene(640, 480, 22)
        Image.fromarray(quick, "RGBA").save(self.path("quick.tga"))
        with open(self.path("slow.png"), "wb") as f:
            f.write(grey_png(8000, 8000))
        sample_light = decode_pillow(os.path.join(webpage.SAMPLES, "light.tga"))
        before = self.handled(page)
        page.choose_file("input[id='background.tga']", self.path("slow.png"))
        page.choose_file("input[id='background.tga']", self.path("quick.tga"))
        self.wait(lambda: self.handled(page) == before + 2, "both choices")
        self.assertEqual(self.label(page), "quick.tga")
        self.assertShows(page, lit(quick, sample_light))
        self.assertEqual(self.lines(page), "")
        self.assertSameProgram(page)
        page.close()

    def test_choosing_again_and_again_holds_nothing_more(self):
        # Neither a picture refused nor one replaced keeps anything: the page's listeners stay as
        # they were, and the program's memory stops growing after the first round.
        page = self.open()
        listeners = self.listeners(page)
        with open(self.path("bad.tga"), "wb") as f:
            f.write(b"not a picture")
        Image.fromarray(scene(1000, 700, 15)[0], "RGBA").save(self.path("good.png"))
        memory = []
        for _ in range(4):
            self.choose(page, "background.tga", self.path("bad.tga"))
            self.assertEqual(self.lines(page), "TGA bad.tga : Wrong format")
            self.choose(page, "background.tga", self.path("good.png"))
            self.assertEqual(self.lines(page), "")
            self.assertEqual(self.listeners(page), listeners)
            memory.append(page.evaluate("zorv.HEAPU8.length"))
        self.assertEqual(memory[1:], memory[1:2] * 3)
        self.assertSameProgram(page)
        page.close()

    def listeners(self, page):
        """How many event listeners the window and the document have."""
        count = 0
        for target in ("window", "document"):
            handle = page.call("Runtime.evaluate", expression=target)["result"]["objectId"]
            count += len(page.call("DOMDebugger.getEventListeners", objectId=handle)["listeners"])
        return count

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
        private, _ = scene(640, 480, 14)
        Image.fromarray(private, "RGBA").save(self.path("private.tga"))
        self.choose(page, "background.tga", self.path("private.tga"))
        self.assertNextFrame(page, lit(private, decode_pillow(os.path.join(webpage.SAMPLES, "light.tga"))))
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
