#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The TGA reader and writer beside independent programs.

Pillow, ImageMagick and netpbm write TGA files of every type, depth and origin they can make, raw
and run-length; our reader (through tga_convert) must decode each to the pixels that Pillow
decodes, apart from three rules of ours: 5-bit values are shifted by 3 without scaling, 16-bit grey
takes its second byte, and 32-bit pixels always take their fourth byte as alpha. Then files of our
writer must read back in Pillow and ImageMagick as the picture that went in.

Usage: test_oracles.py path/to/tga_convert
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import decode_pillow  # noqa: E402
from toolcase import ToolCase, main  # noqa: E402

WIDTH, HEIGHT = 37, 23


def picture(seed=1, alpha=True):
    """An asymmetric RGBA picture with flat areas (for runs) and noise (for raw packets)."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    rgba = np.zeros((HEIGHT, WIDTH, 4), np.uint8)
    rgba[..., 0] = (x * 7) % 256
    rgba[..., 1] = (y * 11) % 256
    rgba[..., 2] = np.where(x < 9, 200, 30)
    rgba[..., 3] = (x * y) % 256 if alpha else 255
    noisy = (y % 5 == 0)
    rgba[noisy] = rng.integers(0, 256, (int(noisy.sum()), 4), dtype=np.uint8)
    if not alpha:
        rgba[..., 3] = 255
    rgba[2:6, 20:35] = (250, 10, 10, 255)  # an opaque red block in the top right
    return rgba


def decode_magick(path):
    raw = subprocess.run(["convert", path, "-auto-orient", "-depth", "8", "rgba:-"], check=True,
                         capture_output=True, timeout=60).stdout
    return np.frombuffer(raw, np.uint8).reshape(HEIGHT, WIDTH, 4)


def decode_netpbm(path):
    """netpbm's own decoder, which keeps 5-bit values as they are (a maxval of 31)."""
    ppm = subprocess.run(["tgatoppm", path], check=True, capture_output=True, timeout=60).stdout
    magic, width, height, maxval, data = ppm.split(maxsplit=4)
    assert magic == b"P6" and int(maxval) < 256
    rgb = np.frombuffer(data, np.uint8).reshape(int(height), int(width), 3).astype(np.int32)
    return np.concatenate([rgb, np.full_like(rgb[..., :1], 255)], axis=-1), int(maxval)


def header(path):
    with open(path, "rb") as f:
        return f.read(18)


