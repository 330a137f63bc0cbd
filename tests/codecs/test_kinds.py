#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""tga_convert with the kinds that phones and the web make: WebP and GIF beside Pillow, HEIC and
AVIF beside heif-convert, with pictures made here (odd widths, transparency, animations, every
orientation, a camera's photo size). Files cut short, damaged or claiming far more than they hold
end with their one line, within the memory that their bytes stand for; a photo of each kind peaks
within a stated share of its picture. Kinds that Zorv recognises but does not read (TIFF, PSD,
...), and those that this build was made without, say their kind in their line.

Usage: test_kinds.py path/to/tga_convert kinds-read path/to/heif_maker
  kinds-read: the optional kinds the build reads, comma-separated (WEBP,GIF,HEIF), or "none";
  heif_maker: tests/codecs/heif_maker.cpp's program, or "-" where the build has no libheif.
"""
import os
import struct
import subprocess
import sys
import unittest

import numpy as np
from PIL import Image, ImageOps

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import kinds  # noqa: E402
from pictures import decode_pillow, encoded, exif_orientation, noise, photo, read_rgba  # noqa: E402
from toolcase import ToolCase, measured, start_floor  # noqa: E402

MiB = 1 << 20
READS = set()
HEIF_MAKER = None
SANITIZED = bool(os.environ.get("ZORV_SANITIZED"))
# The library that a build without the kind lacks.
LIBRARIES = {"WebP": ("WEBP", "libwebp"), "GIF": ("GIF", "giflib"), "HEIC": ("HEIF", "libheif"),
             "AVIF": ("HEIF", "libheif"), "HEIF": ("HEIF", "libheif")}


def reads(kind):
    return LIBRARIES[kind][0] in READS


def needs(kind):
    """A test of a kind that the build must read: skipped where it does not (the kinds read are
    known once the command line is)."""
    def decorate(test):
        def run(self):
            if not reads(kind):
                self.skipTest(f"this build does not read {kind}")
            test(self)
        run.__name__ = test.__name__
        return run
    return decorate


def upright(path):
    """The picture at path as Pillow shows it turned upright by its EXIF orientation, in RGBA."""
    with Image.open(path) as stored:
        return np.array(ImageOps.exif_transpose(stored).convert("RGBA"))


def alpha_noise(seed, height, width):
    """Noise in every channel, a quarter of it fully transparent and a quarter opaque."""
    rgba = noise(seed, (height, width, 4))
    rgba[: height // 2, : width // 2, 3] = 0
    rgba[height // 2:, width // 2:, 3] = 255
    return rgba


def webp_still(rgba, **options):
    return encoded(Image.fromarray(rgba, "RGBA" if rgba.shape[2] == 4 else "RGB"), "WEBP", **options)


class KindCase(ToolCase):
    def heif(self, name, rgba, orientation=1, quality="90"):
        """A HEIC or AVIF file (by name's extension) of the RGBA array, stored turned so that the
        orientation turns it back."""
        raw = self.write(name + ".source.rgba", struct.pack("<II", rgba.shape[1], rgba.shape[0]) + rgba.tobytes())
        path = self.path(name)
        # The encoders keep blocks that a sanitized build's leak check would report.
        subprocess.run([HEIF_MAKER, raw, path, str(orientation), quality], check=True, timeout=120,
                       env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        os.remove(raw)
        return path

    def grid(self, extension, rgba, tile_width, tile_height, grid_size=None):
        """A HEIC or AVIF file of the RGBA array as a grid of tiles of tile_width x tile_height,
        lossless, as a phone stores a photo; the tiles past the picture's edges are padded."""
        height, width = rgba.shape[:2]
        rows, columns = -(-height // tile_height), -(-width // tile_width)
        padded = np.full((rows * tile_height, columns * tile_width, 4), 255, np.uint8)
        padded[:height, :width] = rgba
        tiles = []
        for r in range(rows):
            for c in range(columns):
                tile = padded[r * tile_height:(r + 1) * tile_height, c * tile_width:(c + 1) * tile_width]
                with open(self.heif(f"tile-{r}-{c}.{extension}", tile, quality="lossless"), "rb") as f:
                    tiles.append(f.read())
        return kinds.heif_grid(tiles, columns, width, height, extension.encode(), grid_size)

    def heif_convert(self, path):
        """The picture as heif-convert decodes it, through a PNG, in RGBA."""
        out = path + ".png"
        subprocess.run(["heif-convert", path, out], check=True, capture_output=True, timeout=120)
        return decode_pillow(out)

    def fails(self, path, kind, message):
        """The tool refuses the file with "<kind> <path> : <message>" (kind None for the file
        service's line), status 1, and writes nothing."""
        out = path + ".rgba"
        prefix = "" if kind is None else kind + " "
        self.assertEqual(self.run_tool(path, out), (1, f"{prefix}{path} : {message}\n", ""))
        self.assertFalse(os.path.exists(out))


class Webp(KindCase):
    @needs("WebP")
    def test_stills_read_as_pillow_reads_them(self):
        cases = []
        for width, height in ((37, 23), (1, 1), (641, 3), (2, 479)):
            rgba = alpha_noise(width + height, height, width)
            cases += [(f"lossless-{width}x{height}", webp_still(rgba, lossless=True)),
                      (f"lossy-alpha-{width}x{height}", webp_still(rgba, quality=80)),
                      (f"lossy-{width}x{height}", webp_still(rgba[..., :3], quality=70))]
        # A photo of a camera's shape, lossy as the web serves them.
        cases.append(("photo-1200x900", webp_still(photo(1200, 900), quality=85)))
        for name, data in cases:
            with self.subTest(name):
                path = self.write(name + ".webp", data)
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)

    @needs("WebP")
    def test_the_first_frame_of_an_animation_on_its_canvas(self):
        frames = [alpha_noise(seed, 31, 45) for seed in (1, 2, 3)]
        pictures = [Image.fromarray(frame, "RGBA") for frame in frames]
        cases = []
        for lossless in (False, True):
            data = encoded(pictures[0], "WEBP", save_all=True, append_images=pictures[1:], duration=100,
                           lossless=lossless)
            cases.append((f"pillow-lossless-{lossless}", data))
        # A first frame that covers part of its canvas: the rest is transparent black. The second
        # frame covers the whole, and must not show.
        small = webp_still(alpha_noise(4, 9, 13), lossless=True)
        whole = webp_still(alpha_noise(5, 31, 45), lossless=True)
        cases.append(("frame-at-10-6", kinds.animated_webp(45, 31, [(10, 6, small), (0, 0, whole)])))
        for name, data in cases:
            with self.subTest(name):
                path = self.write(name + ".webp", data)
                with Image.open(path) as check:
                    self.assertGreater(check.n_frames, 1)
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)

    @needs("WebP")
    def test_turned_as_its_exif_says(self):
        # Pillow writes its EXIF block with "Exif\0\0" first; other writers put the TIFF structure
        # alone, as the format says.
        rgba = alpha_noise(6, 23, 37)
        for orientation in range(1, 9):
            for lossless in (False, True):
                exif = exif_orientation(orientation).tobytes()
                for header in (True, False):
                    with self.subTest(orientation=orientation, lossless=lossless, header=header):
                        data = webp_still(rgba, lossless=lossless, quality=90, exif=exif if header else exif[6:])
                        path = self.write(f"turned-{orientation}-{lossless}-{header}.webp", data)
                        self.assertSamePixels(self.ours(path), upright(path), f"orientation {orientation}")


class Gif(KindCase):
    PALETTE = bytes(noise(7, (256, 3)).reshape(-1))

    @needs("GIF")
    def test_pillow_gifs(self):
        rgb = Image.fromarray(noise(8, (29, 43, 3)), "RGB")
        cases = [("palette", rgb.quantize(200), {}),
                 ("interlaced", rgb.quantize(64), {"interlace": True}),
                 ("not-interlaced", rgb.quantize(64), {"interlace": False}),
                 ("transparent", rgb.quantize(16), {"transparency": 5}),
                 ("grey", rgb.convert("L"), {}),
                 ("photo-1200x900", Image.fromarray(photo(1200, 900)).quantize(256), {})]
        frames = [Image.fromarray(noise(seed, (29, 43, 3)), "RGB").quantize(32) for seed in (9, 10, 11)]
        cases.append(("animated", frames[0], {"save_all": True, "append_images": frames[1:], "duration": 80,
                                             "transparency": 2, "disposal": 2}))
        for name, picture, options in cases:
            with self.subTest(name):
                path = self.write(name + ".gif", encoded(picture, "GIF", **options))
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)

    @needs("GIF")
    def test_frames_and_colour_tables_of_every_kind(self):
        # Hand-made: a first frame smaller than the screen, or past its edge, interlaced at every
        # height a pass can end at, with a table of its own, none at all, or indices past its end.
        palette, small = self.PALETTE, self.PALETTE[:12]
        rng = np.random.default_rng(12)
        cases = []
        for height in range(1, 10):
            rows = [bytes(rng.integers(0, 256, 7, dtype=np.uint8)) for _ in range(height)]
            data = b"".join(kinds.interlaced_rows(rows))
            cases.append((f"interlaced-{height}", kinds.gif(7, height, [kinds.gif_frame(0, 0, 7, height, data,
                                                                                       interlaced=True)], palette)))
        indices = bytes(rng.integers(0, 256, 6 * 4, dtype=np.uint8))
        cases += [
            ("inside-the-screen", kinds.gif(11, 9, [kinds.gif_frame(3, 2, 6, 4, indices)], palette)),
            ("inside-transparent", kinds.gif(11, 9, [kinds.gif_frame(3, 2, 6, 4, indices, transparent=9)], palette)),
            ("past-the-edge", kinds.gif(5, 3, [kinds.gif_frame(2, 1, 6, 4, indices)], palette)),
            ("own-table", kinds.gif(6, 4, [kinds.gif_frame(0, 0, 6, 4, indices, colors=palette[::-1])], palette)),
            ("no-table", kinds.gif(6, 4, [kinds.gif_frame(0, 0, 6, 4, indices)])),
            ("past-the-table", kinds.gif(6, 4, [kinds.gif_frame(0, 0, 6, 4, indices)], small)),
            ("transparent-past-the-table", kinds.gif(6, 4, [kinds.gif_frame(0, 0, 6, 4, indices, transparent=200)],
                                                     small)),
            ("first-of-two", kinds.gif(6, 4, [kinds.gif_frame(1, 1, 3, 2, indices[:6], transparent=1),
                                              kinds.gif_frame(0, 0, 6, 4, indices)], palette)),
        ]
        for name, data in cases:
            with self.subTest(name):
                path = self.write(name + ".gif", data)
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)


