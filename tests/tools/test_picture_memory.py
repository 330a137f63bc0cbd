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
from toolcase import ToolCase, main, measured  # noqa: E402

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
    out = bytearray()
    for row in grey[::-1]:
        starts = np.flatnonzero(np.diff(row, prepend=np.int16(-1)))
        lengths = np.diff(np.append(starts, len(row)))
        for start, length in zip(starts.tolist(), lengths.tolist()):
            value = row[start]
            out += bytes([255, value]) * (length // 255) + (bytes([length % 255, value]) if length % 255 else b"")
        out += b"\0\0"
    palette = bytes(np.repeat(np.arange(256, dtype=np.uint8), 4))
    return bmp(grey.shape[1], grey.shape[0], 8, bytes(out + b"\0\1"), 1, palette=palette)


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
        tiny = os.path.join(folder, "tiny.png")
        with open(tiny, "wb") as f:
            f.write(png(1, 1, 0, 8, [b"\x80"]))
        status, _, _, cls.floor = measured(cls.tool, tiny, os.path.join(folder, "tiny.tga"))
        assert status == 0
        rgb = photo(WIDTH, HEIGHT)
        picture = Image.fromarray(rgb)
        cls.sources = {}

        def made(name, data=None, **options):
            path = os.path.join(folder, name)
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
        # A photo of 64 greys, whose rows have runs.
        made("rle8.bmp", rle8_bmp(rgb[..., 1] // 4 * 4))

    @classmethod
    def tearDownClass(cls):
        cls.files.cleanup()

    def test_a_photo_of_every_kind_peaks_at_four_thirds_of_its_pixels(self):
        for name, source in self.sources.items():
            with self.subTest(name):
                out = self.path(name + ".rgba")
                status, stdout, stderr, peak = measured(self.tool, "--format", "rgba", source, out)
                self.assertEqual((status, stdout, stderr), (0, "", ""))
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
