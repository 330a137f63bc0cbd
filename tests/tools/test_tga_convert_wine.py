#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""tga_convert.exe, the Windows build, under wine: file names in any script, read and written and
printed in UTF-8; the device names that Windows keeps written in place; read-only files refused;
saves into folders of any length, through symbolic links, and ended by a kill; started as
Explorer starts it, its own lines stay in view until a key is pressed. WebP and GIF are read as
Pillow reads them, and HEIC and AVIF, which this build leaves out, say so.

Usage: test_tga_convert_wine.py path/to/tga_convert.exe
"""
import os
import subprocess
import sys
import time
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import decode_pillow, tga  # noqa: E402
from toolcase import ToolCase, main  # noqa: E402
from xserver import XServer  # noqa: E402
import wine  # noqa: E402


class WineCase(ToolCase):
    """A test of tga_convert.exe under wine, which runs it in the test's folder."""

    def run_tool(self, *args):
        """(status, standard output with Windows' line ends made \\n): wine's standard error is its own."""
        return self.run_tool_with_errors(*args)[:2]

    def run_tool_with_errors(self, *args):
        """(status, standard output, the lines of standard error), with Windows' line ends made \\n."""
        result = wine.run([self.tool, *args], cwd=self.folder.name, timeout=120, env=dict(os.environ, WINEDEBUG="-all"))
        return (result.returncode, result.stdout.decode("utf-8").replace("\r\n", "\n"),
                result.stderr.decode("utf-8", "replace").replace("\r\n", "\n").splitlines())


class WindowsNames(WineCase):
    def setUp(self):
        super().setUp()
        self.source = self.write("ünïcødé-图片.tga", tga(2, 32, 2, 1, bytes([1, 2, 3, 4, 5, 6, 7, 8])))

    def test_names_in_any_script(self):
        self.assertEqual(self.run_tool("ünïcødé-图片.tga", "ünïcødé-图片.png"), (0, ""))
        np.testing.assert_array_equal(decode_pillow(self.path("ünïcødé-图片.png")),
                                      [[[3, 2, 1, 4], [7, 6, 5, 8]]])
        status, out, errors = self.run_tool_with_errors("ünïcødé-missing-图片.tga", "out.png")
        self.assertEqual((status, out), (1, "ünïcødé-missing-图片.tga : Error while opening file\n"))
        # The system's reason follows on standard error, in the words it has elsewhere.
        self.assertIn("ünïcødé-missing-图片.tga : No such file or directory", errors)

    def test_pictures_of_every_kind(self):
        # The Windows build's own libpng, libjpeg-turbo (without SIMD), libwebp and giflib read as
        # Pillow does.
        rng = np.random.default_rng(3)
        picture = Image.fromarray(rng.integers(0, 256, (23, 37, 4), dtype=np.uint8), "RGBA")
        for name, options in (("photo.jpg", {"quality": 90}), ("photo.png", {}), ("photo.bmp", {}),
                              ("photo.webp", {"quality": 80}), ("lossless.webp", {"lossless": True}),
                              ("photo.gif", {"transparency": 0})):
            with self.subTest(name):
                kind = picture.convert("RGB") if name.endswith((".jpg", ".bmp")) else picture
                (kind.quantize(64) if name.endswith(".gif") else kind).save(self.path(name), **options)
                self.assertEqual(self.run_tool(name, name + ".png"), (0, ""))
                np.testing.assert_array_equal(decode_pillow(self.path(name + ".png")), decode_pillow(self.path(name)))

    def test_heic_and_avif_are_left_out(self):
        # libheif is not built for Windows: the line names the kind and the library.
        for name, brand in (("phone.heic", b"heic"), ("phone.avif", b"avif")):
            with self.subTest(name):
                self.write(name, b"\0\0\0\x18ftyp" + brand + b"\0\0\0\0mif1" + brand + bytes(40))
                self.assertEqual(self.run_tool(name, name + ".png"),
                                 (1, f"{name.split('.')[1].upper()} {name} : Not read by this build (made without "
                                     "libheif)\n"))

    def test_device_names_are_written_in_place(self):
        for name in ("NUL", "nul", "nul.tga"):
            with self.subTest(name=name):
                self.assertEqual(self.run_tool("--format", "tga", "ünïcødé-图片.tga", name), (0, ""))
                self.assertEqual(sorted(os.listdir(self.folder.name)), ["ünïcødé-图片.tga"])

    def test_read_only_files_are_refused(self):
        target = self.path("read-only.tga")
        with open(target, "wb") as f:
            f.write(b"old")
        os.chmod(target, 0o444)  # what wine shows as the read-only attribute
        status, out, errors = self.run_tool_with_errors("ünïcødé-图片.tga", "read-only.tga")
        self.assertEqual((status, out), (1, "read-only.tga : Error while opening file\n"))
        self.assertIn("read-only.tga : Permission denied", errors)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"old")