class ReaderAgreesWithPillow(ToolCase):
    def check(self, path, expected_rule=None, kinds=None, reference=None):
        """Our decode equals Pillow's (or the given reference), after applying our own rules."""
        kind = header(path)[2]
        depth = header(path)[16]
        if kinds is not None:
            self.assertIn(kind, kinds, path)
        if reference is None:
            reference = decode_pillow(path).astype(np.int32)
        if expected_rule is not None:
            reference = expected_rule(reference)
        ours = self.ours(path).astype(np.int32)
        self.assertEqual(ours.shape, reference.shape, path)
        differs = np.argwhere(ours != reference)
        if len(differs):
            yy, xx, _ = differs[0]
            self.fail(f"{os.path.basename(path)} (type {kind}, {depth} bits): first difference at "
                      f"({xx}, {yy}): ours {ours[yy, xx].tolist()}, reference {reference[yy, xx].tolist()}")

    def test_pillow_files(self):
        rgba = picture()
        source = Image.fromarray(rgba, "RGBA")
        grey_alpha = Image.fromarray(np.stack([rgba[..., 0], rgba[..., 3]], axis=-1), "LA")
        images = {
            "RGBA": (source, None, {2, 10}),
            "RGB": (source.convert("RGB"), None, {2, 10}),
            "L": (source.convert("L"), None, {3, 11}),
            "P": (source.convert("RGB").quantize(200), None, {1, 9}),
            # 16-bit grey: our grey is the second byte, which Pillow takes as alpha.
            "LA": (grey_alpha, lambda ref: np.stack([ref[..., 3]] * 3 + [np.full_like(ref[..., 3], 255)], axis=-1),
                   {3, 11}),
        }
        for mode, (image, rule, kinds) in images.items():
            for compression in (None, "tga_rle"):
                for orientation in (-1, 1):  # bottom-up, top-down
                    with self.subTest(mode=mode, compression=compression, orientation=orientation):
                        path = self.path(f"pillow-{mode}-{compression}-{orientation}.tga")
                        image.save(path, compression=compression, orientation=orientation)
                        self.check(path, rule, kinds)

    def test_imagemagick_files(self):
        png = self.path("source.png")
        Image.fromarray(picture(2), "RGBA").save(png)
        kinds = {"TrueColorAlpha": {2, 10}, "TrueColor": {2, 10}, "Grayscale": {3, 11}, "Palette": {1, 9}}
        for kind, accepted in kinds.items():
            for compression in ("None", "RLE"):
                with self.subTest(type=kind, compression=compression):
                    path = self.path(f"magick-{kind}-{compression}.tga")
                    subprocess.run(["convert", png, "-type", kind, "-compress", compression, path], check=True,
                                   timeout=60)
                    self.check(path, None, accepted)

    def test_netpbm_files(self):
        rgba = picture(3, alpha=False)
        ppm, pgm = self.path("source.ppm"), self.path("source.pgm")
        Image.fromarray(rgba[..., :3], "RGB").save(ppm)
        Image.fromarray(rgba[..., 0], "L").save(pgm)
        # A picture of few colours, for the colour maps.
        few = (rgba[..., :3] // 64 * 64).astype(np.uint8)
        fewppm = self.path("few.ppm")
        Image.fromarray(few, "RGB").save(fewppm)
        cases = {
            "rgb": (ppm, ["-rgb"], None, {2, 10}),
            "mono": (pgm, ["-mono"], None, {3, 11}),
            "cmap": (fewppm, ["-cmap"], None, {1, 9}),
        }
        for name, (source, options, rule, kinds) in cases.items():
            for rle in (False, True):
                with self.subTest(kind=name, rle=rle):
                    path = self.path(f"netpbm-{name}-{rle}.tga")
                    with open(path, "wb") as out:
                        subprocess.run(["pamtotga", *options] + ([] if rle else ["-norle"]) + [source],
                                       check=True, stdout=out, stderr=subprocess.DEVNULL, timeout=60)
                    self.check(path, rule, kinds)

    def test_netpbm_five_bit_colour_maps(self):
        # 15-bit colour-map entries: ours shift the 5-bit values by 3, where others scale them.
        # Pillow cannot decode these maps; netpbm's own decoder hands back the 5-bit values.
        few = (picture(5, alpha=False)[..., :3] // 64 * 64).astype(np.uint8)
        fewppm = self.path("few.ppm")
        Image.fromarray(few, "RGB").save(fewppm)
        for rle in (False, True):
            with self.subTest(rle=rle):
                path = self.path(f"netpbm-cmap16-{rle}.tga")
                with open(path, "wb") as out:
                    subprocess.run(["pamtotga", "-cmap16"] + ([] if rle else ["-norle"]) + [fewppm],
                                   check=True, stdout=out, stderr=subprocess.DEVNULL, timeout=60)
                self.assertEqual(header(path)[7], 15)
                five_bit, maxval = decode_netpbm(path)
                self.assertEqual(maxval, 31)
                shifted = np.concatenate([five_bit[..., :3] << 3, five_bit[..., 3:]], axis=-1)
                self.check(path, None, {1, 9}, reference=shifted)


class WriterReadsBackElsewhere(ToolCase):
    def test_pillow_and_imagemagick_read_our_files(self):
        rgba = picture(4)
        source = self.path("source.tga")
        Image.fromarray(rgba, "RGBA").save(source)
        for rle in (False, True):
            with self.subTest(rle=rle):
                ours = self.path(f"ours-{rle}.tga")
                self.assertEqual(self.run_tool(source, ours, *(["--rle"] if rle else [])), (0, "", ""))
                self.assertEqual(header(ours)[2], 10 if rle else 2)
                np.testing.assert_array_equal(decode_pillow(ours), rgba)
                np.testing.assert_array_equal(decode_magick(ours), rgba)


if __name__ == "__main__":
    main()