class Heif(KindCase):
    def check_heif(self, extension):
        if not reads(extension.upper()):
            self.skipTest(f"this build does not read {extension.upper()}")
        cases = [(f"{w}x{h}-{alpha}-{quality}", noise(w * h, (h, w, 4)) if alpha else
                  np.dstack([noise(w * h, (h, w, 3)), np.full((h, w), 255, np.uint8)]), quality)
                 for w, h in ((37, 23), (1, 1), (3, 2), (64, 65)) for alpha in (False, True)
                 for quality in ("80", "lossless")]
        cases.append(("photo", np.dstack([photo(1280, 960), np.full((960, 1280), 255, np.uint8)]), "80"))
        for name, rgba, quality in cases:
            with self.subTest(name):
                path = self.heif(f"{name}.{extension}", rgba, quality=quality)
                self.assertSamePixels(self.ours(path), self.heif_convert(path), name)
                if quality == "lossless":
                    # Lossless but for the rounding of RGB to YCbCr and back.
                    self.assertLessEqual(np.abs(self.ours(path).astype(int) - rgba).max(), 1, name)

    def check_turned(self, extension):
        if not reads(extension.upper()):
            self.skipTest(f"this build does not read {extension.upper()}")
        rgba = np.dstack([noise(13, (23, 37, 3)), np.full((23, 37), 255, np.uint8)])
        for orientation in range(1, 9):
            with self.subTest(orientation=orientation):
                path = self.heif(f"turned-{orientation}.{extension}", rgba, orientation, "lossless")
                ours = self.ours(path)
                self.assertSamePixels(ours, self.heif_convert(path), f"orientation {orientation}")
                # The boxes turn it as the EXIF orientation of the same number would: back to the
                # picture that went in, which Pillow turns so from a PNG that says it.
                stored = self.write(f"stored-{orientation}.png", encoded(rgba, "PNG",
                                                                         exif=exif_orientation(orientation)))
                self.assertLessEqual(np.abs(ours.astype(int) - upright(stored)).max(), 1)

    def test_grids_of_tiles_as_heif_convert_reads_them(self):
        for extension in ("heic", "avif"):
            if not reads(extension.upper()):
                continue
            with self.subTest(extension):
                # Tiles that pass the picture's right and bottom edges, as a phone's do.
                rgba = np.dstack([photo(120, 90), np.full((90, 120), 255, np.uint8)])
                path = self.write(f"grid.{extension}", self.grid(extension, rgba, 64, 64))
                ours = self.ours(path)
                self.assertSamePixels(ours, self.heif_convert(path), "grid")
                self.assertLessEqual(np.abs(ours.astype(int) - rgba).max(), 1)

    def test_small_pictures_in_a_phones_tile_and_beside_a_larger_image(self):
        """What the check of the frames that a file declares lets pass: a tile of 512 x 512 that
        passes both sides of the picture, and an image, not the primary, larger than the primary."""
        for extension in ("heic", "avif"):
            if not reads(extension.upper()):
                continue
            with self.subTest(f"{extension} in one tile"):
                rgba = np.dstack([photo(300, 200), np.full((200, 300), 255, np.uint8)])
                path = self.write(f"in-one-tile.{extension}", self.grid(extension, rgba, 512, 512))
                self.assertSamePixels(self.ours(path), self.heif_convert(path), "in one tile")
            with self.subTest(f"{extension} of two images"):
                small, large = self.path("small.png"), self.path("large.png")
                Image.fromarray(photo(64, 48)).save(small)
                Image.fromarray(photo(640, 480)).save(large)
                path = self.path(f"two-images.{extension}")
                subprocess.run(["heif-enc", "-q", "60", *(["-A"] if extension == "avif" else []), small, large,
                                "-o", path], check=True, capture_output=True, timeout=120)
                # heif-convert writes each image: the primary, the first, as <name>-1.png.
                subprocess.run(["heif-convert", path, path + ".png"], check=True, capture_output=True, timeout=120)
                self.assertSamePixels(self.ours(path), decode_pillow(path + "-1.png"), "two images")

    def test_heic_as_heif_convert_reads_it(self):
        self.check_heif("heic")

    def test_avif_as_heif_convert_reads_it(self):
        self.check_heif("avif")

    def test_heic_turned_by_its_boxes(self):
        self.check_turned("heic")

    def test_avif_turned_by_its_boxes(self):
        self.check_turned("avif")


