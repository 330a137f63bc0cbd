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
import subprocess
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import jpegs  # noqa: E402
import pictures  # noqa: E402
from pictures import bmp, decode_pillow, encoded, noise, png, read_rgba  # noqa: E402
from toolcase import ToolCase, main, measured, start_floor  # noqa: E402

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


def scans_script():
    """A scan script for cjpeg of a grey picture, of 99 scans (cjpeg takes 100 at most): the DC
    coefficients in three scans of successive approximation, then the first 32 AC coefficients one
    at a time in two, and the others four at a time in four."""
    lines = ["0: 0-0, 0, 2;", "0: 0-0, 2, 1;", "0: 0-0, 1, 0;"]
    for k in range(1, 33):
        lines += [f"0: {k}-{k}, 0, 1;", f"0: {k}-{k}, 1, 0;"]
    for first in range(33, 64, 4):
        band = f"{first}-{min(first + 3, 63)}"
        lines += [f"0: {band}, 0, 3;", f"0: {band}, 3, 2;", f"0: {band}, 2, 1;", f"0: {band}, 1, 0;"]
    return "\n".join(lines) + "\n"


def magick_progressive(path):
    """The progressive JPEG that ImageMagick writes of a picture file."""
    return subprocess.run(["convert", path, "-interlace", "JPEG", "JPEG:-"], capture_output=True, check=True,
                          timeout=120).stdout


def headers_only(pixels, width, height, **options):
    """A JPEG of the picture's headers claiming width x height, its first scan's header, and the end."""
    return jpegs.with_size(jpegs.headers_only(encoded(pixels, "JPEG", **options)), width, height)


