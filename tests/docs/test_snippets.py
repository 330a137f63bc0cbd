#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""Code that the Markdown shows is code that builds: every C++ and CMake block of the project's
pages is exactly a run of consecutive lines of a file in examples/ or tests/consumer/, which the
builds compile, indented alike or less (a loop shown out of its function).

Usage: test_snippets.py [source-folder]
"""
import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

SHOWN = {"cpp", "c++", "cmake"}
SOURCES = ("examples/", "tests/consumer/")


def listed(*patterns):
    return subprocess.run(["git", "ls-files", *patterns], cwd=ROOT, check=True, capture_output=True,
                          text=True).stdout.split()


def blocks(text):
    """(first line number, language, lines) of each fenced block."""
    found, lines = [], text.splitlines()
    i = 0
    while i < len(lines):
        fence = re.match(r"^(```|~~~)\s*([\w+-]*)", lines[i])
        if not fence:
            i += 1
            continue
        start, body = i + 1, []
        i += 1
        while i < len(lines) and not lines[i].startswith(fence.group(1)):
            body.append(lines[i])
            i += 1
        found.append((start + 1, fence.group(2).lower(), body))
        i += 1
    return found


def is_region(shown, source):
    """Whether shown is source[k:k + len(shown)] for some k, every line with the same indentation
    added (none on empty lines)."""
    if not shown:
        return False
    for k in range(len(source) - len(shown) + 1):
        first = source[k]
        if not first.endswith(shown[0]) or first[:len(first) - len(shown[0])].strip():
            continue
        indent = first[:len(first) - len(shown[0])]
        if all(line == (indent + want if want else "") for line, want in zip(source[k:], shown)):
            return True
    return False


class ShownCode(unittest.TestCase):
    def test_every_block_is_a_region_of_a_built_file(self):
        sources = {}
        for name in listed(*SOURCES):
            if name.endswith((".cpp", ".h", "CMakeLists.txt", "Makefile")):
                with open(os.path.join(ROOT, name), encoding="utf-8") as f:
                    sources[name] = [line.rstrip() for line in f.read().splitlines()]
        self.assertTrue(sources, "no example sources found")
        stray, checked = [], 0
        for page in listed("*.md"):
            with open(os.path.join(ROOT, page), encoding="utf-8") as f:
                text = f.read()
            for line, language, body in blocks(text):
                if language not in SHOWN:
                    continue
                checked += 1
                shown = [text.rstrip() for text in body]
                if not any(is_region(shown, source) for source in sources.values()):
                    stray.append(f"{page}:{line}: a {language} block that no file of {', '.join(SOURCES)} holds")
        self.assertEqual(stray, [])
        self.assertGreater(checked, 0, "no code block was checked")

    def test_a_changed_line_is_no_region(self):
        source = ["int main()", "{", "    int a;", "", "    return a;", "}"]
        self.assertTrue(is_region(["int a;", "", "return a;"], source))
        self.assertTrue(is_region(source, source))
        self.assertFalse(is_region(["int a;", "return a;"], source))
        self.assertFalse(is_region(["int b;"], source))
        self.assertFalse(is_region(["  int a;", "return a;"], source))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        ROOT = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
