#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""Every command the docs show runs as written, in order, from a fresh clone of the commit: the
shell blocks (```sh) of each page of Markdown, README.md first and then the others by name, each
block in bash from the clone's root, stopping at its first failure. The pages share the clone, as
a reader who goes on from the README does. A private X server is the display; a window that a
command opens is closed, as its user would close it, once its frames show (wine's own, while it
makes a prefix, go by themselves). HOME is a folder of the
test's own, with the photos the README's commands convert in ~/Photos; what the cross builds
cache stays where ZORV_CACHE (~/.cache/zorv) has it.

A block that cannot run here is marked just before it in the Markdown, with its reason:
<!-- not run: installs onto this machine -->. The documents that cmake/package/ installs are left
out: their commands are those of an installed tree, which tests/packages runs where it is
installed. The run takes minutes: the clone builds every flavour the docs show.

The clone, the test's HOME and the blocks' logs go into work-folder (a new temporary folder without
one), which a run empties first, should an earlier one have been killed, and removes at its end.

Usage: test_commands.py [source-folder [work-folder]]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np
from PIL import Image
from Xlib import X

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xserver import XServer  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WORK = None

SHELL = {"sh", "bash", "shell"}
NOT_RUN = re.compile(r"^<!--\s*not run:\s*(.*?)\s*-->$")
# The documents of an installed tree, templates that cmake/Install.cmake fills in.
INSTALLED = "cmake/package/"
# Set for the commands, so that a test run inside one of them does not start this one again.
INSIDE = "ZORV_DOCS_COMMANDS"
BLOCK_SECONDS = 45 * 60
# Windows that go by themselves, and are left to: wine's, while it makes a prefix.
LEFT_ALONE = {"Wine"}


class Block:
    def __init__(self, page, line, text, reason):
        self.page, self.line, self.text, self.reason = page, line, text, reason

    def __str__(self):
        return f"{self.page}:{self.line}"


def shell_blocks(page, text):
    """The shell blocks of a page, in order, each with the reason it is not run, if marked."""
    found, lines, marker = [], text.splitlines(), None
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        fence = re.match(r"^(```|~~~)\s*([\w+-]*)", line)
        note = NOT_RUN.match(line)
        if note:
            if marker:
                raise AssertionError(f"{page}:{marker[0]}: 'not run' before no shell block")
            marker = (i + 1, note.group(1))
        elif fence:
            start, body = i + 1, []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith(fence.group(1)):
                body.append(lines[i])
                i += 1
            if fence.group(2).lower() in SHELL:
                found.append(Block(page, start, "\n".join(body) + "\n", marker[1] if marker else None))
            elif marker:
                raise AssertionError(f"{page}:{marker[0]}: 'not run' before a block that is not a shell's")
            marker = None
        elif line and marker:
            raise AssertionError(f"{page}:{marker[0]}: 'not run' before no shell block")
        i += 1
    if marker:
        raise AssertionError(f"{page}:{marker[0]}: 'not run' before no shell block")
    return found


def pages(clone):
    listed = subprocess.run(["git", "ls-files", "*.md"], cwd=clone, check=True, capture_output=True,
                            text=True).stdout.split()
    return sorted(listed, key=lambda name: (name != "README.md", name))


def make_photos(home):
    """A camera's 4000 x 3000 JPEG and a lamp's PNG, as the README's commands convert them."""
    photos = os.path.join(home, "Photos")
    os.makedirs(photos)
    y, x = np.mgrid[0:3000, 0:4000].astype(np.float32)
    rgb = np.stack([120 + 90 * np.sin(x / 300) * np.cos(y / 200), 110 + 80 * np.cos((x + y) / 500),
                    150 - 100 * y / 3000], -1)
    rgb += np.random.default_rng(1).normal(0, 6, rgb.shape).astype(np.float32)
    Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB").save(os.path.join(photos, "beach.jpg"), quality=90)
    y, x = np.mgrid[0:1200, 0:1600].astype(np.float32)
    glow = 255 * np.exp(-((x - 900) ** 2 + (y - 500) ** 2) / (2 * 260 ** 2))
    lamp = np.stack([glow, glow * 0.9, glow * 0.6], -1).astype(np.uint8)
    Image.fromarray(lamp, "RGB").save(os.path.join(photos, "lamp.png"))


def windows(server):
    """The mapped top-level windows with a title: {id: title}."""
    shown = {}
    for window in server.display.screen().root.query_tree().children:
        try:
            title = window.get_wm_name()
            if title and window.get_attributes().map_state == X.IsViewable:
                shown[window.id] = title
        except Exception:
            continue
    return shown


