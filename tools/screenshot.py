#!/usr/bin/python3
"""Runs the built demo in a private Xvfb with the sample pictures and saves a screenshot of its window.

Usage: tools/screenshot.py build-folder docs/screenshot.png
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from xserver import XServer, show_and_close  # noqa: E402


def main(build, out):
    with XServer() as server:
        _, status, output = show_and_close(server, [os.path.join(build, "zorv")], build, path=os.path.abspath(out))
    if status != 0 or output:
        sys.exit(f"zorv ended with {status}: {output}")


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), sys.argv[2])
