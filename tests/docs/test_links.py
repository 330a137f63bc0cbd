#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""Every relative link in the project's Markdown leads somewhere: to a file or folder of the
checkout, and, with a #fragment, to a heading of that page, named as GitHub and Doxygen name them.

Usage: test_links.py [source-folder]
"""
import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

LINK = re.compile(r"(?<!!)\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)|!\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^(```|~~~)")


def markdown_files():
    listed = subprocess.run(["git", "ls-files", "*.md"], cwd=ROOT, check=True, capture_output=True,
                            text=True).stdout.split()
    return [os.path.join(ROOT, name) for name in listed]


def prose(text):
    """The text outside fenced code blocks, where a link is a link."""
    kept, fenced = [], False
    for line in text.splitlines():
        if FENCE.match(line.strip()):
            fenced = not fenced
            continue
        if not fenced:
            kept.append(line)
    return "\n".join(kept)


def slug(heading):
    """A heading's anchor: lower case, punctuation dropped, spaces to hyphens."""
    heading = re.sub(r"\{#([^}]+)\}\s*$", "", heading).strip()
    heading = re.sub(r"[`*_]", "", heading).lower()
    heading = re.sub(r"[^\w\- ]", "", heading)
    return heading.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = prose(f.read())
    found = set()
    for line in text.splitlines():
        match = re.match(r"^#{1,6}\s+(.*)$", line)
        if match:
            found.add(slug(match.group(1)))
            explicit = re.search(r"\{#([^}]+)\}\s*$", match.group(1))
            if explicit:
                found.add(explicit.group(1))
    return found


class Links(unittest.TestCase):
    def test_every_relative_link_resolves(self):
        broken = []
        for page in markdown_files():
            with open(page, encoding="utf-8") as f:
                text = prose(f.read())
            for match in LINK.finditer(text):
                target = match.group(1) or match.group(2)
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):  # a URL or mailto: not ours to check
                    continue
                path, _, fragment = target.partition("#")
                where = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                name = os.path.relpath(page, ROOT)
                if not os.path.exists(where):
                    broken.append(f"{name}: {target} (no such file)")
                elif fragment and where.endswith(".md") and fragment not in anchors(where):
                    broken.append(f"{name}: {target} (no such heading)")
        self.assertEqual(broken, [])


if __name__ == "__main__":
    if len(sys.argv) > 1:
        ROOT = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