class Refused(KindCase):
    """Files cut short, damaged, or that claim more than they hold: each line, and a peak within
    what the tool needs to start and 4 MiB (no picture is made)."""

    @classmethod
    def setUpClass(cls):
        cls.floor = start_floor(cls.tool)

    def check(self, cases):
        for name, data, kind, message in cases:
            with self.subTest(name):
                path = self.write(name, data)
                status, stdout, stderr, peak = measured(self.tool, path, path + ".rgba")
                prefix = "" if kind is None else kind + " "
                self.assertEqual((status, stdout, stderr), (1, f"{prefix}{path} : {message}\n", ""))
                if not SANITIZED:
                    self.assertLess(peak, self.floor + 4 * MiB, f"{name}: {peak / MiB:.1f} MiB at its peak")

    @needs("WebP")
    def test_webp(self):
        lossy = webp_still(photo(640, 480), quality=80)
        lossless = webp_still(alpha_noise(3, 48, 64), lossless=True)
        frames = [Image.fromarray(alpha_noise(seed, 31, 45), "RGBA") for seed in (1, 2)]
        animation = encoded(frames[0], "WEBP", save_all=True, append_images=frames[1:], lossless=True)
        # A lossless picture of one colour costs no bit a pixel: 34 bytes for 16383 x 16383.
        claims = kinds.vp8l_of_one_color(16383, 16383)
        # The VP8 frame's start code, three bytes into its chunk.
        damaged = bytearray(lossy)
        damaged[23:26] = bytes(3)
        self.check([("cut-in-its-header.webp", lossy[:20], None, "Error while reading file"),
                    ("cut-in-its-data.webp", lossy[:len(lossy) // 2], None, "Error while reading file"),
                    ("lossless-cut.webp", lossless[:len(lossless) - 9], None, "Error while reading file"),
                    ("animation-cut-in-its-first-frame.webp", animation[:200], None, "Error while reading file"),
                    ("damaged.webp", bytes(damaged), "WebP", "Wrong format"),
                    ("chunk-past-its-riff.webp", lossy[:16] + struct.pack("<I", 1 << 30) + lossy[20:], "WebP",
                     "Wrong format"),
                    ("one-colour-16383.webp", claims, "WebP", "Wrong size")])

    @needs("GIF")
    def test_gif(self):
        rows = bytes(np.random.default_rng(4).integers(0, 256, 64 * 48, dtype=np.uint8))
        whole = kinds.gif(64, 48, [kinds.gif_frame(0, 0, 64, 48, rows)], Gif.PALETTE)
        bad_code_size = kinds.gif(4, 4, [kinds.gif_frame(0, 0, 4, 4, b"", data=b"\x0c\x02\x00\x00\x00")],
                                  Gif.PALETTE)
        # A 1 x 1 frame on a screen of 65535 x 65535: 16 GiB of canvas that costs no byte.
        claims = kinds.gif(65535, 65535, [kinds.gif_frame(0, 0, 1, 1, b"\x05")], Gif.PALETTE)
        # Data that ends (with its end code) before the frame's last pixel.
        short = kinds.gif(64, 48, [kinds.gif_frame(0, 0, 64, 48, b"", data=kinds.lzw(rows[:1000]))], Gif.PALETTE)
        self.check([("cut-in-its-header.gif", whole[:9], None, "Error while reading file"),
                    ("cut-in-its-data.gif", whole[:len(whole) // 2], None, "Error while reading file"),
                    ("no-frame.gif", kinds.gif(4, 4, [], Gif.PALETTE), "GIF", "Wrong format"),
                    ("code-size-12.gif", bad_code_size, "GIF", "Wrong format"),
                    ("data-ends-early.gif", short, "GIF", "Wrong format"),
                    ("screen-65535.gif", claims, "GIF", "Wrong size")])

    def test_heif(self):
        for extension in ("heic", "avif"):
            kind = extension.upper()
            if not reads(kind):
                continue
            with self.subTest(kind):
                with open(self.heif(f"source.{extension}", np.dstack([photo(640, 480),
                                                                     np.full((480, 640), 255, np.uint8)])), "rb") as f:
                    data = f.read()
                # Streams and grids that declare more than the image: a decoder allocates what its
                # stream's parameters say, and libheif a grid's whole image, before either is
                # compared with the ispe box.
                grid = self.grid(extension, np.dstack([photo(120, 90), np.full((90, 120), 255, np.uint8)]),
                                 64, 64, grid_size=(96, 61440))
                self.check([(f"cut-in-its-boxes.{extension}", data[:100], None, "Error while reading file"),
                            (f"cut-in-its-data.{extension}", data[:len(data) // 2], None,
                             "Error while reading file"),
                            (f"claims-30000.{extension}", kinds.with_ispe(data, 30000, 30000), kind, "Wrong size"),
                            (f"frames-past-its-ispe.{extension}", kinds.with_ispe(data, 16, 12), kind, "Wrong size"),
                            (f"grid-past-its-ispe.{extension}", grid, kind, "Wrong size"),
                            (f"boxes-of-nothing.{extension}", data[:24] + bytes(200), kind, "Wrong format")])


class NotRead(KindCase):
    def test_kinds_that_zorv_does_not_read_say_their_kind(self):
        tiff = encoded(noise(1, (5, 7, 3)), "TIFF")
        cases = [("scan.tif", tiff, "TIFF"),
                 ("big-endian.tif", b"MM\0*" + bytes(60), "TIFF"),
                 ("layers.psd", b"8BPS\0\1" + bytes(60), "PSD"),
                 ("photo.jxl", b"\xff\x0a" + bytes(60), "JPEG XL"),
                 ("boxed.jxl", b"\0\0\0\x0cJXL \r\n\x87\n" + bytes(60), "JPEG XL"),
                 ("photo.jp2", b"\0\0\0\x0cjP  \r\n\x87\n" + bytes(60), "JPEG 2000"),
                 ("photo.j2k", b"\xff\x4f\xff\x51" + bytes(60), "JPEG 2000"),
                 ("sprite.qoi", b"qoif" + bytes(60), "QOI")]
        for name, data, kind in cases:
            with self.subTest(name):
                self.fails(self.write(name, data), kind, "Not a kind that Zorv reads")
        # A file that is no kind at all is still a TGA that is not right.
        self.fails(self.write("noise.bin", bytes(range(3, 60))), "TGA", "Wrong format")

    def test_kinds_this_build_was_made_without_say_so(self):
        cases = [("lamp.webp", webp_still(noise(2, (5, 7, 3))) if reads("WebP") else
                  kinds.vp8l_of_one_color(5, 7), "WebP"),
                 ("lamp.gif", kinds.gif(2, 1, [kinds.gif_frame(0, 0, 2, 1, b"\1\2")], Gif.PALETTE), "GIF"),
                 ("phone.heic", b"\0\0\0\x18ftypheic\0\0\0\0mif1heic" + bytes(60), "HEIC"),
                 ("phone.avif", b"\0\0\0\x1cftypavif\0\0\0\0avifmif1miaf" + bytes(60), "AVIF"),
                 ("generic.heif", b"\0\0\0\x18ftypmif1\0\0\0\0mif1heic" + bytes(60), "HEIC"),
                 ("no-codec.heif", b"\0\0\0\x18ftypmif1\0\0\0\0mif1miaf" + bytes(60), "HEIF")]
        left_out = [case for case in cases if not reads(case[2])]
        if not left_out:
            self.skipTest("this build reads every kind")
        for name, data, kind in left_out:
            with self.subTest(name):
                self.fails(self.write(name, data), kind, f"Not read by this build (made without {LIBRARIES[kind][1]})")


class PhotoMemory(KindCase):
    """A camera's 4000 x 3000 photo of each kind: read as its oracle reads it, at a peak within what
    the tool needs to start, 4 MiB, the file, and a share of the picture's bytes that each
    library's way of decoding costs: WebP twice (libwebp decodes into a canvas, then the image is
    made of it), GIF 5 / 4 (a byte of index a pixel, then the image), HEIC three times (libheif's
    planes of YCbCr and of RGBA, then the image), AVIF four (libaom's frames beside them). heif-convert takes seconds to write a
    PNG of this size: the HEIF photos are held to the photo that went in, within what their
    encoding loses (the tests above hold smaller ones to heif-convert exactly)."""

    WIDTH, HEIGHT = 4000, 3000
    SHARES = {"WebP": 2, "GIF": 1.25, "HEIC": 3, "AVIF": 4}

    def test_a_photo_of_every_kind(self):
        floor = start_floor(self.tool)
        rgb = photo(self.WIDTH, self.HEIGHT)
        opaque = np.dstack([rgb, np.full(rgb.shape[:2], 255, np.uint8)])
        picture = self.WIDTH * self.HEIGHT * 4
        for kind in self.SHARES:
            if not reads(kind):
                continue
            with self.subTest(kind):
                close = None
                if kind == "WebP":
                    path = self.write("photo.webp", webp_still(rgb, quality=85))
                    expected = decode_pillow(path)
                elif kind == "GIF":
                    # 64 colours, two bits of each channel, as a palette of Pillow's own.
                    indices = (rgb[..., 0] >> 6 << 4 | rgb[..., 1] >> 6 << 2 | rgb[..., 2] >> 6).astype(np.uint8)
                    paletted = Image.fromarray(indices, "L").convert("P")
                    paletted.putpalette(bytes(v for k in range(64) for v in (k >> 4 << 6, (k >> 2 & 3) << 6,
                                                                               (k & 3) << 6)))
                    path = self.write("photo.gif", encoded(paletted, "GIF"))
                    expected = decode_pillow(path)
                else:
                    path = self.heif(f"photo.{kind.lower()}", opaque, quality="80")
                    expected, close = opaque, 6
                out = self.path("photo.rgba")
                status, stdout, stderr, peak = measured(self.tool, path, out)
                self.assertEqual((status, stdout, stderr), (0, "", ""))
                if close is None:
                    self.assertSamePixels(read_rgba(out), expected, kind)
                else:
                    error = np.abs(read_rgba(out).astype(np.int16) - expected).mean()
                    self.assertLess(error, close, f"{kind}: {error:.2f} from the photo, on average")
                os.remove(out)
                share = (peak - floor - os.path.getsize(path)) / picture
                print(f"{kind}: {peak / MiB:.1f} MiB at its peak, {share:.2f} times the picture's "
                      f"{picture / MiB:.1f} MiB beside the tool's start and the file", file=sys.stderr)
                if not SANITIZED:
                    self.assertLess(share, self.SHARES[kind] + 4 * MiB / picture, kind)
                os.remove(path)


if __name__ == "__main__":
    ToolCase.tool = os.path.abspath(sys.argv.pop(1))
    listed = sys.argv.pop(1)
    READS = set() if listed == "none" else set(listed.split(","))
    HEIF_MAKER = sys.argv.pop(1)
    if "HEIF" in READS and HEIF_MAKER == "-":
        sys.exit("test_kinds.py: a build that reads HEIF needs heif_maker")
    unittest.main(verbosity=2)
