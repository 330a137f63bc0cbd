#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""tga_convert's memory on a camera's photo of 4000 x 3000, of every kind a user brings: PNG plain
and interlaced, JPEG upright and turned by its EXIF block, BMP bottom-up, top-down and run-length.
Each reads as Pillow reads it, and its peak (the child's maximum resident set) stays within what
the tool needs to start, 4 MiB of the libraries' buffers, and 4 / 3 of the picture's bytes: the
picture, and the third of it whose rows are kept until the picture is made.

Usage: test_picture_memory.py path/to/tga_convert
"""
import os
import struct
import sys
import tempfile

import numpy as np
from PIL import Image, ImageOps

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import bmp, exif_orientation, photo, png, read_rgba  # noqa: E402
from toolcase import ToolCase, main, measured, start_floor  # noqa: E402

MiB = 1 << 20
WIDTH, HEIGHT = 4000, 3000
PICTURE = WIDTH * HEIGHT * 4
# Adam7's passes: first column and row, steps across and down.
PASSES = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))


def interlaced_png(rgb):
    """An interlaced RGB PNG of the array: each pass's rows in turn."""
    rows = [row.tobytes() for x, y, dx, dy in PASSES for row in rgb[y::dy, x::dx] if row.size]
    return png(rgb.shape[1], rgb.shape[0], 2, 8, rows, interlace=1)


def rle8_bmp(grey):
    """A run-length BMP (RLE8) of the 8-bit rows through a grey palette: a run for each stretch of
    one value (cut at 255), the end of each row, the end of the bitmap."""
    height, width = grey.shape
    rows = grey[::-1]
    change = np.ones(rows.shape, bool)
    change[:, 1:] = rows[:, 1:] != rows[:, :-1]
    starts = np.flatnonzero(change)
    lengths = np.diff(np.append(starts, rows.size))
    # Each stretch in pieces of 255 and what is left: piece k of its stretch is 255 long while
    # whole ones are left.
    pieces = lengths // 255 + (lengths % 255 > 0)
    stretch = np.repeat(np.arange(len(starts)), pieces)
    k = np.arange(len(stretch)) - np.repeat(np.cumsum(pieces) - pieces, pieces)
    counts = np.where(k < lengths[stretch] // 255, 255, lengths[stretch] % 255)
    runs = np.stack([counts, rows.reshape(-1)[starts][stretch]], axis=1).astype(np.uint8)
    # An end of line after each row's last run.
    last = np.flatnonzero(np.diff(np.append(starts[stretch] // width, height)))
    pixels = np.insert(runs, last + 1, 0, axis=0).tobytes() + b"\0\1"
    palette = bytes(np.repeat(np.arange(256, dtype=np.uint8), 4))
    return bmp(width, height, 8, pixels, 1, palette=palette)


def top_down_bmp(path):
    """The 24-bit BMP at path with its rows the other way round and a negative height."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    row = (width * 3 + 3) // 4 * 4
    rows = [data[offset + y * row:offset + (y + 1) * row] for y in range(height)]
    return data[:22] + struct.pack("<i", -height) + data[26:offset] + b"".join(reversed(rows))


class PictureMemory(ToolCase):
    @classmethod
    def setUpClass(cls):
        cls.files = tempfile.TemporaryDirectory()
        folder = cls.files.name
        cls.floor = start_floor(cls.tool)
        rgb = photo(WIDTH, HEIGHT)
        picture = Image.fromarray(rgb)
        cls.sources = {}
        cls.known = {}

        def made(name, data=None, pixels=None, **options):
            path = os.path.join(folder, name)
            if pixels is not None:
                cls.known[name] = pixels
            if data is None:
                picture.save(path, **options)
            else:
                with open(path, "wb") as f:
                    f.write(data)
            cls.sources[name] = path

        made("photo.png")
        made("interlaced.png", interlaced_png(rgb))
        made("photo.jpg", quality=90)
        # Taken with the camera turned a quarter clockwise, and upside down.
        made("turned-6.jpg", quality=90, exif=exif_orientation(6))
        made("turned-3.jpg", quality=90, exif=exif_orientation(3))
        made("bottom-up.bmp")
        made("top-down.bmp", top_down_bmp(cls.sources["bottom-up.bmp"]))
        # A photo of 64 greys, whose rows have runs. Its pixels are the greys it was made of, as
        # Pillow reads them (test_bmp.py compares run-length files with Pillow), where Pillow's own
        # reader of them, written in Python, takes seconds.
        grey = rgb[..., 1] // 4 * 4
        made("rle8.bmp", rle8_bmp(grey), pixels=np.dstack([grey, grey, grey, np.full_like(grey, 255)]))

    @classmethod
    def tearDownClass(cls):
        cls.files.cleanup()

    def test_a_photo_of_every_kind_peaks_at_four_thirds_of_its_pixels(self):
        for name, source in self.sources.items():
            with self.subTest(name):
                out = self.path(name + ".rgba")
                status, stdout, stderr, peak = measured(self.tool, "--format", "rgba", source, out)
                self.assertEqual((status, stdout, stderr), (0, "", ""))
                expected = self.known.get(name)
                if expected is None:
                    with Image.open(source) as picture:
                        expected = np.array(ImageOps.exif_transpose(picture).convert("RGBA"))
                self.assertSamePixels(read_rgba(out), expected, name)
                os.remove(out)
                ratio = (peak - self.floor) / PICTURE
                print(f"{name}: {peak / MiB:.1f} MiB at its peak, {ratio:.2f} times the picture's "
                      f"{PICTURE / MiB:.1f} MiB beside the tool's start", file=sys.stderr)
                # The sanitizers' shadow is resident memory of their own: the pixels are the same.
                if not os.environ.get("ZORV_SANITIZED"):
                    self.assertLess(peak, self.floor + 4 * MiB + PICTURE * 4 // 3,
                                    f"{name}: {ratio:.2f} times the picture")


if __name__ == "__main__":
    main()
