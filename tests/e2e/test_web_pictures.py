#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The pictures chosen on the web page, in headless Chromium: PNG, JPEG and BMP light exactly as the
desktop's tga_convert reads them, WebP and GIF as the browser decodes them, unmultiplied; a file
that nothing takes names the file chosen, and a picture too large says which limit.

Usage: test_web_pictures.py page-folder [unittest's arguments], with ZORV_SAMPLES and ZORV_TGA_CONVERT as
tests/support/webpage.py says
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import webpage  # noqa: E402
from pictures import bmp, decode_pillow, lit, read_rgba, scene  # noqa: E402
from webpage import PageTest, grey_png  # noqa: E402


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



class Pictures(PageTest):
    def desktop(self, path):
        """The picture as the desktop's tga_convert reads it, as rows of RGBA; None where it refuses
        the file, with the line it printed."""
        rgba = path + ".rgba"
        run = subprocess.run([webpage.TGA_CONVERT, "--format", "rgba", path, rgba], stdout=subprocess.PIPE, text=True)
        if run.returncode != 0:
            return None, run.stdout.strip()
        return read_rgba(rgba), ""

    def choose_all(self, page, cases):
        """Chooses each (picker, file name, pixels the desktop reads) in turn: the canvas shows the
        two latest lit."""
        shown = {"background.tga": decode_pillow(os.path.join(webpage.SAMPLES, "background.tga")),
                 "light.tga": decode_pillow(os.path.join(webpage.SAMPLES, "light.tga"))}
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

    def test_a_picture_of_a_gigabyte_reads(self):
        # 16384 x 16384 grey, 1 GiB of colour: the picture and the third of its rows that are kept
        # until it is made fit in the program's 2 GB of memory. White as the light map, it shows
        # the sample background as it is, once it is read.
        with open(self.path("white.png"), "wb") as f:
            f.write(grey_png(16384, 16384, 255))
        page = self.open()
        self.choose_all(page, [("light.tga", "white.png", np.full((480, 640, 4), 255, np.uint8))])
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


if __name__ == "__main__":
    webpage.main()