class WindowsSaves(WineCase):
    """Saves as Windows makes them: a new file beside the target, marked for deletion until it takes
    the target's place through ReplaceFileW."""

    def setUp(self):
        super().setUp()
        self.source = self.write("source.tga", tga(2, 32, 2, 1, bytes([1, 2, 3, 4, 5, 6, 7, 8])))

    def test_folders_longer_than_max_path(self):
        # 3 folders of 120 characters: past MAX_PATH (260), as a relative path and as an absolute
        # one (Z: is wine's drive for /), each saved twice, the second over the first.
        deep = os.path.join(*["d" * 120] * 3)
        os.makedirs(os.path.join(self.folder.name, deep))
        absolute = "Z:" + os.path.join(self.folder.name, deep).replace("/", "\\")
        for name in (deep.replace("/", "\\") + "\\out.png", absolute + "\\abs.png"):
            with self.subTest(length=len(name)):
                for _ in range(2):
                    self.assertEqual(self.run_tool("source.tga", name), (0, ""))
                self.assertEqual(self.run_tool(name, name + ".tga"), (0, ""))
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder.name, deep))),
                         ["abs.png", "abs.png.tga", "out.png", "out.png.tga"])
        np.testing.assert_array_equal(decode_pillow(os.path.join(self.folder.name, deep, "out.png")),
                                      [[[3, 2, 1, 4], [7, 6, 5, 8]]])

    def test_a_symbolic_link_keeps_pointing_at_the_file_it_replaces(self):
        target = os.path.join(self.folder.name, "target.png")
        with open(target, "wb") as f:
            f.write(b"old")
        os.symlink("target.png", os.path.join(self.folder.name, "link.png"))
        self.assertEqual(self.run_tool("source.tga", "link.png"), (0, ""))
        self.assertEqual(os.readlink(os.path.join(self.folder.name, "link.png")), "target.png")
        np.testing.assert_array_equal(decode_pillow(target), [[[3, 2, 1, 4], [7, 6, 5, 8]]])
        self.assertEqual(sorted(os.listdir(self.folder.name)), ["link.png", "source.tga", "target.png"])

    @unittest.skip("wine's ReplaceFileW renames the new file over the old one and keeps nothing of it: a 0640 "
                   "file comes back 0644 (on Windows ReplaceFileW keeps the attributes and the security)")
    def test_a_replaced_file_keeps_its_permissions(self):
        pass

    def test_a_kill_while_writing_leaves_nothing_beside(self):
        # The new file is deleted with its last handle from its first byte until it takes its
        # place. (Windows has no call that makes a file so marked and lets it be kept later: it is
        # marked just after it is made, and a kill between the two leaves it.)
        rng = np.random.default_rng(5)
        Image.fromarray(rng.integers(0, 256, (4096, 4096, 4), dtype=np.uint8), "RGBA").save(self.source)
        target = os.path.join(self.folder.name, "target.tga")
        with open(target, "wb") as f:
            f.write(b"the old picture")
        tool = subprocess.Popen(["wine", self.tool, "--rle", "source.tga", "target.tga"], cwd=self.folder.name,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=dict(os.environ, WINEDEBUG="-all"))

        def writing():
            for entry in os.scandir(self.folder.name):
                try:
                    if entry.name.startswith(".target.tga.") and entry.stat().st_size > 0:
                        return True
                except FileNotFoundError:
                    pass
            return False

        deadline = time.monotonic() + 120
        while not writing():
            self.assertIsNone(tool.poll(), "tga_convert.exe ended before it wrote its new file")
            self.assertLess(time.monotonic(), deadline, "no new file beside the target")
            time.sleep(0.001)
        # wine runs the program in the process that it was started as.
        tool.kill()
        tool.wait(timeout=60)
        # The wine server closes the program's handles once it sees the process gone.
        deadline = time.monotonic() + 60
        while len(os.listdir(self.folder.name)) > 2 and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertEqual(sorted(os.listdir(self.folder.name)), ["source.tga", "target.tga"])
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"the old picture")


class Explorer(WineCase):
    """Started as Explorer starts it, tga_convert.exe has a console of its own, which would close
    with it: a failure's line, the tool's own as the toolkit's, stays in view until a key."""

    def setUp(self):
        super().setUp()
        self.write("empty.tga", tga(2, 32, 0, 5, descriptor=0x28))

    def test_the_line_waits_for_a_key(self):
        # "An empty picture fits no size" is the tool's own line; a missing input the toolkit's.
        for args in (["--fit", "640x480", "empty.tga", "out.tga"], ["missing.tga", "out.tga"]):
            with self.subTest(args=args), XServer() as server:
                env = dict(server.env, WINEDEBUG="-all")
                # start /unix opens a program as Explorer does: in a console of its own.
                tool = subprocess.Popen(["wine", "start", "/wait", "/unix", self.tool, *args], cwd=self.folder.name,
                                        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
                try:
                    console = server.find_window(self.tool.replace("/", "\\").replace("\\", "Z:\\", 1), timeout=60)
                    time.sleep(2)
                    self.assertIsNone(tool.poll(), "the console closed without waiting")
                    self.assertEqual(wine.press_a_key(server, console, tool), 1, "no key reached the console")
                finally:
                    if tool.poll() is None:
                        tool.kill()
                    tool.communicate()


if __name__ == "__main__":
    main()