def rle8(width, height, stream):
    """A run-length BMP (RLE8) of a grey palette."""
    return bmp(width, height, 8, bytes(stream), 1, palette=bytes(k // 4 for k in range(1024)))


class Hostile(ToolCase):
    @classmethod
    def setUpClass(cls):
        cls.floor = start_floor(cls.tool)

    def check(self, cases, cpu_seconds=0):
        """Each case (name, file bytes, what it gives, pixels it delivers): what it gives is the
        (kind, message) of the line it ends with (kind None for the file service's line), None
        for Pillow's pixels of the file, or another file's bytes for Pillow's pixels of that one
        (where Pillow refuses the case itself). It gives that, within the floor, 4 MiB and 24
        bytes a pixel decoded (rows as they come, the picture, and the libraries' buffers), and
        within cpu_seconds of processor time where given."""
        for name, data, line, pixels in cases:
            with self.subTest(name):
                path = self.write(name, data)
                out = path + ".rgba"
                status, stdout, stderr, peak = measured(self.tool, path, out, cpu_seconds=cpu_seconds)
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
        # With restart markers, each interval is one that lost its data, which the library leaves
        # grey without a byte: the scans' work bound to the bytes read ends them after the first
        # 65536 blocks (4 million pixels).
        grey, colour = noise(3, (16, 16)), noise(3, (16, 16, 3))
        restarts = [jpegs.with_size(jpegs.headers_only(jpegs.cjpeg(picture, "-restart", "1", *options)), side, side)
                    for picture, options, side in ((colour, (), 65500), (grey, ("-progressive",), 20000))]
        self.check([("restarts-baseline-colour-65500.jpg", restarts[0], WRONG, 64 << 16),
                    ("restarts-progressive-grey-20000.jpg", restarts[1], WRONG, 64 << 16),
                    ("baseline-grey-20000.jpg", headers_only(grey, 20000, 20000), WRONG, 0),
                    ("baseline-colour-65500.jpg", headers_only(colour, 65500, 65500), WRONG, 0),
                    ("progressive-grey-20000.jpg", headers_only(grey, 20000, 20000, progressive=True),
                     WRONG, 0),
                    ("progressive-colour-20000.jpg", headers_only(colour, 20000, 20000, progressive=True),
                     ("JPEG", "Out of memory"), 0),
                    ("marker-amid-data.jpg", jpeg_marker_amid_data(), WRONG, 64 * 64)])

    def test_jpeg_scans_are_bounded(self):
        # Each scan passes over every block of its components, whatever its bytes: the scans may
        # pass over 64 blocks for each byte read, past the first 65536, and there may be 500 of
        # them. 500 scans of a small picture are read, the 501st is refused; 500 scans of a few
        # bytes each over a picture of 2048 x 2048 (legal: the library gives no warning) are
        # refused long before their last. Repeating a scan that the library warns about is refused
        # at once.
        self.check([("scans-500.jpg", jpegs.progressive_grey(48, 32, 499), None, 48 * 32),
                    ("scans-501.jpg", jpegs.progressive_grey(48, 32, 500), WRONG, 48 * 32),
                    ("scans-500-of-2048.jpg", jpegs.progressive_grey(2048, 2048, 499), WRONG, 2048 * 2048),
                    ("first-ac-scan-again-2000.jpg", jpeg_repeated_first_ac_scan(), WRONG,
                     2048 * 2048)])

    def test_jpeg_scans_cost_what_their_bytes_hold(self):
        # 500 scans over a picture of 8192 x 8192 took 5 s and 480 MB; the scans' work bound to the
        # bytes read refuses them within a second of processor time.
        self.check([("scans-500-of-8192.jpg", jpegs.progressive_grey(8192, 8192, 499), WRONG, 8192 * 8192)],
                   cpu_seconds=2)
        # Every progressive file that libjpeg's, Pillow's and ImageMagick's own scripts make is read,
        # the flat pictures that take the fewest bytes a block among them; and photos with as many
        # scans as cjpeg writes (100). A flat picture with so many scans passes over a few hundred
        # blocks a byte, and is refused.
        flat, grey = np.full((2000, 3000, 3), (200, 120, 40), np.uint8), np.full((2000, 3000), 40, np.uint8)
        photo = pictures.photo(1201, 901, 7)
        many = self.write("scans-99.txt", scans_script().encode())
        read = [("pillow-flat.jpg", encoded(flat, "JPEG", progressive=True)),
                ("pillow-flat-444.jpg", encoded(flat, "JPEG", progressive=True, subsampling=0, quality=95)),
                ("pillow-flat-grey.jpg", encoded(grey, "JPEG", progressive=True)),
                ("cjpeg-flat.jpg", jpegs.cjpeg(flat, "-progressive")),
                ("cjpeg-flat-grey.jpg", jpegs.cjpeg(grey, "-progressive")),
                ("magick-flat.jpg", magick_progressive(self.write("flat.png", encoded(flat, "PNG")))),
                ("magick-flat-grey.jpg", magick_progressive(self.write("grey.png", encoded(grey, "PNG")))),
                ("cjpeg-photo-99-scans.jpg", jpegs.cjpeg(photo[..., 1].copy(), "-grayscale", "-scans", many))]
        self.check([(name, data, None, 3000 * 2000) for name, data in read] +
                   [("cjpeg-flat-99-scans.jpg", jpegs.cjpeg(grey, "-grayscale", "-scans", many), WRONG, 3000 * 2000)])

    def test_jpeg_app1_segments_are_not_kept(self):
        # 2000 of 64 KiB: 131 MB of metadata, none of it needed.
        self.check([("app1-2000.jpg", jpeg_app1_flood(), None, 40 * 30)])

    def test_bmp_that_claims_more_than_it_holds(self):
        # A run-length picture may leave pixels behind it (index 0) by the end of a line or a move,
        # a row (an empty one, too) or 255 rows for two or four bytes: past its first million pixels, it makes at most
        # 1024 pixels a byte. Each of these claims 65535 x 65535 (16 GiB of colour).
        side = 65535
        wrong = ("BMP", "Wrong format")
        self.check([("rle8-ends-at-once.bmp", rle8(side, side, [0, 1]), wrong, 0),
                    ("rle8-a-pixel-a-row.bmp", rle8(side, side, [1, 9, 0, 0] * side), wrong, 1 << 20),
                    ("rle8-empty-rows.bmp", rle8(side, side, [0, 0] * side), wrong, 1 << 20),
                    ("rle8-moves.bmp", rle8(side, side, [0, 2, 0, 255] * 258), wrong, 0),
                    ("rle8-moves-then-a-pixel.bmp", rle8(side, side, [0, 2, 0, 255] * 10 + [1, 9]), wrong, 0),
                    # Raw rows: memory follows the rows that came.
                    ("raw-a-row.bmp", bmp(side, side, 24, bytes(side * 3 + 3)), (None, "Error while reading file"),
                     side)])


if __name__ == "__main__":
    main()
