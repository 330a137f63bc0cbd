#!/usr/bin/python3
"""Runs the built demo in a private Xvfb with the sample pictures and saves a screenshot of its window.

Usage: tools/screenshot.py build-folder docs/screenshot.png
"""
import os
import sys

from xserver import XServer, finish, start_zorv


def main(build, out):
    with XServer() as server:
        zorv = start_zorv(os.path.join(build, "zorv"), build, server)
        window, _ = server.settled_screenshot("Zorv", os.path.abspath(out))
        server.close_window(window)
        status, output = finish(zorv)
        if status != 0 or output:
            sys.exit(f"zorv ended with {status}: {output}")


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), sys.argv[2])
