#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The Windows zip where users unzip it: in a folder of other files, which it leaves alone as it
makes its one folder, run under a wine made new for the test (an empty WINEPREFIX, no DLL path of
its own). Every DLL that a program imports is Windows' own or in the folder; zorv.exe shows the
lit samples in a window, pixel for pixel, and zorv-preview.exe saves that frame without one;
tga_convert.exe converts a PNG, a JPEG and a BMP that Pillow wrote into the pixels Pillow reads.

Usage: test_windows_zip.py path/to/zorv-<version>-windows-x86_64.zip
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import assert_same_picture, decode_pillow, lit, read_rgba  # noqa: E402
from xserver import XServer, show_and_close  # noqa: E402
import wine  # noqa: E402

ZIP = None


class UnpackedZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temporary = tempfile.TemporaryDirectory()
        downloads = os.path.join(cls.temporary.name, "Downloads")
        cls.pictures = os.path.join(downloads, "pictures")
        os.makedirs(cls.pictures)
        with zipfile.ZipFile(ZIP) as archive:
            archive.extractall(downloads)
        # One folder, named as the zip is, beside what was there.
        top = os.path.basename(ZIP).removesuffix(".zip")
        assert sorted(os.listdir(downloads)) == sorted([top, "pictures"]), os.listdir(downloads)
        cls.folder = os.path.join(downloads, top)
        # A wine of the test's own, with nothing a developer's has: no DLL path, no overrides.
        cls.env = {name: value for name, value in os.environ.items()
                   if not name.startswith("WINE") and name != "DISPLAY"}
        cls.env.update(WINEPREFIX=os.path.join(cls.temporary.name, "wine"), WINEDEBUG="-all")
        subprocess.run(["wineboot", "-i"], env=cls.env, check=True, capture_output=True, timeout=600,
                       stdin=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=cls.env, check=True, timeout=600)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, timeout=60)
        cls.temporary.cleanup()

    def test_every_dll_is_windows_own_or_in_the_folder(self):
        system = {name.lower() for name in os.listdir(os.path.join(self.env["WINEPREFIX"], "drive_c/windows/system32"))}
        shipped = {name.lower() for name in os.listdir(self.folder) if name.lower().endswith(".dll")}
        self.assertEqual(shipped, {"sdl2.dll"})
        for program in ("zorv.exe", "tga_convert.exe", "zorv-samples.exe", "zorv-preview.exe", "SDL2.dll"):
            with self.subTest(program=program):
                headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", os.path.join(self.folder, program)],
                                         check=True, capture_output=True, text=True).stdout
                imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
                self.assertTrue(imports)
                self.assertEqual(sorted(imports - system - shipped), [])

    def test_zorv_shows_the_lit_samples(self):
        expected = lit(decode_pillow(os.path.join(self.folder, "background.tga")),
                       decode_pillow(os.path.join(self.folder, "light.tga")))
        with XServer() as server:
            env = dict(self.env, DISPLAY=server.name, XAUTHORITY=server.auth)
            shot, status, output = show_and_close(server, ["wine", "zorv.exe"], self.folder, env=env, timeout=120,
                                                  finish_timeout=60)
        self.assertEqual((status, output), (0, ""))
        assert_same_picture(self, shot, expected)
        preview = os.path.join(self.pictures, "preview.png")
        result = wine.run(["zorv-preview.exe", preview], cwd=self.folder, env=self.env, timeout=120)
        self.assertEqual((result.returncode, result.stdout), (0, b""))
        assert_same_picture(self, decode_pillow(preview)[..., :3], shot)

    def test_tga_convert_reads_pictures_as_pillow_does(self):
        rng = np.random.default_rng(5)
        picture = Image.fromarray(rng.integers(0, 256, (29, 41, 3), dtype=np.uint8), "RGB")
        for name, options in (("photo.png", {}), ("photo.jpg", {"quality": 85}), ("photo.bmp", {}),
                              ("photo.webp", {"quality": 80}), ("photo.gif", {})):
            with self.subTest(picture=name):
                source = os.path.join(self.pictures, name)
                (picture.quantize(64) if name.endswith(".gif") else picture).save(source, **options)
                result = wine.run(["tga_convert.exe", source, source + ".rgba"], cwd=self.folder, env=self.env,
                                  timeout=120)
                self.assertEqual((result.returncode, result.stdout), (0, b""))
                np.testing.assert_array_equal(read_rgba(source + ".rgba"), decode_pillow(source))


if __name__ == "__main__":
    ZIP = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
