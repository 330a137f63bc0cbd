#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""tga_convert with the BMP files that scanners, Windows Paint and OS/2 programs write beside the
plain ones: run-length encoded (RLE8, RLE4, with every escape, damaged ones too, and top-down ones
that the format forbids), OS/2 1.x bitmaps whose palette holds only the colours they use, and the
52- and 56-byte headers (BITMAPV2INFOHEADER, BITMAPV3INFOHEADER). Each must read as Pillow (Debian's
python3-pil) reads it; ImageMagick writes the RLE8 and OS/2 files of real pictures, the rarer cases
are built byte by byte. Where Pillow misreads a case (a move's two bytes, an RLE4 literal run of an
odd length, an empty row), the pixels are the format's, as ImageMagick reads them or as written
out here.

Usage: test_bmp.py path/to/tga_convert
"""
import os
import struct
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import bmp, decode_pillow, noise, read_rgba  # noqa: E402
from toolcase import ToolCase, main  # noqa: E402

# Sixteen colours apart in every channel, then black: index k is (16k, 255 - 16k, 7k) in RGB.
PALETTE = [(16 * k, 255 - 16 * k, 7 * k) for k in range(16)] + [(0, 0, 0)] * 240


def palette_bytes(entries, entry_bytes=4):
    """The palette as a BMP holds it: blue, green, red, and a zero byte where entries take four."""
    return b"".join(bytes([b, g, r, 0][:entry_bytes]) for r, g, b in entries)


def coloured(indices):
    """RGBA pixels of palette indices."""
    rgb = np.array(PALETTE, np.uint8)[np.array(indices)]
    return np.dstack([rgb, np.full(rgb.shape[:2], 255, np.uint8)])


def rle(width, height, bits, stream):
    """A run-length BMP of the palette above: RLE8 for 8 bits, RLE4 for 4."""
    entries = PALETTE if bits == 8 else PALETTE[:16]
    return bmp(width, height, bits, bytes(stream), 1 if bits == 8 else 2, palette=palette_bytes(entries))


def packed_rows(indices, bits):
    """Rows of palette indices as a BMP holds them: bits each, high bits first, padded to 4
    bytes, bottom-up."""
    height, width = indices.shape
    each = np.unpackbits(indices.astype(np.uint8)[..., None], axis=2)[..., 8 - bits:].reshape(height, -1)
    each = np.pad(each, ((0, 0), (0, -width * bits % 32)))
    return np.packbits(each, axis=1)[::-1].tobytes()


def photo(width, height, seed):
    """Smooth bands with noise: what a scan or a photo quantized to a palette looks like."""
    y, x = np.mgrid[0:height, 0:width]
    rgb = np.stack([128 + 100 * np.sin(x / 97) * np.cos(y / 61), 128 + 90 * np.cos((x + y) / 143),
                    np.where(((x // 37) + (y // 29)) % 2 == 0, 230, 20)], -1)
    rgb = rgb + np.random.default_rng(seed).normal(0, 6, rgb.shape)
    return np.clip(rgb, 0, 255).astype(np.uint8)


class Bmp(ToolCase):
    def test_run_length_escapes(self):
        # (name, bits, height, stream, rows in the file's order, oracle). A positive height lists
        # the rows bottom-up; each case's pixels must be those rows, and its oracle's.
        cases = [
            ("runs-and-ends-of-lines", 8, 3, [3, 1, 1, 2, 0, 0, 4, 3, 0, 0, 2, 4, 0, 0, 0, 1],
             [[1, 1, 1, 2], [3, 3, 3, 3], [4, 4, 0, 0]], "pillow"),
            ("literal-runs-odd-and-even", 8, 3, [0, 3, 5, 6, 7, 0, 1, 8, 0, 0, 0, 4, 1, 2, 3, 4, 0, 0, 4, 9, 0, 1],
             [[5, 6, 7, 8], [1, 2, 3, 4], [9, 9, 9, 9]], "pillow"),
            ("top-down", 8, -3, [3, 1, 1, 2, 0, 0, 4, 3, 0, 0, 2, 4, 0, 0, 0, 1],
             [[1, 1, 1, 2], [3, 3, 3, 3], [4, 4, 0, 0]], "pillow"),
            ("no-end-of-picture", 8, 3, [4, 1, 0, 0, 4, 2, 0, 0, 4, 3], [[1] * 4, [2] * 4, [3] * 4], "pillow"),
            # Damaged: a run past its row's end is cut there; a literal run goes on into the next.
            ("run-past-the-row", 8, 3, [6, 1, 0, 0, 4, 2, 0, 0, 9, 3, 0, 1], [[1] * 4, [2] * 4, [3] * 4], "pillow"),
            ("runs-after-the-row-is-full", 8, 2, [4, 1, 3, 9, 0, 0, 4, 2], [[1] * 4, [2] * 4], "pillow"),
            ("literal-past-the-row", 8, 3, [0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 4, 7, 0, 1],
             [[1, 2, 3, 4], [5, 6, 0, 0], [7] * 4], "pillow"),
            # A literal run over three rows: they come to the row store together.
            ("literal-over-three-rows", 8, 4, [0, 12, *range(1, 13), 0, 0, 4, 13, 0, 1],
             [[1, 2, 3, 4], [5, 6, 7, 8], [9, 10, 11, 12], [13] * 4], "pillow"),
            # An end of a line where a row has no pixel yet: the row is empty (index 0), as the
            # format allows. Pillow leaves such a file short.
            ("empty-rows", 8, 5, [0, 0, 4, 1, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 1],
             [[0] * 4, [1] * 4, [0] * 4, [2, 2, 0, 0], [0] * 4], "magick"),
            ("empty-rows-to-the-end", 8, 3, [4, 3, 0, 0, 0, 0, 0, 0, 0, 1], [[3] * 4, [0] * 4, [0] * 4], "magick"),
            ("rle4-empty-rows", 4, 3, [0, 0, 4, 0x12, 0, 0, 0, 0, 0, 1], [[0] * 4, [1, 2, 1, 2], [0] * 4], "magick"),
            ("move-then-an-end-of-line", 8, 4, [2, 5, 0, 0, 0, 2, 0, 1, 0, 0, 4, 6, 0, 1],
             [[5, 5, 0, 0], [0] * 4, [0] * 4, [6] * 4], "magick"),
            # A move: right and up (into the next rows of the file) by its two bytes.
            ("move", 8, 3, [1, 1, 0, 2, 2, 1, 1, 2, 0, 0, 4, 3, 0, 1], [[1, 0, 0, 0], [0, 0, 0, 2], [3] * 4],
             "magick"),
            ("move-past-the-end", 8, 3, [4, 1, 0, 2, 0, 5], [[1] * 4, [0] * 4, [0] * 4], None),
            ("run-after-a-move-cut-at-the-row", 8, 3, [1, 1, 0, 2, 2, 1, 3, 2, 0, 0, 4, 3, 0, 1],
             [[1, 0, 0, 0], [0, 0, 0, 2], [3] * 4], None),
            # RLE4: a run takes turns between its byte's two indices; a literal run holds two a
            # byte, padded to 16-bit words.
            ("rle4-runs", 4, 3, [4, 0x12, 0, 0, 3, 0x34, 0, 0, 4, 0x55, 0, 1],
             [[1, 2, 1, 2], [3, 4, 3, 0], [5] * 4], "pillow"),
            ("rle4-literal-even", 4, 2, [0, 4, 0x12, 0x34, 0, 0, 0, 4, 0x56, 0x78, 0, 1],
             [[1, 2, 3, 4], [5, 6, 7, 8]], "pillow"),
            ("rle4-literal-odd", 4, 3, [0, 3, 0x12, 0x30, 1, 0x50, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 4, 0x66],
             [[1, 2, 3, 5], [1, 2, 3, 4], [5, 0, 0, 0]], None),
        ]
        for name, bits, height, stream, rows, oracle in cases:
            with self.subTest(name):
                path = self.write(name + ".bmp", rle(4, height, bits, stream))
                expected = coloured(rows if height < 0 else rows[::-1])
                self.assertSamePixels(self.ours(path), expected, name)
                if oracle == "pillow":
                    self.assertSamePixels(decode_pillow(path), expected, name + " in Pillow")
                elif oracle == "magick":
                    shown = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                                           check=True).stdout
                    self.assertSamePixels(np.frombuffer(shown, np.uint8).reshape(expected.shape), expected,
                                          name + " in ImageMagick")

    def test_run_length_refused(self):
        # What Pillow refuses: a picture that ends before its last pixel, by its end-of-picture
        # escape or by the file's end, and encodings that do not fit the depth.
        wrong, ended = "BMP {} : Wrong format", "{} : Error while reading file"
        cases = [("ends-early", rle(4, 3, 8, [4, 1, 0, 0, 0, 1]), wrong, True),
                 ("ends-at-once", rle(4, 3, 8, [0, 1]), wrong, True),
                 ("file-ends", rle(4, 3, 8, [4, 1, 0, 0, 4]), ended, True),
                 ("file-ends-after-full-rows", rle(4, 2, 8, [4, 1, 5, 2, 5, 2]), ended, True),
                 ("file-ends-in-a-literal", rle(4, 3, 8, [0, 6, 1, 2, 3]), ended, True),
                 ("file-ends-in-a-move", rle(4, 3, 8, [4, 1, 0, 2, 1]), ended, True),
                 # Pillow reads these as something else; they are no bitmap that anyone writes.
                 ("rle8-of-4-bits", bmp(4, 1, 4, bytes([4, 1, 0, 1]), 1, palette=bytes(64)), wrong, False),
                 ("rle4-of-8-bits", bmp(4, 1, 8, bytes([4, 1, 0, 1]), 2, palette=bytes(1024)), wrong, False),
                 ("rle8-of-24-bits", bmp(4, 1, 24, bytes([4, 1, 0, 1]), 1), wrong, False)]
        for name, data, line, pillow_refuses in cases:
            with self.subTest(name):
                path = self.write(name + ".bmp", data)
                self.assertEqual(self.run_tool(path, path + ".rgba"), (1, line.format(path) + "\n", ""))
                self.assertFalse(os.path.exists(path + ".rgba"))
                if pillow_refuses:
                    with self.assertRaises((OSError, ValueError)):
                        decode_pillow(path)

    def test_run_length_files_of_imagemagick(self):
        # ImageMagick writes RLE8 (of any palette picture of up to 256 colours); photos of odd
        # sizes, quantized, and a drawing of flat areas that make long runs.
        drawing = np.zeros((480, 640, 3), np.uint8)
        drawing[40:300, 100:600] = (200, 30, 30)
        drawing[200:460:7, :] = (10, 240, 90)
        for name, picture, colours in (("photo-37x23", photo(37, 23, 1), 256),
                                       ("photo-2999x1777", photo(2999, 1777, 2), 200),
                                       ("drawing-640x480", drawing, 4), ("photo-odd-16", photo(101, 67, 3), 16)):
            with self.subTest(name):
                source = self.path(name + ".png")
                Image.fromarray(picture).save(source)
                path = self.path(name + ".bmp")
                subprocess.run(["convert", source, "-colors", str(colours), "-compress", "RLE", f"BMP3:{path}"],
                               check=True, timeout=120)
                with open(path, "rb") as f:
                    self.assertEqual(struct.unpack("<I", f.read(34)[30:34])[0], 1, "not RLE8")
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)
                # From a pipe, as a scanner's program hands it on.
                out = self.path(name + "-piped.rgba")
                with subprocess.Popen(["cat", path], stdout=subprocess.PIPE) as cat:
                    result = subprocess.run([self.tool, "/dev/stdin", out], stdin=cat.stdout, capture_output=True,
                                            timeout=60)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                self.assertSamePixels(read_rgba(out), decode_pillow(path), name + " from a pipe")

    def test_os2_palettes_of_the_colours_used(self):
        # OS/2 1.x headers have no count of colours: the palette is what lies before the pixels,
        # 3 bytes an entry, as long as ImageMagick writes it or shorter. Pillow reads 2^bits entries
        # whatever the offset says; the pixels use only those the file holds.
        cases = []
        for bits, entries in ((1, 2), (1, 1), (4, 16), (4, 5), (8, 256), (8, 40), (8, 3)):
            rows = packed_rows(noise(bits * 100 + entries, (23, 37), entries), bits)
            cases.append((f"bytes-{bits}-bit-{entries}", bmp(37, 23, bits, rows, header_size=12,
                                                             palette=palette_bytes(PALETTE[:entries], 3))))
        for bits, colours in ((4, 5), (8, 40), (8, 256)):
            source = self.path(f"magick-{bits}-{colours}.png")
            Image.fromarray(photo(37, 23, bits)).quantize(colours).save(source)
            path = self.path(f"magick-{bits}-{colours}.bmp")
            subprocess.run(["convert", source, "-colors", str(colours), f"BMP2:{path}"], check=True, timeout=60)
            with open(path, "rb") as f:
                cases.append((f"magick-{bits}-{colours}", f.read()))
        for name, data in cases:
            with self.subTest(name):
                path = self.write(name + ".bmp", data)
                self.assertEqual(struct.unpack("<I", data[14:18])[0], 12)
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)
        # An index past the short palette is the grey of its own value, as past a Windows header's
        # short palette. Pillow takes 2^bits entries after the header: its colour there is made of
        # the bytes after the palette, the first pixels.
        rows = np.array([[0, 1, 2, 5], [6, 3, 4, 200]], np.uint8)
        path = self.write("index-past-the-palette.bmp", bmp(4, 2, 8, packed_rows(rows, 8), header_size=12,
                                                             palette=palette_bytes(PALETTE[:3], 3)))
        grey = np.array([[k, k, k, 255] for k in range(256)], np.uint8)
        expected = np.where((rows < 3)[..., None], coloured(np.minimum(rows, 2)), grey[rows])
        self.assertSamePixels(self.ours(path), expected, "index past the palette")
        self.assertFalse(np.array_equal(decode_pillow(path), expected), "Pillow reads it as Zorv does")

    def test_palettes_of_info_headers_where_the_offset_says(self):
        # A count of 0 says 2^bits entries; the pixels start where the offset says, after fewer.
        # An offset of 0, or of the header's end, says nothing: the pixels follow the palette.
        rows = packed_rows(noise(5, (23, 37), 16), 8)
        short = bmp(37, 23, 8, rows, palette=palette_bytes(PALETTE[:16]), colors=0)
        counted = bmp(37, 23, 8, rows, palette=palette_bytes(PALETTE[:16]))
        for name, data in (("shorter-than-said", short), ("offset-0", counted[:10] + bytes(4) + counted[14:]),
                           ("offset-of-the-header-end", counted[:10] + struct.pack("<I", 54) + counted[14:])):
            with self.subTest(name):
                path = self.write(name + ".bmp", data)
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)

    def test_v2_and_v3_headers(self):
        # 52 bytes hold the masks of red, green and blue, 56 alpha's too. Pillow 9 refuses both:
        # the pixels are Pillow's of the same bitmap under a version 4 header (108 bytes), whose
        # masks lie at the same place.
        rgba = noise(6, (23, 37, 4))
        bgra = rgba[::-1][..., [2, 1, 0, 3]].tobytes()
        words = noise(7, (23, 38, 2)).tobytes()
        index = packed_rows(noise(8, (23, 37), 200), 8)
        argb = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
        rgb565 = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
        rgb_top_down = np.pad(rgba[..., [2, 1, 0]].reshape(23, -1), ((0, 0), (0, 1))).tobytes()
        cases = [("32-alpha-masks", 56, dict(bits=32, pixels=bgra, compression=3, masks=argb)),
                 ("32-rgb-masks", 52, dict(bits=32, pixels=bgra, compression=3, masks=argb[:12])),
                 ("32-raw", 56, dict(bits=32, pixels=bgra)),
                 ("16-565", 52, dict(bits=16, pixels=words, compression=3, masks=rgb565)),
                 ("16-555-raw", 56, dict(bits=16, pixels=words)),
                 ("8-palette", 52, dict(bits=8, pixels=index, palette=palette_bytes(PALETTE[:200]))),
                 ("24-raw-top-down", 56, dict(bits=24, pixels=rgb_top_down, height=-23))]
        for name, size, fields in cases:
            with self.subTest(name):
                height = fields.pop("height", 23)
                path = self.write(name + ".bmp", bmp(37, height, header_size=size, **fields))
                same = self.write(name + "-v4.bmp", bmp(37, height, header_size=108, **fields))
                self.assertSamePixels(self.ours(path), decode_pillow(same), name)


if __name__ == "__main__":
    main()
