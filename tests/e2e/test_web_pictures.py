#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The pictures chosen on the web page, in headless Chromium: every kind lights exactly as the
desktop's tga_convert reads it (fitted as its --fit 640x480 makes it, where it is of another
size), and a picture that it refuses shows the line the desktop prints; a picture of a gigabyte
reads, and one too large for the program's memory says so.

Usage: test_web_pictures.py page-folder [unittest's arguments], with ZORV_SAMPLES and ZORV_TGA_CONVERT as
tests/support/webpage.py says
"""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import webpage  # noqa: E402
from pictures import bmp, decode_pillow, lit, scene  # noqa: E402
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
    def choose_all(self, page, cases):
        """Chooses each (picker, file name) in turn: the next frame shows the two latest lit as the
        desktop's tga_convert reads them, or the page shows the line it prints and the frame stays."""
        shown = {"background.tga": decode_pillow(os.path.join(webpage.SAMPLES, "background.tga")),
                 "light.tga": decode_pillow(os.path.join(webpage.SAMPLES, "light.tga"))}
        for picker, name in cases:
            with self.subTest(picker=picker, file=name):
                pixels, line = self.desktop(self.path(name))
                self.choose(page, picker, self.path(name))
                self.assertEqual(self.lines(page), line)
                if pixels is not None:
                    shown[picker] = pixels
                    self.assertNextFrame(page, lit(shown["background.tga"], shown["light.tga"]))
                else:
                    self.assertShows(page, lit(shown["background.tga"], shown["light.tga"]))
        self.assertSameProgram(page)

    def test_pictures_light_as_on_the_desktop(self):
        # PNG, JPEG and BMP go to the program as they are, and it reads them with the desktop's
        # readers: the canvas is what tga_convert makes of them, lit, to the last bit.
        rng = np.random.default_rng(17)
        y, x = np.mgrid[0:480, 0:640]
        # A light map whose alpha runs through 1...255: a browser's 2D canvas would multiply its
        # red by that and lose most of it.
        alpha_light = rng.integers(0, 256, (480, 640, 4), dtype=np.uint8)
        alpha_light[..., 0] = (x + 3 * y) % 256
        alpha_light[..., 3] = 1 + (x * 7 + y * 3) % 255
        Image.fromarray(alpha_light, "RGBA").save(self.path("lamp-alpha.png"))
        # A photo of a phone's size, smooth as photos are, with some grain: fitted.
        py, px = np.mgrid[0:3000, 0:4000]
        photo = np.stack([px * 255 // 3999, py * 255 // 2999, (px + py) % 256], axis=-1).astype(np.int64)
        photo = np.clip(photo + rng.integers(-12, 13, photo.shape), 0, 255).astype(np.uint8)
        Image.fromarray(photo, "RGB").save(self.path("photo.jpg"), quality=92)
        Image.fromarray(alpha_light[..., 0], "L").save(self.path("lamp-grey.jpg"), quality=85, progressive=True)
        # A BMP of an odd width, its rows padded, bottom-up, fitted; a PNG.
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
        # A photo of another size as the light map: fitted, and lighting by its red channel.
        Image.fromarray(photo[:1000, :1500], "RGB").save(self.path("lamp-photo.png"))

        cases = [("light.tga", "lamp-alpha.png"), ("background.tga", "photo.jpg"), ("light.tga", "lamp-grey.jpg"),
                 ("background.tga", "odd.bmp"), ("background.tga", "scene.png"), ("background.tga", "print.jpg"),
                 ("light.tga", "runs.bmp"), ("light.tga", "lamp-photo.png")]
        for picker, name in cases:
            pixels, line = self.desktop(self.path(name))
            self.assertIsNotNone(pixels, "the desktop's tga_convert refuses %s: %s" % (name, line))
        # What the browser's canvas would have lost: most of that light map.
        np.testing.assert_array_equal(self.desktop(self.path("lamp-alpha.png"))[0], alpha_light)
        page = self.open()
        self.choose_all(page, cases)
        page.close()

    def test_other_kinds_light_as_on_the_desktop(self):
        # WebP and GIF, with what the desktop's readers make of them: their pixels, or the line
        # with which it refuses them.
        rng = np.random.default_rng(19)
        _, light = scene(640, 480, 20)
        light[..., 3] = 1 + np.arange(640 * 480).reshape(480, 640) % 255
        Image.fromarray(light, "RGBA").save(self.path("lamp.webp"), lossless=True, quality=100)
        # A GIF of 256 colours; its palette is the picture's.
        gif = Image.fromarray(rng.integers(0, 256, (480, 640), dtype=np.uint8), "P")
        gif.putpalette(rng.integers(0, 256, (256, 3), dtype=np.uint8).tobytes())
        gif.save(self.path("picture.gif"))
        # A picture wider than a browser's largest texture, with alpha.
        wide, _ = scene(8200, 500, 21)
        wide[..., 3] = rng.integers(1, 256, (500, 8200), dtype=np.uint8)
        Image.fromarray(wide, "RGBA").save(self.path("wide.webp"), lossless=True, quality=0)
        page = self.open()
        self.choose_all(page, [("light.tga", "lamp.webp"), ("background.tga", "picture.gif"),
                               ("light.tga", "wide.webp")])
        page.close()

    def test_a_picture_nothing_takes_shows_the_desktops_line(self):
        with open(self.path("broken.webp"), "wb") as f:
            f.write(b"RIFF" + bytes([100, 0, 0, 0]) + b"WEBPVP8 " + bytes(100))
        with open(self.path("broken.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + bytes(100))
        with open(self.path("broken.jpg"), "wb") as f:
            f.write(b"\xff\xd8\xff\xe0" + bytes(100))
        # What is no picture at all is read as the TGA it might be.
        with open(self.path("notes.txt"), "wb") as f:
            f.write(b"shopping: bread, milk")
        cases = [("background.tga", "broken.webp"), ("light.tga", "broken.png"), ("background.tga", "broken.jpg"),
                 ("light.tga", "notes.txt")]
        for picker, name in cases:
            self.assertIsNone(self.desktop(self.path(name))[0], name)
        page = self.open()
        self.choose_all(page, cases)
        page.close()

    def test_a_picture_of_a_gigabyte_reads(self):
        # 16384 x 16384 grey, 1 GiB of colour: the picture and the third of its rows that are kept
        # until it is made fit in the program's 2 GB of memory. White as the light map, it shows
        # the sample background as it is, once it is read and fitted.
        with open(self.path("white.png"), "wb") as f:
            f.write(grey_png(16384, 16384, 255))
        page = self.open()
        self.choose(page, "light.tga", self.path("white.png"), timeout=180)
        self.assertEqual(self.lines(page), "")
        self.assertNextFrame(page, decode_pillow(os.path.join(webpage.SAMPLES, "background.tga"))[..., :3])
        self.assertSameProgram(page)
        page.close()

    def test_a_picture_too_large_says_which_limit(self):
        # A valid PNG of 30000 x 30000, as a scanner makes: the program reads it until its 2 GB of
        # memory are not enough, and says so, with the limit; the demo goes on as it was.
        page = self.open()
        with open(self.path("scan.png"), "wb") as f:
            f.write(grey_png(30000, 30000))
        self.choose(page, "background.tga", self.path("scan.png"), timeout=180)
        self.assertEqual(self.lines(page), "PNG scan.png : Out of memory\n"
                                           "The program may take 2 GB of this browser's memory.")
        self.assertShows(page, self.samples)
        self.assertSameProgram(page)
        page.close()


if __name__ == "__main__":
    webpage.main()
