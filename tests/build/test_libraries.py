#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The toolkit's libraries are what the rooms' CMakeLists.txt say they are: Zorv::window is exactly
the files that include SDL (directly or through a header of the project), Zorv::image none of
them, so that a program that reads, draws and writes images needs no SDL2. Every other file of
src/ that includes SDL is a program's (the demo's main, the web page's stop).

The build writes each library's and program's sources into a listing, one "<target> <folder> <path>"
a line, where a relative path is the target's folder's.

Usage: test_libraries.py source-folder listing
"""
import os
import re
import sys
import unittest

SOURCE = None
LISTING = None
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def includes(path):
    with open(path, encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


class Headers:
    """Where an include of the project's own code leads: "room/Name.h" to src/room/Name.h, and
    <zorv/Name.h> to the public header of that name."""

    def __init__(self, source):
        self.src = os.path.join(source, "src")
        self.public = {}
        for folder, _, files in os.walk(self.src):
            for name in files:
                if name.endswith(".h"):
                    self.public.setdefault(name, os.path.join(folder, name))
        self.memo = {}

    def resolve(self, kind, header):
        if header.startswith("zorv/"):
            return self.public.get(header[len("zorv/"):])
        if kind == '"':
            path = os.path.join(self.src, header)
            return path if os.path.exists(path) else None
        return None

    def reaches_sdl(self, path, seen=None):
        """Whether the file includes SDL, itself or through the project's headers it includes."""
        if path in self.memo:
            return self.memo[path]
        seen = seen or set()
        seen.add(path)
        found = False
        for kind, header in includes(path):
            if kind == "<" and re.match(r"SDL[\w.]*\.h$", header):
                found = True
                break
            target = self.resolve(kind, header)
            if target and target not in seen and self.reaches_sdl(target, seen):
                found = True
                break
        self.memo[path] = found
        return found


def listed():
    targets = {}
    with open(LISTING, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                target, folder, path = line.split(maxsplit=2)
                targets.setdefault(target, set()).add(os.path.realpath(os.path.join(folder, path.strip())))
    return targets


class Libraries(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headers = Headers(SOURCE)
        cls.targets = listed()

    def sources(self, target):
        return {path for path in self.targets.get(target, set()) if path.endswith(".cpp")}

    def test_the_image_library_includes_no_sdl(self):
        image = self.sources("zorv_image")
        self.assertGreater(len(image), 10)
        self.assertEqual(sorted(p for p in image if self.headers.reaches_sdl(p)), [])

    def test_the_window_library_is_the_files_that_include_sdl(self):
        window = self.sources("zorv_window")
        if "zorv_window" not in self.targets:
            self.skipTest("this build has no Zorv::window (ZORV_WINDOW=OFF)")
        self.assertEqual(sorted(p for p in window if not self.headers.reaches_sdl(p)), [],
                         "files of Zorv::window that include no SDL")
        programs = self.sources("zorv")
        src = os.path.join(os.path.realpath(SOURCE), "src")
        including = set()
        for folder, _, files in os.walk(src):
            for name in files:
                path = os.path.join(folder, name)
                if name.endswith(".cpp") and self.headers.reaches_sdl(path):
                    including.add(os.path.realpath(path))
        # The web page's sources are the demo's, in a build for the web.
        web = {p for p in including if f"{os.sep}web{os.sep}" in p}
        self.assertEqual(sorted(including - window - programs - web), [],
                         "files that include SDL in neither Zorv::window nor a program")

    def test_the_image_library_public_headers_include_no_sdl(self):
        public = {path for path in self.targets.get("zorv_image", set()) if path.endswith(".h")}
        self.assertIn("CScreen.h", {os.path.basename(p) for p in public})
        self.assertEqual(sorted(p for p in public if self.headers.reaches_sdl(p)), [])


if __name__ == "__main__":
    LISTING = os.path.abspath(sys.argv.pop(2))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
