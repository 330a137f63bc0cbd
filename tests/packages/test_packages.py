#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""What Zorv's packages in dist/ hold, as their users get them: the programs, stripped, and saying
the project's version; the Debian packages' dependencies, those of their programs as dpkg-shlibdeps
finds them and OpenGL's; their description, made of the manual pages; the sample pictures; the
documentation and the licences, with a README whose every reference is in the package; the
Windows zip's README for Windows, with Windows line ends. Each package that dist/ has is checked.

Usage: test_packages.py dist-folder version
"""
import glob
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed import package_files, unresolved  # noqa: E402
from manuals import summary  # noqa: E402
import wine  # noqa: E402

DIST = None
VERSION = None


class Debian(unittest.TestCase):
    def packages(self):
        found = sorted(glob.glob(os.path.join(DIST, f"zorv_{VERSION}_*.deb")))
        if not found:
            self.skipTest("no Debian package in dist/")
        return found

    def test_fields(self):
        for package in self.packages():
            with self.subTest(package=os.path.basename(package)):
                field = lambda name: subprocess.run(["dpkg-deb", "-f", package, name], check=True,
                                                    capture_output=True, text=True).stdout.strip()
                self.assertEqual(field("Package"), "zorv")
                self.assertEqual(field("Version"), VERSION)
                self.assertIn(field("Architecture"), package)
                self.assertRegex(field("Maintainer"), r"^The Zorv authors <[^@>]+@example\.org>$")
                self.assertGreater(len(field("Description").splitlines()), 3)

    def test_depends_on_what_its_programs_need(self):
        # The libraries the programs link, as dpkg-shlibdeps finds them, and OpenGL, which SDL loads
        # when it makes the renderer: the loader, a GLX vendor and Mesa's drivers.
        opengl = ["libgl1", "libglx-mesa0 | libglx-vendor", "libgl1-mesa-dri"]
        for package in self.packages():
            with self.subTest(package=os.path.basename(package)), tempfile.TemporaryDirectory() as folder:
                subprocess.run(["dpkg-deb", "-x", package, os.path.join(folder, "root")], check=True)
                os.mkdir(os.path.join(folder, "debian"))
                open(os.path.join(folder, "debian", "control"), "w").close()
                programs = sorted(glob.glob(os.path.join(folder, "root/usr/bin/*")))
                found = subprocess.run(["dpkg-shlibdeps", "-O", *programs], cwd=folder, check=True,
                                       capture_output=True, text=True).stdout
                libraries = found.strip().removeprefix("shlibs:Depends=").split(", ")
                self.assertIn("libjpeg62-turbo (>= 1.3.1)", libraries)
                depends = subprocess.run(["dpkg-deb", "-f", package, "Depends"], check=True, capture_output=True,
                                         text=True).stdout.strip().split(", ")
                self.assertEqual(sorted(depends), sorted(opengl + libraries))

    def test_the_description_says_what_each_manual_says(self):
        for package in self.packages():
            with self.subTest(package=os.path.basename(package)), tempfile.TemporaryDirectory() as folder:
                subprocess.run(["dpkg-deb", "-x", package, folder], check=True)
                description = " ".join(subprocess.run(["dpkg-deb", "-f", package, "Description"], check=True,
                                                      capture_output=True, text=True).stdout.split())
                pages = sorted(glob.glob(os.path.join(folder, "usr/share/man/man1/*.1.gz")))
                self.assertEqual(len(pages), 4)
                for page in pages:
                    name = os.path.basename(page).removesuffix(".1.gz")
                    self.assertIn(f"{name}: {summary(page)}.", description)

    def test_the_readme_refers_to_what_the_package_holds(self):
        for package in self.packages():
            with self.subTest(package=os.path.basename(package)), tempfile.TemporaryDirectory() as root:
                subprocess.run(["dpkg-deb", "-x", package, root], check=True)
                with open(os.path.join(root, "usr/share/doc/zorv/README.md")) as f:
                    text = f.read()
                folders = [os.path.join(root, "usr", place) for place in ("", "share/doc/zorv", "share/zorv")]
                self.assertEqual(unresolved(text, folders, root), [])
                self.assertIn("/usr/share/zorv", text)

    def test_contents(self):
        for package in self.packages():
            with self.subTest(package=os.path.basename(package)):
                files = {path.lstrip("/") for path in package_files(package)}
                for path in ("usr/bin/zorv", "usr/bin/tga_convert", "usr/bin/zorv-samples", "usr/bin/zorv-preview",
                             "usr/share/zorv/background.tga", "usr/share/zorv/light.tga",
                             "usr/share/doc/zorv/copyright", "usr/share/doc/zorv/changelog.gz",
                             "usr/share/doc/zorv/README.md", "usr/share/doc/zorv/html/index.html",
                             "usr/share/man/man1/zorv.1.gz", "usr/share/man/man1/tga_convert.1.gz",
                             "usr/share/man/man1/zorv-samples.1.gz", "usr/share/man/man1/zorv-preview.1.gz",
                             "usr/share/lintian/overrides/zorv",
                             "usr/share/doc-base/zorv"):
                    self.assertIn(path, files)
                self.assertFalse([f for f in files if "make_samples" in f or "/Zorv/" in f])

    def test_programs_are_stripped_and_say_the_version(self):
        for package in self.packages():
            with self.subTest(package=os.path.basename(package)), tempfile.TemporaryDirectory() as folder:
                subprocess.run(["dpkg-deb", "-x", package, folder], check=True)
                for program in ("zorv", "tga_convert", "zorv-samples", "zorv-preview"):
                    path = os.path.join(folder, "usr/bin", program)
                    sections = subprocess.run(["readelf", "-S", "-W", path], check=True, capture_output=True,
                                              text=True).stdout
                    self.assertNotIn(".debug_", sections, program)
                    self.assertNotIn(".symtab", sections, program)
                runner = ["qemu-aarch64"] if package.endswith("_arm64.deb") else []
                for program in ("tga_convert", "zorv-samples", "zorv-preview"):
                    result = subprocess.run(runner + [os.path.join(folder, "usr/bin", program), "--version"],
                                            capture_output=True, text=True, timeout=60)
                    self.assertEqual((result.returncode, result.stdout), (0, f"{program} (Zorv) {VERSION}\n"))


class Zips(unittest.TestCase):
    def zip(self, name):
        path = os.path.join(DIST, name)
        if not os.path.exists(path):
            self.skipTest(f"no {name} in dist/")
        return zipfile.ZipFile(path)

    def files(self, archive, top):
        """The names of the archive's files within its one folder, top, which holds everything."""
        names = [n for n in archive.namelist() if not n.endswith("/")]
        self.assertEqual([n for n in names if not n.startswith(top + "/")], [])
        return {n[len(top) + 1:] for n in names}

    def test_windows(self):
        top = f"zorv-{VERSION}-windows-x86_64"
        with self.zip(top + ".zip") as archive, tempfile.TemporaryDirectory() as folder:
            names = self.files(archive, top)
            expected = {"zorv.exe", "tga_convert.exe", "zorv-samples.exe", "zorv-preview.exe", "SDL2.dll",
                        "background.tga",
                        "light.tga", "README.txt", "LICENSE.txt", "licenses/SDL2.txt", "licenses/libpng.txt",
                        "licenses/zlib.txt", "licenses/libjpeg-turbo.txt", "licenses/libjpeg-ijg.txt",
                        "licenses/libwebp.txt", "licenses/libwebp-patents.txt", "licenses/giflib.txt",
                        "licenses/mingw-w64.txt", "html/index.html"}
            self.assertLessEqual(expected, names)
            self.assertEqual({n for n in names if not n.startswith("html/")}, expected - {"html/index.html"})
            # Written for Windows: every line ends with CR LF, and nothing speaks of Linux's tools.
            for text in ("README.txt", "LICENSE.txt"):
                data = archive.read(f"{top}/{text}")
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), text)
            readme = archive.read(f"{top}/README.txt").decode()
            self.assertIn(f"Zorv {VERSION} for Windows", readme)
            for linux in ("apt", "tools/", "/dev/", ".sh"):
                self.assertNotIn(linux, readme)
            archive.extractall(folder)
            folder = os.path.join(folder, top)
            for program in ("zorv.exe", "tga_convert.exe", "zorv-samples.exe", "zorv-preview.exe", "SDL2.dll"):
                headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", os.path.join(folder, program)],
                                         check=True, capture_output=True, text=True).stdout
                self.assertNotIn(".debug_", headers, program)
            for program in ("tga_convert", "zorv-samples", "zorv-preview"):
                result = wine.run([os.path.join(folder, program + ".exe"), "--version"], timeout=120,
                                  env=dict(os.environ, WINEDEBUG="-all"))
                self.assertEqual((result.returncode, result.stdout.decode().replace("\r\n", "\n")),
                                 (0, f"{program} (Zorv) {VERSION}\n"))

    def test_web(self):
        top = f"zorv-{VERSION}-web"
        with self.zip(top + ".zip") as archive:
            self.assertEqual(self.files(archive, top),
                             {"index.html", "zorv.js", "zorv.wasm", "zorv.data", "README.txt", "LICENSE.txt",
                              "licenses/SDL2.txt", "licenses/libpng.txt", "licenses/zlib.txt",
                              "licenses/libjpeg-turbo.txt", "licenses/libjpeg-ijg.txt", "licenses/libwebp.txt",
                              "licenses/libwebp-patents.txt", "licenses/giflib.txt", "licenses/emscripten.txt"})
            # A README of its own, for anyone who unzips it: what it is and how to serve it.
            readme = archive.read(f"{top}/README.txt").decode()
            self.assertIn(f"Zorv {VERSION} for a web browser", readme)
            self.assertIn("python3 -m http.server", readme)
            for name in ("index.html", "zorv.js", "zorv.wasm", "zorv.data"):
                self.assertIn(name, readme)
            for linux in ("apt", "scripts/", ".sh", "build-web"):
                self.assertNotIn(linux, readme)
            # Each licence is its library's own.
            for name, text in (("SDL2", "Sam Lantinga"), ("libpng", "PNG Reference Library"),
                               ("zlib", "Jean-loup Gailly"), ("libjpeg-turbo", "libjpeg-turbo"),
                               ("libjpeg-ijg", "Independent JPEG Group"), ("libwebp", "Google"),
                               ("libwebp-patents", "patent"), ("giflib", "Eric S. Raymond"),
                               ("emscripten", "Emscripten")):
                self.assertIn(text, archive.read(f"{top}/licenses/{name}.txt").decode("utf-8", "replace"), name)


class Sums(unittest.TestCase):
    def test_every_package_has_its_sum(self):
        packages = sorted(os.path.basename(p) for p in glob.glob(os.path.join(DIST, "*.deb")) +
                          glob.glob(os.path.join(DIST, "*.zip")))
        with open(os.path.join(DIST, "SHA256SUMS")) as f:
            listed = sorted(line.split()[1] for line in f)
        self.assertEqual(listed, packages)
        subprocess.run(["sha256sum", "--check", "--quiet", "SHA256SUMS"], cwd=DIST, check=True)


if __name__ == "__main__":
    VERSION = sys.argv.pop(2)
    DIST = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
