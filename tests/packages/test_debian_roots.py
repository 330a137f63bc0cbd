#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The Debian packages where users install them: each in a minimal Debian made by mmdebstrap
(variant apt: apt and nothing else), installed with apt as a user does. Inside, every program it
installed starts with every library found; tga_convert converts a PNG, a JPEG, a BMP, a WebP and a
GIF that Pillow wrote into the pixels Pillow reads, and a HEIC and an AVIF as heif-convert does; zorv-samples draws the packaged samples; zorv, run in
/usr/share/zorv, shows the lit samples in a window on this machine's X server, pixel for pixel; and
apt purge leaves no file of the package. The amd64 package goes into Debian 12 and 13, the arm64
one into an arm64 Debian 12 under qemu-user-static, for which binfmt_misc is mounted and the
emulator registered, if they were not, until the end.

The roots are tests/support/debianroots.py's, made once and kept with what apt fetched for them.
Needs root (chroot and mounts), which CI is.

Usage: test_debian_roots.py dist-folder version [suite-arch...]   (default: bookworm-amd64
trixie-amd64 bookworm-arm64)
"""
import glob
import os
import shutil
import subprocess
import sys
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from debianroots import Emulation, Root  # noqa: E402
from installed import package_files  # noqa: E402
from pictures import assert_same_picture, decode_pillow, lit, read_rgba  # noqa: E402
from xserver import XServer, finish, start  # noqa: E402

DIST = None
VERSION = None
ROOTS = ["bookworm-amd64", "trixie-amd64", "bookworm-arm64"]


class InstalledPackage:
    """The checks of one root; a class of its own per root below."""

    ROOT = None

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("making and entering Debian roots needs root")
        suite, arch = cls.ROOT.split("-")
        cls.emulation = Emulation().__enter__() if arch != "amd64" else None
        cls.root = Root(suite, arch)
        cls.package = os.path.join(DIST, f"zorv_{VERSION}_{arch}.deb")
        try:
            cls.root.make()
            cls.root.install(cls.package)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls.root, "path", None):
            cls.root.remove()
        if cls.emulation:
            cls.emulation.__exit__(None, None, None)

    def programs(self):
        return [path for path in package_files(self.package) if path.startswith("/usr/bin/")]

    def test_every_program_finds_its_libraries_and_starts(self):
        programs = self.programs()
        self.assertEqual(sorted(os.path.basename(p) for p in programs), ["tga_convert", "zorv", "zorv-preview", "zorv-samples"])
        for program in programs:
            with self.subTest(program=program):
                libraries = self.root.run("ldd", program).stdout
                self.assertNotIn("not found", libraries)
        for program in ("tga_convert", "zorv-samples", "zorv-preview"):
            with self.subTest(program=program):
                self.assertEqual(self.root.run(program, "--version").stdout, f"{program} (Zorv) {VERSION}\n")
        # Without a display, the demo's first call into SDL says so.
        result = self.root.run("zorv", check=False)
        self.assertEqual((result.returncode, result.stdout), (1, "Error in CSDL::Init : No display is available\n"))

    def test_tga_convert_reads_pictures_as_pillow_does(self):
        rng = np.random.default_rng(11)
        # An odd width, so that rows are not a round number of bytes.
        picture = Image.fromarray(rng.integers(0, 256, (37, 53, 4), dtype=np.uint8), "RGBA")
        for name, options in (("photo.png", {}), ("photo.jpg", {"quality": 85}), ("photo.bmp", {}),
                              ("photo.webp", {"quality": 80}), ("photo.gif", {"transparency": 0})):
            with self.subTest(picture=name):
                kind = picture.convert("RGB") if name.endswith((".jpg", ".bmp")) else picture
                (kind.quantize(64) if name.endswith(".gif") else kind).save(os.path.join(self.root.work, name),
                                                                            **options)
                self.root.run("tga_convert", f"/tmp/zorv-test/{name}", f"/tmp/zorv-test/{name}.rgba")
                np.testing.assert_array_equal(read_rgba(os.path.join(self.root.work, name + ".rgba")),
                                              decode_pillow(os.path.join(self.root.work, name)))

    def test_tga_convert_reads_heic_and_avif_with_the_system_libheif(self):
        # Made with this machine's heif-enc: the root's libheif, and the decoders that it has
        # (built in, or plugins that apt installs with it), read them as this machine's
        # heif-convert does, within a step of rounding where their versions differ.
        source = os.path.join(self.root.work, "source.png")
        Image.fromarray(np.random.default_rng(12).integers(0, 256, (37, 53, 3), dtype=np.uint8)).save(source)
        for name, options in (("photo.heic", []), ("photo.avif", ["-A"])):
            with self.subTest(picture=name):
                path = os.path.join(self.root.work, name)
                subprocess.run(["heif-enc", "-q", "80", *options, source, "-o", path], check=True,
                               capture_output=True, timeout=120)
                subprocess.run(["heif-convert", path, path + ".png"], check=True, capture_output=True, timeout=120)
                self.root.run("tga_convert", f"/tmp/zorv-test/{name}", f"/tmp/zorv-test/{name}.rgba")
                ours = read_rgba(path + ".rgba").astype(int)
                self.assertLessEqual(np.abs(ours - decode_pillow(path + ".png")).max(), 2)

    def test_zorv_samples_draws_the_packaged_samples(self):
        os.makedirs(os.path.join(self.root.work, "samples"))
        self.root.run("zorv-samples", "/tmp/zorv-test/samples")
        for name in ("background.tga", "light.tga"):
            with self.subTest(picture=name):
                np.testing.assert_array_equal(decode_pillow(os.path.join(self.root.work, "samples", name)),
                                              decode_pillow(self.root.host(f"/usr/share/zorv/{name}")))

    def test_zorv_preview_saves_the_lit_samples_without_a_display(self):
        samples = self.root.host("/usr/share/zorv")
        self.root.run("zorv-preview", "/usr/share/zorv", "/tmp/zorv-test/preview.png")
        expected = lit(decode_pillow(os.path.join(samples, "background.tga")),
                       decode_pillow(os.path.join(samples, "light.tga")))
        np.testing.assert_array_equal(decode_pillow(os.path.join(self.root.work, "preview.png"))[..., :3], expected)

    def test_zorv_shows_the_lit_samples_in_a_window(self):
        samples = self.root.host("/usr/share/zorv")
        expected = lit(decode_pillow(os.path.join(samples, "background.tga")),
                       decode_pillow(os.path.join(samples, "light.tga")))
        with XServer() as server:
            shutil.copy(server.auth, os.path.join(self.root.work, "Xauthority"))
            command = self.root.command("sh", "-c", "cd /usr/share/zorv && exec zorv",
                                        env={"DISPLAY": server.name, "XAUTHORITY": "/tmp/zorv-test/Xauthority"})
            process = start(server, command, "/", env=dict(os.environ, ZORV_APT_ARCHIVES=self.root.archives))
            try:
                window, shot = server.settled_screenshot("Zorv", timeout=180)
            except AssertionError:
                if process.poll() is None:
                    process.kill()
                self.fail(f"zorv showed no frame; it printed {process.communicate()}")
            server.close_window(window)
            status, output = finish(process, timeout=120)
        self.assertEqual((status, output), (0, ""))
        assert_same_picture(self, shot, expected)

    def test_zz_purge_leaves_no_file_of_the_package(self):
        # Last of the class (unittest runs them by name): the others need the package.
        self.root.run("apt-get", "-q", "-y", "purge", "zorv", timeout=600)
        self.assertEqual([path for path in package_files(self.package) if os.path.lexists(self.root.host(path))],
                         [])
        self.assertEqual(glob.glob(self.root.host("/usr/share/doc/zorv*")), [])


def root_classes(names):
    for name in names:
        suite, arch = name.split("-")
        title = f"Debian_{suite}_{arch}"
        globals()[title] = type(title, (InstalledPackage, unittest.TestCase), {"ROOT": name})


if __name__ == "__main__":
    DIST = os.path.abspath(sys.argv[1])
    VERSION = sys.argv[2]
    root_classes([a for a in sys.argv[3:] if not a.startswith("-")] or ROOTS)
    del sys.argv[1:3]
    sys.argv[1:] = [a for a in sys.argv[1:] if a.startswith("-")]
    unittest.main(verbosity=2)
