#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""tga_convert with pictures of people's own: PNG of every colour type and depth, interlaced and
with transparency; JPEG baseline, progressive, grey, CMYK and YCCK, turned by EXIF; BMP of every depth the
formats allow, with and without masks. Each must read as Pillow reads it (it decodes JPEG with the
same libjpeg-turbo), and truncated and hostile files must end with one line, status 1, and nothing
from the libraries; memory that runs out is said. --light against Pillow's luma (test_fit.py holds
--fit to Pillow's ImageOps.fit).

Usage: test_pictures.py path/to/tga_convert
"""
import os
import resource
import struct
import subprocess
import sys
import unittest

import numpy as np
from PIL import Image, ImageOps

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import jpegs  # noqa: E402
from pictures import bmp, decode_pillow, encoded, exif_orientation, photo, png, read_rgba, tga  # noqa: E402
from toolcase import ToolCase, main  # noqa: E402

WIDTH, HEIGHT = 37, 23


def noise(seed, channels=4, height=HEIGHT, width=WIDTH, dtype=np.uint8, top=256):
    return np.random.default_rng(seed).integers(0, top, (height, width, channels), dtype=dtype)


def packed(values, depth):
    """One PNG row of samples of depth bits, high bits first."""
    if depth >= 8:
        return values.astype(">u2" if depth == 16 else np.uint8).tobytes()
    bits = np.unpackbits(values.astype(np.uint8)[:, None], axis=1)[:, 8 - depth:].reshape(-1)
    return np.packbits(bits).tobytes()


def png_cases():
    """(name, file bytes, expected RGBA or None for Pillow's reading) for every kind of PNG."""
    cases = []
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
    for color_type, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
        for depth in depths:
            top = 1 << depth if color_type in (0, 3) else 1 << min(depth, 16)
            entries = min(top, 256)
            samples = noise(depth + color_type, channels[color_type], dtype=np.uint32, top=entries if color_type == 3
                            else top)
            rows = [packed(samples[y].reshape(-1), depth) for y in range(HEIGHT)]
            chunks = []
            if color_type == 3:
                palette = noise(99, 3, 1, entries).reshape(-1).tobytes()
                chunks.append((b"PLTE", palette))
            name = f"type-{color_type}-depth-{depth}"
            cases.append((name, png(WIDTH, HEIGHT, color_type, depth, rows, chunks), None))
            # A transparency chunk: some palette entries' alpha, or one colour of grey or RGB.
            if color_type == 3:
                alphas = bytes(noise(98, 1, 1, min(entries, 7)).reshape(-1))
                cases.append((name + "-trns", png(WIDTH, HEIGHT, color_type, depth, rows, chunks + [(b"tRNS", alphas)]),
                              None))
            elif color_type in (0, 2) and depth == 8:
                key = samples[3, 5]
                trns = b"".join(struct.pack(">H", int(v)) for v in key)
                cases.append((name + "-trns", png(WIDTH, HEIGHT, color_type, depth, rows, [(b"tRNS", trns)]), None))
            if color_type == 0 and depth == 16:
                # Pillow opens 16-bit grey as 32-bit integers and clips them to 255 on the way to
                # RGBA; the high byte of each sample is its 8-bit value, as for 16-bit colour.
                grey = (samples[..., 0] >> 8).astype(np.uint8)
                cases[-1] = (name, cases[-1][1], np.dstack([grey, grey, grey, np.full_like(grey, 255)]))
    return cases


class Pictures(ToolCase):
    def test_png_of_every_kind(self):
        for name, data, expected in png_cases():
            with self.subTest(name):
                path = self.write(name + ".png", data)
                self.assertSamePixels(self.ours(path), decode_pillow(path) if expected is None else expected, name)

    def test_interlaced_png(self):
        # Pillow writes no interlaced PNG: ImageMagick makes them, Pillow reads them.
        for mode, seed in (("RGBA", 1), ("RGB", 2), ("L", 3), ("P", 4)):
            with self.subTest(mode):
                picture = Image.fromarray(noise(seed), "RGBA").convert(mode)
                plain, interlaced = self.path(f"{mode}.png"), self.path(f"{mode}-interlaced.png")
                picture.save(plain)
                subprocess.run(["convert", plain, "-interlace", "PNG", interlaced], check=True, timeout=60)
                with Image.open(interlaced) as check:
                    self.assertTrue(check.info.get("interlace"))
                self.assertSamePixels(self.ours(interlaced), decode_pillow(interlaced), mode)

    def test_jpeg(self):
        rgb = Image.fromarray(noise(5, 3), "RGB")
        for name, picture, options in (("baseline", rgb, {"quality": 90}),
                                       ("progressive", rgb, {"quality": 85, "progressive": True}),
                                       ("subsampled", rgb, {"quality": 75, "subsampling": 2}),
                                       ("grey", rgb.convert("L"), {"quality": 90})):
            with self.subTest(name):
                path = self.path(name + ".jpg")
                picture.save(path, **options)
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)

    def test_jpeg_turned_as_its_exif_says(self):
        # An asymmetric picture, so that each of the eight orientations shows.
        picture = Image.fromarray(noise(6, 3), "RGB")
        for orientation in range(1, 9):
            with self.subTest(orientation=orientation):
                path = self.path(f"turned-{orientation}.jpg")
                picture.save(path, quality=95, exif=exif_orientation(orientation))
                with Image.open(path) as stored:
                    upright = np.array(ImageOps.exif_transpose(stored).convert("RGBA"))
                self.assertSamePixels(self.ours(path), upright, f"orientation {orientation}")

    def test_jpeg_exif_of_the_first_exif_segment(self):
        # Pillow takes the orientation of the first APP1 that holds EXIF, wherever it comes among
        # the others (XMP, say); later ones say nothing.
        picture = Image.fromarray(noise(6, 3), "RGB")
        parts = jpegs.segments(encoded(picture, "JPEG", quality=95))
        xmp = (jpegs.APP1, jpegs.segment(jpegs.APP1, b"http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"))
        exif = [(jpegs.APP1, jpegs.segment(jpegs.APP1, exif_orientation(k).tobytes())) for k in (6, 3)]
        for name, middle in (("after-xmp", [xmp] * 50 + exif[:1]), ("first-of-two", exif),
                             ("between-xmp", [xmp, exif[1], xmp, exif[0]])):
            with self.subTest(name):
                path = self.write(name + ".jpg", jpegs.join(parts[:1] + middle + parts[1:]))
                with Image.open(path) as stored:
                    upright = np.array(ImageOps.exif_transpose(stored).convert("RGBA"))
                self.assertSamePixels(self.ours(path), upright, name)

    def test_jpeg_with_bytes_between_its_segments(self):
        # Padding before a marker, which some writers leave: the decoder passes over it with a
        # warning and reads the data as it is, as Pillow does.
        picture = Image.fromarray(noise(19, 3), "RGB")
        cases = []
        for kind, options in (("baseline", {}), ("progressive", {"progressive": True})):
            parts = jpegs.segments(encoded(picture, "JPEG", quality=90, **options))
            for k, (marker, _) in enumerate(parts):
                if k > 0 and marker in (0xDB, jpegs.SOS, jpegs.EOI):
                    padded = parts[:k - 1] + [(parts[k - 1][0], parts[k - 1][1] + bytes(5))] + parts[k:]
                    cases.append((f"{kind}-before-{marker:02x}-{k}", jpegs.join(padded)))
        self.assertGreater(len(cases), 5)
        for name, data in cases:
            with self.subTest(name):
                path = self.write(name + ".jpg", data)
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)

    def test_jpeg_damaged_where_its_restart_markers_resume(self):
        # A photo's JPEG with a restart marker after each row of blocks, damaged as files are that
        # viewers show: libjpeg warns, passes over what lies before the marker that it expects,
        # leaves the intervals that lost their data grey and takes up again at a later marker. It
        # decodes them as Pillow (and djpeg, and ImageMagick) shows them. The same damage in a file
        # without restart markers has nowhere to take up again, and is refused.
        picture = photo(301, 203, 21)
        rng = np.random.default_rng(22)
        # An EXIF block, as one written amid the data: a marker (APP1) where RST5 should be, then
        # bytes that hold more markers than the next restart.
        exif = jpegs.segment(jpegs.APP1, exif_orientation(1).tobytes() + bytes(rng.integers(0, 256, 1180,
                                                                                          dtype=np.uint8)))
        # Stray bytes with a marker of no meaning (0xFF 0x9A) and a stuffed 0xFF among them.
        stray = bytearray(rng.integers(0, 255, 1214, dtype=np.uint8))
        stray[300:302], stray[900:902] = b"\xff\x9a", b"\xff\x00"
        stray = bytes(stray)
        cases, refused = [], []
        for kind, options in (("baseline", ()), ("progressive", ("-progressive",))):
            data = jpegs.cjpeg(picture, "-restart", "1", *options)
            marks = jpegs.restarts(data)
            self.assertGreater(len(marks), 10)
            at = marks[5]
            cases += [(f"{kind}-stray-bytes-before-a-restart", data[:at] + stray + data[at:]),
                      (f"{kind}-exif-before-a-restart", data[:at] + exif + data[at:]),
                      (f"{kind}-zeros-before-a-restart", data[:at] + bytes(1200) + data[at:]),
                      (f"{kind}-restart-missing", data[:at] + data[at + 2:]),
                      (f"{kind}-restarts-out-of-order",
                       data[:at + 1] + data[marks[6] + 1:marks[6] + 2] + data[at + 2:marks[6] + 1] +
                       data[at + 1:at + 2] + data[marks[6] + 2:])]
            plain = jpegs.cjpeg(picture, *options)
            middle = plain.index(b"\xff\xda") + 600
            refused.append((f"{kind}-stray-bytes-without-restarts", plain[:middle] + stray + plain[middle:]))
        for name, data in cases:
            with self.subTest(name):
                path = self.write(name + ".jpg", data)
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)
        for name, data in refused:
            with self.subTest(name):
                path = self.write(name + ".jpg", data)
                self.assertEqual(self.run_tool(path, path + ".tga"), (1, f"JPEG {path} : Wrong format\n", ""))
                self.assertFalse(os.path.exists(path + ".tga"))

    def test_cmyk_jpeg(self):
        # Pillow writes CMYK inverted, with Adobe's segment (transform 0), as Adobe's programs do,
        # and reads every CMYK JPEG as inverted, with or without the segment. YCCK (transform 2)
        # is what Photoshop writes; no encoder here writes it, so the same data says it is YCCK.
        cmyk = Image.fromarray(noise(18, 4), "CMYK")
        pillow = {name: encoded(cmyk, "JPEG", **options)
                  for name, options in (("baseline", {"quality": 95}),
                                        ("progressive", {"quality": 90, "progressive": True}))}
        cases = [(f"pillow-{k}", v) for k, v in pillow.items()]
        cases += [("ycck", jpegs.with_adobe(pillow["baseline"], 2)),
                  ("ycck-progressive", jpegs.with_adobe(pillow["progressive"], 2)),
                  ("without-adobe-segment", jpegs.with_adobe(pillow["baseline"], None))]
        for name, data in cases:
            with self.subTest(name):
                path = self.write(name + ".jpg", data)
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)

    def test_bmp(self):
        rgba = noise(7)
        bottom_up = rgba[::-1]
        cases = []
        for mode in ("RGB", "L", "P", "1"):
            cases.append((f"pillow-{mode}", encoded(Image.fromarray(rgba, "RGBA").convert(mode), "BMP")))
        # 32 bits: the fourth byte is alpha only where a version 4 or 5 header's masks say so.
        bgra = bottom_up[..., [2, 1, 0, 3]]
        argb_masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
        cases += [("32-rgb", bmp(WIDTH, HEIGHT, 32, bgra.tobytes())),
                  ("32-v4-alpha", bmp(WIDTH, HEIGHT, 32, bgra.tobytes(), 3, 108, argb_masks)),
                  ("32-v5-alpha", bmp(WIDTH, HEIGHT, 32, bgra.tobytes(), 3, 124, argb_masks)),
                  ("32-masks-after-info", bmp(WIDTH, HEIGHT, 32, bgra.tobytes(), 3, 40, argb_masks[:12])),
                  ("32-top-down", bmp(WIDTH, -HEIGHT, 32, rgba[..., [2, 1, 0, 3]].tobytes()))]
        # 16 bits: 5-5-5 without masks, 5-6-5 with them; rows padded to four bytes.
        words = noise(8, 1, dtype=np.uint16, top=1 << 16)[..., 0]
        padded = np.pad(words[::-1], ((0, 0), (0, WIDTH % 2))).astype("<u2").tobytes()
        cases += [("16-555", bmp(WIDTH, HEIGHT, 16, padded)),
                  ("16-565", bmp(WIDTH, HEIGHT, 16, padded, 3, 40, struct.pack("<III", 0xF800, 0x07E0, 0x001F)))]
        # 24 bits under the OS/2 core header, with its 3-byte palette entries for 8 bits.
        row24 = np.pad(bottom_up[..., [2, 1, 0]].reshape(HEIGHT, -1), ((0, 0), (0, (-WIDTH * 3) % 4)))
        index = noise(9, 1, top=256)[..., 0]
        row8 = np.pad(index[::-1], ((0, 0), (0, (-WIDTH) % 4)))
        cases += [("24-core", bmp(WIDTH, HEIGHT, 24, row24.tobytes(), header_size=12)),
                  ("8-core", bmp(WIDTH, HEIGHT, 8, row8.tobytes(), header_size=12,
                                 palette=noise(10, 1, 1, 256 * 3).tobytes())),
                  # Indices past a short palette.
                  ("8-short-palette", bmp(WIDTH, HEIGHT, 8, row8.tobytes(), palette=noise(11, 1, 1, 40 * 4).tobytes()))]
        for name, data in cases:
            with self.subTest(name):
                path = self.write(name + ".bmp", data)
                self.assertSamePixels(self.ours(path), decode_pillow(path), name)

    def test_pictures_from_a_pipe(self):
        # The kind is told by the first bytes, without seeking back.
        for name in ("p.png", "p.jpg", "p.bmp", "p.tga"):
            with self.subTest(name):
                path = self.path(name)
                Image.fromarray(noise(12, 3), "RGB").save(path)
                out = self.path(name + ".rgba")
                with open(path, "rb") as source:
                    result = subprocess.run([self.tool, "/dev/stdin", out], stdin=source, capture_output=True,
                                            timeout=60)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                self.assertSamePixels(read_rgba(out), decode_pillow(path), name)

    def test_broken_pictures_end_with_one_line(self):
        good = {kind: encoded(Image.fromarray(noise(13, 3, 64, 64), "RGB"), kind) for kind in ("PNG", "JPEG", "BMP")}
        cases = []
        for kind, data in good.items():
            # Cut short anywhere: the file service's line, or the format's where what came is wrong.
            for cut in (len(data) // 5, len(data) // 2, len(data) - 3):
                cases.append((f"{kind}-cut-{cut}", data[:cut], kind, {"Error while reading file", "Wrong format"}, False))
            # The signature, then noise.
            garbage = data[:8] + bytes(noise(14, 1, 1, 3000).reshape(-1))
            cases.append((f"{kind}-noise", garbage, kind, {"Error while reading file", "Wrong format"}, False))
        # A progressive JPEG is held whole before its first row: one that claims 65000 x 65000 would
        # need 25 GB of it, more than the reader gives.
        progressive = bytearray(encoded(Image.fromarray(noise(17, 3, 16, 16), "RGB"), "JPEG", progressive=True))
        frame = progressive.index(b"\xff\xc2")
        progressive[frame + 5:frame + 9] = struct.pack(">HH", 65000, 65000)
        cases.append(("jpeg-progressive-huge", bytes(progressive), "JPEG", {"Out of memory"}, True))
        # Refused here, whatever Pillow makes of them: larger than a TGA holds, headers and
        # encodings that the reader does not take (a header of no version, JPEG inside a BMP).
        huge_png = png(70000, 1, 0, 8, [bytes(70000)])
        cases += [("png-too-wide", huge_png, "PNG", {"Wrong size"}, True),
                  ("bmp-too-tall", bmp(1, -70000, 24, bytes(4)), "BMP", {"Wrong size"}, True),
                  ("bmp-header-48", bmp(1, 1, 24, bytes(4), header_size=48), "BMP", {"Wrong format"}, True),
                  ("bmp-jpeg-inside", bmp(1, 1, 24, bytes(4), 4), "BMP", {"Wrong format"}, True),
                  ("png-bad-crc", good["PNG"][:30] + bytes([good["PNG"][30] ^ 1]) + good["PNG"][31:], "PNG",
                   {"Wrong format"}, True)]
        for name, data, kind, messages, refused in cases:
            with self.subTest(name):
                path = self.write(name, data)
                try:
                    # What Pillow reads whole (a PNG cut in its last chunk, say), ours reads the same.
                    expected = None if refused else decode_pillow(path)
                except (OSError, SyntaxError, ValueError):
                    expected = None
                if expected is not None:
                    self.assertSamePixels(self.ours(path), expected, name)
                    continue
                status, out, err = self.run_tool(path, self.path("out.tga"))
                self.assertEqual((status, err), (1, ""))
                line = {f"{kind} {path} : {m}\n" for m in messages if m != "Error while reading file"}
                if "Error while reading file" in messages:
                    line.add(f"{path} : Error while reading file\n")
                self.assertIn(out, line)
                self.assertFalse(os.path.exists(self.path("out.tga")))

    def lines_under_caps(self, *args):
        """The lines of the tool's runs with args under caps on the address space 128 KiB apart,
        from below where it can start to above where it does what args ask. Below some cap the
        loader or the runtime's start-up fails before the program runs; a megabyte above the first
        cap that it runs under, every run must end as the program ends, with status 0 or 1. The
        caps run from a megabyte below the first under which --version runs (the libraries that
        the build links take address space of their own) to 28 MiB above it."""
        def cap(limit):
            return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        starts = next(limit for limit in range(4 << 20, 256 << 20, 1 << 20)
                      if self.run_tool("--version", preexec_fn=cap(limit))[0] == 0)
        runs = []
        for limit in range(starts - (1 << 20), starts + (28 << 20), 128 << 10):
            runs.append((limit, *self.run_tool(*args, preexec_fn=cap(limit))[:2]))
        started = min(limit for limit, status, _ in runs if status in (0, 1))
        for limit, status, _ in runs:
            if limit >= started + (1 << 20):
                self.assertIn(status, (0, 1), f"under {limit} bytes")
        lines = {out for _, status, out in runs if status in (0, 1)}
        self.assertIn("", lines)
        return lines

    @unittest.skipIf(os.environ.get("ZORV_SANITIZED"), "the sanitizers need the address space for their shadow")
    def test_memory_that_runs_out_inside_libpng_is_said(self):
        # A row of 65535 pixels of 16-bit RGBA: libpng's own two row buffers, 1 MB, are made
        # before any of the reader's. Every run converts it or says that memory ran out; none
        # calls the file wrong. Where the file service's buffer cannot be had, its open fails.
        path = self.write("wide.png", png(65535, 1, 6, 16, [bytes(65535 * 8)]))
        lines = self.lines_under_caps(path, self.path("wide.tga"))
        self.assertIn(f"PNG {path} : Out of memory\n", lines)
        self.assertLessEqual(lines, {"", f"PNG {path} : Out of memory\n", f"{path} : Error while opening file\n"})

    @unittest.skipIf(os.environ.get("ZORV_SANITIZED"), "the sanitizers need the address space for their shadow")
    def test_memory_that_runs_out_in_a_png_save_is_said(self):
        # A TGA of one row of 65535 pixels read in a little memory, saved as PNG: libpng's rows
        # and zlib's state, 1.3 MB, take more. Every run saves it or says that memory ran out,
        # never that a write failed.
        width, colour = 65535, bytes([10, 20, 30, 255])
        source = self.write("wide.tga", tga(10, 32, width, 1, (b"\xff" + colour) * (width // 128) +
                                            bytes([0x80 | (width % 128 - 1)]) + colour))
        out = self.path("wide.png")
        lines = self.lines_under_caps(source, out)
        self.assertIn(f"{out} : Out of memory\n", lines)
        self.assertLessEqual(lines, {"", f"TGA {source} : Out of memory\n", f"{out} : Out of memory\n",
                                     f"{source} : Error while opening file\n", f"{out} : Error while opening file\n"})

    @unittest.skipIf(os.environ.get("ZORV_SANITIZED"), "the sanitizers need the address space for their shadow")
    def test_a_huge_claim_costs_what_the_file_holds(self):
        # 65535 x 65535 claimed, 16 GiB of colour, by a PNG of a few rows: it fails with its line
        # within 64 MiB more than the tool needs to start.
        rows = [bytes(65535)] * 3
        path = self.write("claim.png", png(65535, 65535, 0, 8, rows)[:-12])
        limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (200 << 20, 200 << 20))
        result = subprocess.run([self.tool, path, self.path("out.tga")], capture_output=True, timeout=60,
                                preexec_fn=limit)
        self.assertEqual((result.returncode, result.stdout.decode()), (1, f"{path} : Error while reading file\n"))

    def test_light_is_the_luma(self):
        source = self.path("colour.png")
        Image.fromarray(noise(16, 3), "RGB").save(source)
        ours = self.ours(source, "--light")
        with Image.open(source) as picture:
            luma = np.array(picture.convert("L"))
        for channel in range(3):
            np.testing.assert_array_equal(ours[..., channel], luma)
        self.assertTrue((ours[..., 3] == 255).all())
        # Fitted and lit in one go: a light map for zorv from any picture.
        out = self.path("light.tga")
        self.assertEqual(self.run_tool("--fit", "640x480", "--light", source, out), (0, "", ""))
        with Image.open(out) as light:
            self.assertEqual(light.size, (640, 480))

    def test_usage_of_the_new_options(self):
        for args, problem in ((("--fit", "640", "a.png", "b.tga"), "--fit takes WxH, each from 1 to 65535, not '640'"),
                              (("--fit", "0x10", "a.png", "b.tga"), "--fit takes WxH, each from 1 to 65535, not '0x10'"),
                              (("--fit=70000x2", "a.png", "b.tga"),
                               "--fit takes WxH, each from 1 to 65535, not '70000x2'"),
                              (("--fit", "", "a.png", "b.tga"), "--fit needs a size: WxH, such as 640x480"),
                              (("--info", "--light", "a.tga"), "--info takes one input and no other option")):
            with self.subTest(args=args):
                status, out, err = self.run_tool(*args)
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(err.splitlines()[0], "tga_convert: " + problem)


if __name__ == "__main__":
    main()
