#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""A build installed where a user installs one of their own (`cmake --install build --prefix
~/.local`), beside files of other software: the programs, their manual pages, the samples and a
README whose every reference is in the tree; and nothing that only a Debian package needs (lintian
overrides, doc-base entries). Then the uninstall target removes all of it and leaves the other
software's files and folders as they were.

Usage: test_install.py cmake build-folder
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from installed import unresolved  # noqa: E402

CMAKE = None
BUILD = None


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.folder.name, ".local")
        # Another program's files, in the folders that a prefix shares.
        cls.others = {"bin/other", "share/man/man1/other.1.gz", "include/other.h", "lib/cmake/Other/OtherConfig.cmake",
                      "share/doc/other/README"}
        for other in cls.others:
            os.makedirs(os.path.dirname(os.path.join(cls.prefix, other)), exist_ok=True)
            open(os.path.join(cls.prefix, other), "w").close()
        os.makedirs(os.path.join(cls.prefix, "share/empty"))
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix], check=True, capture_output=True,
                       timeout=300)
        cls.files = {os.path.relpath(os.path.join(where, name), cls.prefix)
                     for where, _, names in os.walk(cls.prefix) for name in names} - cls.others

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_what_a_user_runs_and_reads(self):
        expected = {"bin/zorv-samples", "share/zorv/background.tga", "share/zorv/light.tga",
                    "share/doc/zorv/README.md", "share/doc/zorv/copyright", "share/man/man1/zorv-samples.1.gz",
                    "include/zorv/CTga.h", "include/zorv/Light.h", "lib/libzorv_image.a",
                    "lib/pkgconfig/zorv-image.pc", "lib/cmake/Zorv/ZorvConfig.cmake"}
        window = {"bin/zorv", "share/man/man1/zorv.1.gz", "include/zorv/CEvents.h", "include/zorv/CSDL.h",
                  "lib/libzorv_window.a", "lib/pkgconfig/zorv.pc", "lib/cmake/Zorv/ZorvWindowTargets.cmake"}
        if os.path.exists(os.path.join(BUILD, "tools", "tga_convert")):
            expected |= {"bin/tga_convert", "share/man/man1/tga_convert.1.gz", "bin/zorv-preview",
                         "share/man/man1/zorv-preview.1.gz", "include/zorv/CCodecs.h",
                         "lib/libzorv_codecs.a", "lib/pkgconfig/zorv-codecs.pc", "lib/cmake/Zorv/ZorvCodecsTargets.cmake"}
        if os.path.exists(os.path.join(BUILD, "zorv")):
            self.assertLessEqual(expected | window, self.files)
        else:
            # A build without SDL2 installs the toolkit without its window, and no demo.
            self.assertLessEqual(expected, self.files)
            self.assertEqual(sorted(window & self.files), [])

    def test_nothing_only_a_debian_package_needs(self):
        self.assertEqual([f for f in self.files if f.startswith(("share/lintian/", "share/doc-base/"))], [])

    def test_the_readme_refers_to_what_is_installed(self):
        with open(os.path.join(self.prefix, "share/doc/zorv/README.md")) as f:
            text = f.read()
        folders = [self.prefix, os.path.join(self.prefix, "share/doc/zorv"), os.path.join(self.prefix, "share/zorv")]
        self.assertEqual(unresolved(text, folders), [])

    def test_zz_uninstall_leaves_the_other_software_alone(self):
        # Last: it takes away what the other tests read.
        subprocess.run([CMAKE, "--build", BUILD, "--target", "uninstall"], check=True, capture_output=True, timeout=300)
        left = set()
        for where, folders, names in os.walk(self.prefix):
            left |= {os.path.relpath(os.path.join(where, name), self.prefix) for name in names}
            left |= {os.path.relpath(os.path.join(where, name), self.prefix) + "/" for name in folders}
        # The other software's folders and those above them; and the shared lib/pkgconfig, which
        # cannot tell whether it was there before.
        folders = {"share/empty", "lib/pkgconfig"}
        for other in self.others:
            while os.path.dirname(other):
                other = os.path.dirname(other)
                folders.add(other)
        self.assertEqual(left, self.others | {folder + "/" for folder in folders})


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(2))
    CMAKE = sys.argv.pop(1)
    unittest.main(verbosity=2)
