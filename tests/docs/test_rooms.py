#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The drawing of the rooms in docs/architecture.md is true to the code's #includes: each of its
arrows is an include from one room of src/ into another (or into SDL2, libpng and libjpeg-turbo),
and each such include is an arrow or a path of arrows.

Usage: test_rooms.py [source-folder]
"""
import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# The libraries beside the rooms, by the headers that reach them.
LIBRARIES = {"SDL.h": "SDL2", "png.h": "libpng", "jpeglib.h": "libjpeg-turbo", "jerror.h": "libjpeg-turbo"}

NODE = r"(\w+)(?:\[\"([^\"]*)\"\])?"
ARROW = re.compile(NODE + r"\s*(?:-->|-\.[^.]*\.->|==>|-->\|[^|]*\|)\s*" + NODE)


def listed(*patterns):
    return subprocess.run(["git", "ls-files", *patterns], cwd=ROOT, check=True, capture_output=True,
                          text=True).stdout.split()


def included():
    """{(from, to)}: the rooms of src/ and the libraries that each room's files include."""
    sources = [name for name in listed("src/") if name.endswith((".cpp", ".h"))]
    by_name = {}
    for name in sources:
        by_name.setdefault(os.path.basename(name), set()).add(name.split("/")[1])
    edges = set()
    for name in sources:
        room = name.split("/")[1]
        with open(os.path.join(ROOT, name), encoding="utf-8") as f:
            headers = re.findall(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', f.read(), re.M)
        for kind, header in headers:
            if header in LIBRARIES:
                targets = {LIBRARIES[header]}
            elif header.startswith("zorv/"):
                targets = by_name.get(os.path.basename(header), set())
            elif kind == '"' and "/" in header:
                targets = {header.split("/")[0]}
            elif kind == '"':
                # Beside the file, or in a room whose folder its target puts on the include path.
                here = os.path.join(os.path.dirname(name), header)
                targets = {room} if os.path.exists(os.path.join(ROOT, here)) else by_name.get(header, set())
            else:
                targets = set()
            edges |= {(room, target) for target in targets if target != room}
    return edges


def drawn(text):
    """{(from, to)} of the Mermaid block, each node named by its room (src/<room>) or library."""
    block = re.search(r"^```mermaid\n(.*?)^```", text, re.M | re.S)
    if not block:
        raise AssertionError("docs/architecture.md has no Mermaid drawing")
    labels, arrows = {}, []
    for line in block.group(1).splitlines():
        for match in re.finditer(NODE, line):
            if match.group(2):
                labels[match.group(1)] = match.group(2)
        arrow = ARROW.search(line)
        if arrow:
            arrows.append((arrow.group(1), arrow.group(3)))

    def name(node):
        label = labels.get(node, node)
        room = re.match(r"src/(\w+)", label)
        if room:
            return room.group(1)
        return next((library for library in set(LIBRARIES.values()) if library in label), label)

    return {(name(a), name(b)) for a, b in arrows}


def reached(edges):
    """Every (a, b) with a path from a to b."""
    closure = set(edges)
    while True:
        more = {(a, d) for a, b in closure for c, d in closure if b == c} - closure
        if not more:
            return closure
        closure |= more


class Rooms(unittest.TestCase):
    def test_the_drawing_is_true_to_the_includes(self):
        with open(os.path.join(ROOT, "docs", "architecture.md"), encoding="utf-8") as f:
            arrows = drawn(f.read())
        includes = included()
        self.assertGreater(len(includes), 5)
        self.assertEqual(sorted(arrows - includes), [], "arrows that no include makes")
        self.assertEqual(sorted(includes - reached(arrows)), [], "includes that no arrow or path of them shows")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        ROOT = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
