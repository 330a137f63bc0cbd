#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""Zorv built where SDL2's development files are not, as on a server or in a container: a minimal
Debian 12 (tests/support/debianroots.py) with the compiler, CMake, libpng, libjpeg and GoogleTest
alone. The no-sdl2 preset configures without looking for SDL2, builds Zorv::image, tga_convert,
zorv-samples, zorv-preview, their unit suites and the example without a window, and the suites
pass there; no program needs libSDL2; the tools and the example do their work there: zorv-preview
saves the lit samples as the demo would show them. Needs root.

Usage: test_minimal_root.py source-folder
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from debianroots import Root  # noqa: E402
from pictures import decode_pillow, lit  # noqa: E402

SOURCE = None
BUILD_DEPENDS = ["cmake", "ninja-build", "g++", "libpng-dev", "libjpeg-dev", "libgtest-dev", "libgmock-dev"]
BUILD = "/tmp/zorv-test/zorv/build-no-sdl2"


class WithoutSdl2(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("making and entering a Debian root needs root")
        cls.root = Root("bookworm", "amd64")
        try:
            cls.root.make()
            cls.root.install(*BUILD_DEPENDS, recommends=False)
            # The source as the clone has it: the files git tracks, as they are in the tree.
            files = subprocess.run(["git", "ls-files", "-z"], cwd=SOURCE, check=True, capture_output=True).stdout
            tar = subprocess.Popen(["tar", "-cf", "-", "--null", "-T", "-"], cwd=SOURCE, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE)
            unpack = subprocess.Popen(["tar", "-xf", "-", "-C", cls.root.work, "--transform", "s,^,zorv/,"],
                                      stdin=tar.stdout)
            tar.stdout.close()
            tar.communicate(files)
            if unpack.wait() != 0 or tar.returncode != 0:
                raise AssertionError("the source could not be copied into the root")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls.root, "path", None):
            cls.root.remove()

    def in_source(self, *command, timeout=300):
        return self.root.run("sh", "-c", 'cd /tmp/zorv-test/zorv && exec "$@"', "sh", *command, timeout=timeout)

    def test_builds_and_passes_its_tests(self):
        self.assertNotEqual(self.root.run("dpkg-query", "-W", "libsdl2-dev", check=False).returncode, 0)
        self.assertFalse(os.path.exists(self.root.host("/usr/include/SDL2")))
        configured = self.in_source("cmake", "--preset", "no-sdl2")
        self.assertNotIn("SDL2", configured.stdout + configured.stderr)
        self.in_source("cmake", "--build", "--preset", "no-sdl2", timeout=1800)
        # The unit suites; the Python ones need Pillow and its peers, which this root has not.
        jobs = str(os.cpu_count() or 2)
        self.in_source("ctest", "--test-dir", "build-no-sdl2", "-LE", "python|long|commands", "-j", jobs, timeout=1800)
        for program in ("tools/tga_convert", "tools/zorv-samples", "tools/zorv-preview", "examples/edit_tga"):
            with self.subTest(program=program):
                needed = self.root.run("readelf", "-d", f"{BUILD}/{program}", check=False).stdout
                self.assertNotIn("libSDL2", needed)

    def test_the_tools_and_the_example_work(self):
        self.in_source("cmake", "--preset", "no-sdl2")
        self.in_source("cmake", "--build", "--preset", "no-sdl2", "--target", "tga_convert", "zorv-preview", "samples",
                       "edit_tga",
                       timeout=1800)
        work = "/tmp/zorv-test"
        self.root.run(f"{BUILD}/tools/tga_convert", f"{BUILD}/background.tga", f"{work}/background.png")
        self.root.run(f"{BUILD}/tools/tga_convert", f"{work}/background.png", f"{work}/again.tga")
        self.root.run(f"{BUILD}/tools/tga_convert", f"{BUILD}/background.tga", f"{work}/original.tga")
        with open(self.root.host(f"{work}/again.tga"), "rb") as again, \
                open(self.root.host(f"{work}/original.tga"), "rb") as original:
            self.assertEqual(again.read(), original.read())
        self.root.run(f"{BUILD}/examples/edit_tga", f"{BUILD}/background.tga", f"{work}/framed-rle.tga",
                      f"{work}/framed-raw.tga")
        info = self.root.run(f"{BUILD}/tools/tga_convert", "--info", f"{work}/framed-rle.tga").stdout
        self.assertIn("size:       640 x 480", info)
        self.root.run(f"{BUILD}/tools/zorv-preview", BUILD, f"{work}/preview.png")
        expected = lit(decode_pillow(self.root.host(f"{BUILD}/background.tga")),
                       decode_pillow(self.root.host(f"{BUILD}/light.tga")))
        self.assertTrue((decode_pillow(self.root.host(f"{work}/preview.png"))[..., :3] == expected).all())


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
