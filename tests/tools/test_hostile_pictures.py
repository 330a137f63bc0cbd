#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""tga_convert with hostile pictures, made here as an attacker would make them: files that claim
far more picture than they hold, that repeat what costs time, or that carry far more beside the
picture than it needs. Each ends with its exact line or is read as Pillow reads it, and its peak
memory (the child's maximum resident set) stays within what the tool needs to start, plus what
the pixels it delivered take. No timing: a file that would cost minutes is shown to be refused.

Usage: test_hostile_pictures.py path/to/tga_convert
"""
import os
import sys
import tempfile
import zlib

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import jpegs  # noqa: E402
from pictures import bmp, decode_pillow, encoded, noise, png, read_rgba  # noqa: E402
from toolcase import ToolCase, main, measured  # noqa: E402

MiB = 1 << 20
WRONG = ("JPEG", "Wrong format")
SANITIZED = bool(os.environ.get("ZORV_SANITIZED"))


def smooth(width, height):
    """Grey diagonal bands: a picture whose scans are small."""
    y, x = np.mgrid[0:height, 0:width]
    return ((x + y) // 16 % 256).astype(np.uint8)


def png_text_bomb(kind, count=300, text_bytes=7_900_000):
    """A 1 x 1 PNG with count compressed text chunks, each inflating to text_bytes."""
    text = zlib.compress(b"a" * text_bytes, 9)
    header = b"Comment\0\0" if kind == b"zTXt" else b"XML:com.adobe.xmp\0\x01\0\0\0"
    return png(1, 1, 0, 8, [b"\x80"], [(kind, header + text)] * count)


def png_palette_sets(count=40, entries=500_000):
    """A 1 x 1 PNG with count suggested palettes (sPLT, which libpng keeps), each of 5 MB."""
    return png(1, 1, 0, 8, [b"\x80"], [(b"sPLT", b"set%d\0\x08" % k + bytes(entries * 6)) for k in range(count)])


def jpeg_app1_flood(count=2000):
    """A 40 x 30 JPEG after count APP1 segments of 64 KiB each (XMP, not EXIF)."""
    parts = jpegs.segments(encoded(noise(1, (30, 40, 3)), "JPEG", quality=90))
    xmp = jpegs.segment(jpegs.APP1, b"http://ns.adobe.com/xap/1.0/\0".ljust(65533, b" "))
    return jpegs.join(parts[:1] + [(jpegs.APP1, xmp)] * count + parts[1:])


def jpeg_repeated_first_ac_scan(count=2000):
    """A 2048 x 2048 progressive grey JPEG whose first AC scan comes count more times."""
    parts = jpegs.segments(encoded(smooth(2048, 2048), "JPEG", progressive=True))
    first_ac = [k for k, (marker, _) in enumerate(parts) if marker == jpegs.SOS][1]
    return jpegs.join(parts[:first_ac + 1] + [parts[first_ac]] * count + parts[first_ac + 1:])


def jpeg_marker_amid_data():
    """A baseline JPEG with a marker amid its entropy-coded data, as a damaged file has: Pillow
    shows it, with the rest of the scan grey."""
    data = encoded(noise(2, (64, 64, 3)), "JPEG", quality=90)
    middle = data.index(b"\xff\xda") + (len(data) - data.index(b"\xff\xda")) // 2
    while data[middle - 1] == 0xFF:
        middle += 1
    return data[:middle] + b"\xff\xd3" + data[middle:]


def headers_only(pixels, width, height, **options):
    """A JPEG of the picture's headers claiming width x height, its first scan's header, and the end."""
    return jpegs.with_size(jpegs.headers_only(encoded(pixels, "JPEG", **options)), width, height)


def rle8(width, height, stream):
    """A run-length BMP (RLE8) of a grey palette."""
    return bmp(width, height, 8, bytes(stream), 1, palette=bytes(k // 4 for k in range(1024)))


class Hostile(ToolCase):
    @classmethod
    def setUpClass(cls):
        # What the tool needs to start and convert a picture of one pixel: the floor of every bound.
        with tempfile.TemporaryDirectory() as folder:
            tiny = os.path.join(folder, "tiny.png")
            with open(tiny, "wb") as f:
                f.write(png(1, 1, 0, 8, [b"\x80"]))
            status, _, _, cls.floor = measured(cls.tool, tiny, os.path.join(folder, "tiny.tga"))
        assert status == 0

    def check(self, cases):
        """Each case (name, file bytes, what it gives, pixels it delivers): what it gives is the
        (kind, message) of the line it ends with (kind None for the file service's line), None
        for Pillow's pixels of the file, or another file's bytes for Pillow's pixels of that one
        (where Pillow refuses the case itself). It gives that, within the floor, 4 MiB and 24
        bytes a pixel delivered (rows as they come, the picture, and the libraries' buffers)."""
        for name, data, line, pixels in cases:
            with self.subTest(name):
                path = self.write(name, data)
                out = path + ".rgba"
                status, stdout, stderr, peak = measured(self.tool, path, out)
                if not isinstance(line, tuple):
                    self.assertEqual((status, stdout, stderr), (0, "", ""))
                    expected = decode_pillow(path if line is None else self.write("same-pixels", line))
                    self.assertTrue(np.array_equal(read_rgba(out), expected), f"{name}: not Pillow's pixels")
                    os.remove(out)
                else:
                    kind = "" if line[0] is None else line[0] + " "
                    self.assertEqual((status, stdout, stderr), (1, f"{kind}{path} : {line[1]}\n", ""))
                    self.assertFalse(os.path.exists(out))
                bound = self.floor + 4 * MiB + 24 * pixels
                # The sanitizers' shadow of a large block that is never touched is resident: their
                # memory is their own. The lines are the same.
                if not SANITIZED:
                    self.assertLess(peak, bound, f"{name}: {peak / MiB:.1f} MiB at its peak, more than "
                                                 f"{bound / MiB:.1f}")
                os.remove(path)

    def test_png_chunks_beside_the_picture_cost_nothing(self):
        # libpng keeps text chunks inflated and suggested palettes whole by default; none is read
        # here. Pillow refuses the text after 64 MB of it; the pixel is all there is to read.
        pixel = png(1, 1, 0, 8, [b"\x80"])
        self.check([("ztxt-300.png", png_text_bomb(b"zTXt"), pixel, 1),
                    ("itxt-300.png", png_text_bomb(b"iTXt"), pixel, 1),
                    ("splt-40.png", png_palette_sets(), None, 1),
                    ("private-3-mb.png", png(1, 1, 0, 8, [b"\x80"], [(b"prVt", bytes(3 << 20))]), None, 1)])

    def test_jpeg_that_claims_more_than_it_holds(self):
        # Headers, a scan's header and the end: the library would make the picture of zeros,
        # warned. Baseline ones fail on their first row; a progressive one is held whole first,
        # and one larger than the reader gives (1 GiB of coefficients) is out of memory at once.
        grey, colour = noise(3, (16, 16)), noise(3, (16, 16, 3))
        self.check([("baseline-grey-20000.jpg", headers_only(grey, 20000, 20000), WRONG, 0),
                    ("baseline-colour-65500.jpg", headers_only(colour, 65500, 65500), WRONG, 0),
                    ("progressive-grey-20000.jpg", headers_only(grey, 20000, 20000, progressive=True),
                     WRONG, 0),
                    ("progressive-colour-20000.jpg", headers_only(colour, 20000, 20000, progressive=True),
                     ("JPEG", "Out of memory"), 0),
                    ("marker-amid-data.jpg", jpeg_marker_amid_data(), WRONG, 64 * 64)])

    def test_jpeg_scans_are_bounded(self):
        # Each scan passes over every coefficient: 500 scans are read, the 501st is refused, with
        # no warning of the library's before it. Repeating a scan that the library warns about is
        # refused at once.
        self.check([("scans-500.jpg", jpegs.progressive_grey(2048, 2048, 499), None, 2048 * 2048),
                    ("scans-501.jpg", jpegs.progressive_grey(2048, 2048, 500), WRONG, 2048 * 2048),
                    ("first-ac-scan-again-2000.jpg", jpeg_repeated_first_ac_scan(), WRONG,
                     2048 * 2048)])

    def test_jpeg_app1_segments_are_not_kept(self):
        # 2000 of 64 KiB: 131 MB of metadata, none of it needed.
        self.check([("app1-2000.jpg", jpeg_app1_flood(), None, 40 * 30)])

    def test_bmp_that_claims_more_than_it_holds(self):
        # A run-length picture may leave pixels behind it (index 0) by the end of a line or a move,
        # a row or 255 rows for two or four bytes: past its first million pixels, it makes at most
        # 1024 pixels a byte. Each of these claims 65535 x 65535 (16 GiB of colour).
        side = 65535
        wrong = ("BMP", "Wrong format")
        self.check([("rle8-ends-at-once.bmp", rle8(side, side, [0, 1]), wrong, 0),
                    ("rle8-a-pixel-a-row.bmp", rle8(side, side, [1, 9, 0, 0] * side), wrong, 1 << 20),
                    ("rle8-moves.bmp", rle8(side, side, [0, 2, 0, 255] * 258), wrong, 0),
                    ("rle8-moves-then-a-pixel.bmp", rle8(side, side, [0, 2, 0, 255] * 10 + [1, 9]), wrong, 0),
                    # Raw rows: memory follows the rows that came.
                    ("raw-a-row.bmp", bmp(side, side, 24, bytes(side * 3 + 3)), (None, "Error while reading file"),
                     side)])


if __name__ == "__main__":
    main()
