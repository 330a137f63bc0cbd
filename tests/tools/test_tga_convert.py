#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""tga_convert as its users meet it: help, usage errors, every output form, the header's fields,
pictures from a pipe, and the toolkit's failure lines.

Usage: test_tga_convert.py path/to/tga_convert
"""
import os
import resource
import subprocess
import sys
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import read_rgba, tga  # noqa: E402
from toolcase import ToolCase, main  # noqa: E402


def picture(width=37, height=23):
    """An asymmetric RGBA picture with runs and noise, alpha varying."""
    rng = np.random.default_rng(3)
    rgba = rng.integers(0, 256, (height, width, 4), dtype=np.uint8)
    rgba[2:9, 4:30] = (250, 10, 10, 128)
    return rgba


class Tool(ToolCase):
    def setUp(self):
        super().setUp()
        self.source = self.path("in.tga")
        self.rgba = picture()
        Image.fromarray(self.rgba, "RGBA").save(self.source, compression="tga_rle")

    def test_help(self):
        for flag in ("--help", "-h"):
            status, out, err = self.run_tool(flag)
            self.assertEqual((status, err), (0, ""))
            self.assertTrue(out.startswith("usage: tga_convert "))
            self.assertIn("--rle", out)
            self.assertIn("red, green, blue and alpha bytes, top row first", out)

    def test_usage_errors(self):
        cases = [
            ((), "no input and output given"),
            ((self.source,), "no output given"),
            ((self.source, self.path("out.jpg")),
             f"cannot tell the output's form from '{self.path('out.jpg')}': name it .tga, .png or .rgba, "
             "or give --format"),
            ((self.source, self.path("out")),
             f"cannot tell the output's form from '{self.path('out')}': name it .tga, .png or .rgba, "
             "or give --format"),
            (("--verbose", self.source, self.path("o.tga")), "unknown option '--verbose'"),
            (("--format", "bmp", self.source, self.path("o.tga")), "unknown format 'bmp': use tga, png or rgba"),
            ((self.source, self.path("o.tga"), "rle"), "too many arguments"),
            (("--rle", self.source, self.path("o.png")), "--rle is for TGA output"),
            (("--info", self.source, self.path("o.tga")), "--info takes one input and no other option"),
            ((self.source, "-f"), "-f needs a format: tga, png or rgba"),
            # An empty value is no format, and the next argument is not taken for one.
            (("--format=", self.source, self.path("o.tga")), "--format needs a format: tga, png or rgba"),
            (("--format", "", self.source, self.path("o.tga")), "--format needs a format: tga, png or rgba"),
            (("-f", "", self.source, self.path("o.tga")), "-f needs a format: tga, png or rgba"),
        ]
        for args, problem in cases:
            with self.subTest(args=args):
                status, out, err = self.run_tool(*args)
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(err.splitlines()[0], "tga_convert: " + problem)
                self.assertIn("usage: tga_convert", err)
        self.assertFalse(os.path.exists(self.path("out.jpg")))

    def test_every_output_form(self):
        tga, png, rgba = self.path("OUT.TGA"), self.path("out.Png"), self.path("out.rgba")
        for args in ((self.source, tga), (self.source, png), (self.source, rgba)):
            self.assertEqual(self.run_tool(*args), (0, "", ""))
        with open(tga, "rb") as f:
            self.assertEqual(f.read(3)[2], 2)
        for path in (tga, png):
            with Image.open(path) as image:
                np.testing.assert_array_equal(np.array(image.convert("RGBA")), self.rgba)
        np.testing.assert_array_equal(read_rgba(rgba), self.rgba)

        # An explicit form wins over the extension; --rle gives image type 10.
        for args, kind in ((("--format", "rgba", self.source, self.path("a.bin")), "rgba"),
                           (("-f", "png", self.source, self.path("b.tga")), "png"),
                           (("--format=tga", "--rle", self.source, self.path("c.data")), "tga")):
            with self.subTest(args=args):
                self.assertEqual(self.run_tool(*args), (0, "", ""))
                out = args[-1]
                if kind == "rgba":
                    np.testing.assert_array_equal(read_rgba(out), self.rgba)
                    continue
                with Image.open(out) as image:
                    self.assertEqual(image.format, kind.upper())
                    np.testing.assert_array_equal(np.array(image.convert("RGBA")), self.rgba)
                if kind == "tga":
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(3)[2], 10)

    def test_info(self):
        status, out, err = self.run_tool("--info", self.source)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "type:       10, true colour, run-length encoded\n"
                              "size:       37 x 23\n"
                              "depth:      32 bits per pixel\n"
                              "origin:     bottom left (rows bottom to top, pixels left to right)\n"
                              "colour map: none\n"
                              "alpha bits: 8\n"
                              "image ID:   0 bytes\n")
        mapped = self.path("mapped.tga")
        with open(mapped, "wb") as f:
            f.write(tga(1, 8, 2, 1, bytes([3, 4]), descriptor=0x30, image_id=b"IDIDI", cmap=bytes(6), cmap_depth=24,
                        cmap_start=3, cmap_length=2))
        status, out, _ = self.run_tool("--info", mapped)
        self.assertEqual(status, 0)
        self.assertEqual(out, "type:       1, colour-mapped, uncompressed\n"
                              "size:       2 x 1\n"
                              "depth:      8 bits per pixel\n"
                              "origin:     top right (rows top to bottom, pixels right to left)\n"
                              "colour map: 2 entries of 24 bits, the first for index 3\n"
                              "alpha bits: 0\n"
                              "image ID:   5 bytes\n")

    def test_text_that_cannot_be_written_fails(self):
        # Help and header fields are the tool's output: lost on a full device or a closed
        # standard output, they fail with a line on standard error.
        closed = lambda: os.close(1)
        for args in (("--help",), ("--info", self.source)):
            for where in ("/dev/full", "closed"):
                with self.subTest(args=args, stdout=where):
                    with open("/dev/full", "wb") as full:
                        result = subprocess.run([self.tool, *args], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                                stdout=full if where == "/dev/full" else None,
                                                preexec_fn=closed if where == "closed" else None, timeout=60)
                    self.assertEqual((result.returncode, result.stderr.decode()),
                                     (1, "tga_convert: cannot write to standard output\n"))

    def test_pictures_from_a_pipe(self):
        # No image ID and no colour map: nothing to skip, so nothing to seek.
        Image.fromarray(self.rgba, "RGBA").save(self.source)
        out = self.path("piped.rgba")
        with open(self.source, "rb") as f:
            self.assertEqual(self.piped(f, out), (0, "", ""))
        np.testing.assert_array_equal(read_rgba(out), self.rgba)

    def test_photo_sizes_from_a_pipe(self):
        # Photos as Pillow writes them, of ordinary sizes and odd widths, in 24-bit colour and 8-bit
        # grey: the rows that come before the image is made are many megabytes.
        rng = np.random.default_rng(5)
        for width, height, mode, out in ((4000, 3000, "RGB", "photo.rgba"), (2999, 1777, "RGB", "photo.png"),
                                         (2500, 2000, "RGB", "photo.rgba"), (4000, 3000, "L", "photo.rgba")):
            with self.subTest(f"{width} x {height} {mode} to {out}"):
                shape = (height, width, 3) if mode == "RGB" else (height, width)
                Image.fromarray(rng.integers(0, 256, shape, dtype=np.uint8), mode).save(self.source)
                with Image.open(self.source) as written:
                    expected = np.array(written.convert("RGBA"))
                with open(self.source, "rb") as f:
                    self.assertEqual(self.piped(f, self.path(out)), (0, "", ""))
                np.testing.assert_array_equal(self.decoded(self.path(out)), expected)
        # The same from process substitution, which names the pipe /dev/fd/N.
        result = subprocess.run(["bash", "-c", '"$0" <(cat "$1") "$2"', self.tool, self.source, self.path("sub.rgba")],
                                capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        np.testing.assert_array_equal(read_rgba(self.path("sub.rgba")), expected)

    @staticmethod
    def decoded(path):
        if path.endswith(".rgba"):
            return read_rgba(path)
        with Image.open(path) as image:
            return np.array(image.convert("RGBA"))

    def piped(self, source, out):
        """tga_convert /dev/stdin out, with the file coming through cat's pipe."""
        cat = subprocess.Popen(["cat"], stdin=source, stdout=subprocess.PIPE)
        result = subprocess.run([self.tool, "/dev/stdin", out], stdin=cat.stdout, capture_output=True, timeout=60)
        cat.stdout.close()
        cat.wait()
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def test_failures_keep_the_toolkit_lines(self):
        missing = self.path("missing.tga")
        self.assertEqual(self.run_tool(missing, self.path("o.png")),
                         (1, missing + " : Error while opening file\n", missing + " : No such file or directory\n"))
        # A small picture waits in the stream's buffer until the close; a large one meets the full
        # device on a write.
        self.assertEqual(self.run_tool(self.source, "/dev/full", "--format", "png"),
                         (1, "/dev/full : Error while closing file\n", "/dev/full : No space left on device\n"))
        large = self.path("large.tga")
        Image.fromarray(picture(600, 400), "RGBA").save(large)
        self.assertEqual(self.run_tool(large, "/dev/full", "--format", "rgba"),
                         (1, "/dev/full : Error while writing file\n", "/dev/full : No space left on device\n"))
        empty = self.path("empty.tga")
        with open(empty, "wb") as f:
            f.write(tga(2, 32, 0, 5, descriptor=0x28))
        self.assertEqual(self.run_tool(empty, self.path("e.png")),
                         (1, self.path("e.png") + " : A PNG cannot hold an empty picture\n", ""))
        self.assertFalse(os.path.exists(self.path("e.png")))

    def test_every_line_names_its_file_on_one_line(self):
        # Control characters in a name are printed escaped, so that the line is one line and no
        # escape sequence reaches the terminal; every other byte, UTF-8 and backslashes included,
        # as it is.
        names = [("two\nlines", "two\\nlines"), ("\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"),
                 ("tab\there", "tab\\there"), ("back\\slash caf\u00e9 \u56fe\u7247", "back\\slash caf\u00e9 \u56fe\u7247")]
        empty = tga(2, 32, 0, 5, descriptor=0x28)
        broken_png = b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR" + bytes(21)
        for name, printed in names:
            with self.subTest(printed):
                def fails(content, *args, line, reason=""):
                    """The line of a run on a file of that name, or with it as the output, and the
                    system's reason on standard error, where it gave one."""
                    source = self.path("in " + name)
                    if content is not None:
                        with open(source, "wb") as f:
                            f.write(content)
                    output = self.path("out " + name)
                    names = {"input": self.path("in " + printed), "output": self.path("out " + printed)}
                    self.assertEqual(self.run_tool(*args, source, output),
                                     (1, line.format(**names) + "\n", reason.format(**names)))
                fails(None, "--format", "tga", line="{input} : Error while opening file",
                      reason="{input} : No such file or directory\n")
                fails(empty[:10], "--format", "tga", line="{input} : Error while reading file")
                fails(empty[:2] + b"\x07" + empty[3:], "--format", "tga", line="TGA {input} : Wrong format")
                fails(broken_png, "--format", "tga", line="PNG {input} : Wrong format")
                fails(empty, "--fit", "640x480", "--format", "tga", line="{input} : An empty picture fits no size")
                fails(empty, "--format", "png", line="{output} : A PNG cannot hold an empty picture")

    @unittest.skipIf(os.environ.get("ZORV_SANITIZED"), "the sanitizers need the address space for their shadow")
    def test_out_of_memory_is_one_line(self):
        big = self.path("big.tga")
        Image.fromarray(np.zeros((4096, 4096, 4), np.uint8), "RGBA").save(big)
        limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (50_000_000, 50_000_000))
        result = subprocess.run([self.tool, big, self.path("big.rgba")], capture_output=True, timeout=60,
                                preexec_fn=limit)
        self.assertEqual((result.returncode, result.stdout.decode()), (1, f"TGA {big} : Out of memory\n"))


if __name__ == "__main__":
    main()
