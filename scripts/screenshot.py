#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""Runs a program with a window in a private Xvfb, saves a screenshot of its window once its
frames have settled (after moving the pointer there, if asked), and closes it.

Usage: scripts/screenshot.py [--title TITLE] [--pointer X,Y] [--folder FOLDER] out.png program [args...]
  scripts/screenshot.py docs/screenshot.png --folder build build/zorv          the demo with its samples
  scripts/screenshot.py --title Spotlight --pointer 400,300 --folder build \\
      examples/images/spotlight.png build/examples/spotlight
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from xserver import XServer, finish, start  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="Zorv", help="the window's title (Zorv)")
    parser.add_argument("--pointer", help="where to move the pointer in the window first, as X,Y")
    parser.add_argument("--folder", default=".", help="the folder to run the program in")
    parser.add_argument("out")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    command = [os.path.abspath(args.program[0])] + args.program[1:]
    with XServer() as server:
        process = start(server, command, args.folder)
        window, _ = server.settled_screenshot(args.title, out)
        if args.pointer:
            x, y = args.pointer.split(",")
            subprocess.run(["xdotool", "mousemove", "--window", str(window.id), x, y], check=True, env=server.env)
            time.sleep(0.2)
            window, _ = server.settled_screenshot(args.title, out)
        server.close_window(window)
        status, output = finish(process)
    if status != 0 or output:
        sys.exit(f"{args.program[0]} ended with {status}: {output}")


if __name__ == "__main__":
    main()