def run(block, server, env, clone, log):
    """Runs the block until it ends, closing each window it opens once its frames show. Returns
    its status and the titles of the windows closed; a block still running after BLOCK_SECONDS is
    killed."""
    closed, handled = [], set()
    with open(log, "wb") as out:
        process = subprocess.Popen(["bash", "-e", "-o", "pipefail", "-c", block.text], cwd=clone, env=env,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        deadline = time.monotonic() + BLOCK_SECONDS
        try:
            while process.poll() is None:
                if time.monotonic() > deadline:
                    os.killpg(process.pid, 9)
                    process.wait()
                    return None, closed
                shown = windows(server)
                # The server gives a later program the ids of one that has ended: an id counts as
                # handled while its window is there.
                handled &= set(shown)
                for window_id, title in shown.items():
                    if window_id in handled or title in LEFT_ALONE:
                        continue
                    handled.add(window_id)
                    try:
                        # SDL may replace the window it showed first: the one with settled frames
                        # is closed.
                        window, _ = server.settled_screenshot(title, timeout=60)
                        handled.add(window.id)
                        server.close_window(window)
                        closed.append(title)
                    except Exception as error:
                        # A program may change its title as it starts (a viewer names its image):
                        # the window is looked up again by the title it has next time.
                        handled.discard(window_id)
                        print(f"   the window {title!r} could not be closed yet: {error}", flush=True)
                time.sleep(0.2)
        finally:
            if process.poll() is None:
                os.killpg(process.pid, 9)
                process.wait()
    return process.returncode, closed


def tail(path, count=120):
    with open(path, "rb") as f:
        return "\n".join(f.read().decode(errors="replace").splitlines()[-count:])


# The lines of a block's output that say what failed: ctest's list of failed tests, the tests and
# assertions that failed, a compiler's errors. They end the run's report too, where a reader who
# sees only its last lines finds them.
FAILED_LINE = re.compile(r" - .* \((Failed|Timeout|SEGFAULT|Exception|Not Run)\)$|\[  FAILED  \] [^0-9]"
                         r"|^(\d+: )?(FAIL|ERROR): |AssertionError|error: ")


def what_failed(path, count=12):
    with open(path, "rb") as f:
        lines = f.read().decode(errors="replace").splitlines()
    return [line.strip() for line in lines if FAILED_LINE.search(line)][-count:]


class Commands(unittest.TestCase):
    def test_every_shell_block_runs_in_a_fresh_clone(self):
        if WORK:
            folder = WORK
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        else:
            folder = tempfile.mkdtemp(prefix="zorv-docs-")
        clone = os.path.join(folder, "zorv")
        try:
            subprocess.run(["git", "clone", "--quiet", ROOT, clone], check=True, timeout=300)
            home = os.path.join(folder, "home")
            make_photos(home)
            logs = os.path.join(folder, "logs")
            os.makedirs(logs)
            cache = os.environ.get("ZORV_CACHE") or os.path.join(os.path.expanduser("~"), ".cache", "zorv")
            failures, ran, skipped = [], 0, 0
            with XServer() as server:
                env = dict(server.env, HOME=home, ZORV_CACHE=cache, **{INSIDE: "1"})
                for page in pages(clone):
                    if page.startswith(INSTALLED):
                        print(f"== {page}: left out, a document of an installed tree", flush=True)
                        continue
                    with open(os.path.join(clone, page), encoding="utf-8") as f:
                        blocks = shell_blocks(page, f.read())
                    for number, block in enumerate(blocks, 1):
                        if block.reason:
                            skipped += 1
                            print(f"== {block}: not run: {block.reason}", flush=True)
                            continue
                        print(f"== {block}, running:\n" + re.sub("(?m)^", "   | ", block.text.rstrip()), flush=True)
                        log = os.path.join(logs, f"{page.replace('/', '-')}-{number}.log")
                        start = time.monotonic()
                        status, closed = run(block, server, env, clone, log)
                        ran += 1
                        seconds = time.monotonic() - start
                        windows_closed = f"; closed {', '.join(repr(t) for t in closed)}" if closed else ""
                        if status == 0:
                            print(f"   done in {seconds:.0f} s{windows_closed}", flush=True)
                            continue
                        ending = "ran out of time" if status is None else f"ended with status {status}"
                        print(f"   {ending} after {seconds:.0f} s{windows_closed}; the end of its output:\n"
                              + tail(log), flush=True)
                        failures.append(f"{block} {ending}")
                        failures.extend("   " + line for line in what_failed(log))
                        # The page's later blocks go on from this one.
                        break
            print(f"== {ran} blocks ran, {skipped} not run", flush=True)
            if failures:
                self.fail("\n" + "\n".join(failures))
            self.assertGreater(ran, 0)
        finally:
            wine = os.path.join(clone, "build-windows", "wine")
            if os.path.isdir(wine) and shutil.which("wineserver"):
                subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=wine), timeout=60,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        ROOT = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1:
        WORK = os.path.abspath(sys.argv.pop(1))
    if os.environ.get(INSIDE):
        print("Skipped: the docs' commands are already running, and this is one of them")
        sys.exit(0)
    unittest.main(verbosity=2)
