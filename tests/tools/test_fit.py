#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""tga_convert --fit against Pillow's ImageOps.fit with LANCZOS, within the bounds that
docs/benchmarks.md states: pictures read whole (PNG, BMP, TGA, and JPEG at full size) within 2 of
Pillow's in every channel (colour weighed by alpha where it is not opaque), 0.02 on average; a JPEG
decoded at a smaller scale within 24, 2.5 on average, of Pillow's fit of the whole picture, and the
same as Pillow's draft where both take the same scale. Crops narrower than a pixel, EXIF-turned
JPEGs, alpha, and memory that runs out.

Usage: test_fit.py path/to/tga_convert
"""
import os
import resource
import sys
import unittest

import numpy as np
from PIL import Image, ImageOps

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import exif_orientation, noise, photo, read_rgba  # noqa: E402
from toolcase import ToolCase, main, measured  # noqa: E402

SANITIZED = os.environ.get("ZORV_SANITIZED")

# The bounds, per channel: the largest difference and the mean one.
WHOLE_MAX, WHOLE_MEAN = 2, 0.02
SCALED_MAX, SCALED_MEAN = 24, 2.5


def weighed(rgba):
    """Colour times alpha over 255, then alpha: what a picture shows, whatever colour hides under
    alpha 0."""
    rgba = rgba.astype(np.float64)
    return np.concatenate([rgba[..., :3] * rgba[..., 3:] / 255, rgba[..., 3:]], -1)


def pillow_fit(picture, width, height):
    return np.array(ImageOps.fit(picture.convert("RGBA"), (width, height), Image.LANCZOS))


class Fit(ToolCase):
    def save(self, name, pixels, mode=None, **options):
        path = self.path(name)
        Image.fromarray(pixels).convert(mode or ("RGBA" if pixels.shape[-1] == 4 else "RGB")).save(path, **options)
        return path

    def fitted(self, source, width, height):
        out = source + f".{width}x{height}.rgba"
        self.assertEqual(self.run_tool("--fit", f"{width}x{height}", source, out), (0, "", ""))
        return read_rgba(out)

    def assertWithin(self, ours, theirs, largest, mean, what):
        self.assertEqual(ours.shape, theirs.shape, what)
        difference = np.abs(weighed(ours) - weighed(theirs))
        self.assertLessEqual(difference.max(), largest, f"{what}: the largest difference, at "
                             f"{np.unravel_index(difference.argmax(), difference.shape)}")
        self.assertLessEqual(difference.mean(), mean, what)

    def test_a_crop_narrower_than_a_pixel_takes_one_whole_pixel(self):
        # 65535 x 1 to 1 x 1000 asks for a thousandth of a pixel's width: the middle pixel, whole,
        # down all the thousand rows; and turned, across them. To 3 x 1000, the middle pixel
        # stretched over three, as Pillow resizes that one pixel.
        x = np.arange(65535)
        row = np.stack([x % 251, x // 256, (x % 7) * 30, np.full_like(x, 255)], -1).astype(np.uint8)[None]
        translucent = row.copy()
        translucent[0, 32766:32769, 3] = (20, 100, 180)
        for name, pixels in (("opaque", row), ("translucent", translucent)):
            middle = pixels[0, 32767]
            # The middle pixel's colour as weighing by alpha leaves it, in Pillow's arithmetic.
            expected = np.array(Image.fromarray(middle[None, None]).convert("RGBa").convert("RGBA"))[0, 0]
            for turned in (False, True):
                source = self.save(f"{name}-{turned}.png", pixels.transpose(1, 0, 2) if turned else pixels)
                for across in (1, 3):
                    size, box = ((1000, across), (0, 32767, 1, 32768)) if turned else ((across, 1000),
                                                                                    (32767, 0, 32768, 1))
                    with self.subTest(name, size=size):
                        ours = self.fitted(source, *size)
                        self.assertEqual(ours.shape, (size[1], size[0], 4))
                        if across == 1:
                            self.assertTrue((ours == expected).all(), f"{ours.reshape(-1, 4)[:3]} for {expected}")
                        with Image.open(source) as picture:
                            theirs = np.array(picture.convert("RGBA").resize(size, Image.LANCZOS, box=box))
                        self.assertWithin(ours, theirs, WHOLE_MAX, WHOLE_MEAN, "the middle pixel stretched")

    def test_every_kind_of_picture_fits_as_pillow_fits_it(self):
        # Odd sizes, grown and shrunk, to other shapes and to its own.
        sizes = (((37, 23), (640, 480)), ((1333, 777), (640, 480)), ((641, 479), (640, 480)),
                 ((777, 1333), (480, 640)), ((640, 480), (640, 480)), ((99, 101), (101, 99)),
                 ((3000, 7), (300, 5)), ((2, 3), (1, 1)), ((1, 1), (7, 5)))
        for (width, height), (to_width, to_height) in sizes:
            rgb = photo(width, height, width)
            alpha = noise(height, (height, width, 1))
            # Transparent holes of any colour, in a picture whose alpha is otherwise noise.
            alpha[height // 3:height // 2, width // 4:width // 2] = 0
            kinds = (("rgb.png", rgb, {}), ("rgba.png", np.dstack([rgb, alpha]), {}),
                     ("grey.png", rgb, {"mode": "L"}), ("palette.png", rgb, {"mode": "P"}), ("rgb.bmp", rgb, {}),
                     ("rgba.tga", np.dstack([rgb, alpha]), {}), ("rle.tga", rgb, {"compression": "tga_rle"}))
            for kind, pixels, options in kinds:
                with self.subTest(kind, size=(width, height), to=(to_width, to_height)):
                    source = self.save(f"{width}x{height}-{kind}", pixels, **options)
                    with Image.open(source) as picture:
                        theirs = pillow_fit(picture, to_width, to_height)
                    self.assertWithin(self.fitted(source, to_width, to_height), theirs, WHOLE_MAX, WHOLE_MEAN, kind)

    def test_fit_fills_the_size_as_pillow_does(self):
        # Smooth areas, noise and hard edges; scaled down, up, and to another shape.
        y, x = np.mgrid[0:777, 0:1333]
        rgb = np.stack([128 + 100 * np.sin(x / 97) * np.cos(y / 61), 128 + 90 * np.cos((x + y) / 143),
                        np.where(((x // 37) + (y // 29)) % 2 == 0, 230, 20)], -1)
        rgb = np.clip(rgb + np.random.default_rng(15).normal(0, 10, rgb.shape), 0, 255).astype(np.uint8)
        source = self.path("photo.png")
        Image.fromarray(rgb, "RGB").save(source)
        for width, height in ((640, 480), (480, 640), (1333, 777), (2000, 1500), (37, 23)):
            with self.subTest(size=(width, height)):
                ours = self.fitted(source, width, height).astype(int)
                with Image.open(source) as picture:
                    pillow = np.array(ImageOps.fit(picture.convert("RGBA"), (width, height), Image.LANCZOS)).astype(int)
                self.assertEqual(ours.shape, pillow.shape)
                difference = np.abs(ours - pillow)[..., :3]
                # The same Lanczos filter in the same integers, on a crop that differs from
                # Pillow's by its rounding: within 2, 0.02 on average (test_fit.py).
                self.assertLessEqual(difference.mean(), 0.02)
                self.assertLessEqual(difference.max(), 2)
                self.assertTrue((ours[..., 3] == 255).all())

    def test_transparent_colour_does_not_bleed(self):
        # Opaque red beside green of alpha 0: shrunk, grown and cut across the edge, no green
        # shows, and the edge's alpha is Pillow's.
        pixels = np.zeros((90, 121, 4), np.uint8)
        pixels[:, :60] = (255, 0, 0, 255)
        pixels[:, 60:] = (0, 255, 0, 0)
        source = self.save("edge.png", pixels)
        for size in ((40, 30), (300, 200), (31, 90)):
            with self.subTest(size=size):
                ours = self.fitted(source, *size)
                with Image.open(source) as picture:
                    self.assertWithin(ours, pillow_fit(picture, *size), WHOLE_MAX, WHOLE_MEAN, "edge")
                shown = ours[ours[..., 3] > 0]
                self.assertGreater(len(shown), 0)
                self.assertTrue((shown[:, 1] == 0).all(), "green under alpha 0 bled into what shows")

    def test_a_photo_is_decoded_at_the_scale_it_needs(self):
        # A camera's 4000 x 3000 at quality 90: to 640 x 480, zorv's size, libjpeg decodes a
        # quarter of each side. That is Pillow's draft, to the pixel where Pillow picks the same
        # scale, and it stays within the bound of Pillow's fit of the whole picture; and it costs
        # a fraction of the 48 MB that the whole picture would take.
        source = self.save("camera.jpg", photo(4000, 3000), quality=90)
        with Image.open(source) as picture:
            whole = picture.convert("RGBA")
        for size, same_as_draft in (((640, 480), True), ((480, 640), True), ((400, 300), True), ((2000, 1500), True),
                                    ((1400, 1050), False), ((37, 23), True)):
            with self.subTest(size=size):
                ours = self.fitted(source, *size)
                self.assertWithin(ours, pillow_fit(whole, *size), SCALED_MAX, SCALED_MEAN, "beside the whole")
                if same_as_draft:
                    with Image.open(source) as picture:
                        picture.draft("RGB", size)
                        self.assertWithin(ours, pillow_fit(picture, *size), WHOLE_MAX, WHOLE_MEAN, "beside the draft")
        if not SANITIZED:
            status, _, _, peak = measured(self.tool, "--fit", "640x480", source, self.path("small.tga"))
            self.assertEqual(status, 0)
            self.assertLess(peak, 24 << 20)

    def test_jpeg_of_every_kind_and_odd_sizes_at_a_scale(self):
        # Sides that are no multiple of 8: the decoder's last pixel stands for less of the
        # picture, and the crop is placed in the whole picture's terms, not stretched over it.
        for (width, height), options in (((1999, 1333), {"quality": 90}), ((1603, 1205), {"quality": 90}),
                                         ((2001, 1501), {"quality": 85, "progressive": True}),
                                         ((1203, 1807), {"quality": 90, "subsampling": 0}),
                                         ((1801, 1203), {"quality": 90, "mode": "L"})):
            source = self.save(f"{width}x{height}.jpg", photo(width, height, 3), **options)
            with Image.open(source) as picture:
                whole = picture.convert("RGBA")
            for size in ((640, 480), (480, 640), (1000, 1000), (300, 200)):
                with self.subTest(size=(width, height), to=size, **options):
                    self.assertWithin(self.fitted(source, *size), pillow_fit(whole, *size), SCALED_MAX, SCALED_MEAN,
                                      "beside the whole")

    def test_jpeg_turned_by_exif_is_scaled_for_its_upright_size(self):
        # Stored 1600 x 1200, fitted to a quarter of its upright size: a quarter of each side
        # covers it, turned or not, as Pillow's draft of the stored picture then turned. Stored
        # 1601 x 1201: the decoder's last, thinner, pixel comes first where the picture turns
        # back, and the crop is placed by it.
        for (width, height), compare_draft in (((1600, 1200), True), ((1601, 1201), False)):
            source_pixels = photo(width, height, 4)
            for orientation in range(1, 9):
                with self.subTest(size=(width, height), orientation=orientation):
                    source = self.save(f"turned-{width}-{orientation}.jpg", source_pixels, quality=95,
                                       exif=exif_orientation(orientation))
                    size = (height // 4, width // 4) if orientation >= 5 else (width // 4, height // 4)
                    ours = self.fitted(source, *size)
                    with Image.open(source) as picture:
                        whole = ImageOps.exif_transpose(picture).convert("RGBA")
                    self.assertWithin(ours, pillow_fit(whole, *size), SCALED_MAX, SCALED_MEAN, "beside the whole")
                    if compare_draft:
                        with Image.open(source) as picture:
                            picture.draft("RGB", (width // 4, height // 4))
                            draft = ImageOps.exif_transpose(picture)
                        self.assertWithin(ours, pillow_fit(draft, *size), WHOLE_MAX, WHOLE_MEAN, "beside the draft")

    @unittest.skipIf(SANITIZED, "the sanitizers need the address space for their shadow")
    def test_memory_that_runs_out_is_said(self):
        # Within 200 MB of address space: a picture of 16 GiB to make, and one whose rows across,
        # before it is fitted down, take 480 MB.
        limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (200 << 20, 200 << 20))
        for (width, height), size in (((16, 16), "65535x65535"), ((2000, 2000), "60000x60000")):
            with self.subTest(size=(width, height), to=size):
                source = self.save(f"{width}.png", photo(width, height))
                out = self.path(f"{width}-fitted.tga")
                self.assertEqual(self.run_tool("--fit", size, source, out, preexec_fn=limit),
                                 (1, f"{out} : Out of memory\n", ""))
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    main()
