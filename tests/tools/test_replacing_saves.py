#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""Replacing saves as tga_convert makes them, ended by signals part-way.

Where the file system has unnamed temporary files (ext4, tmpfs), the new file has no name until it
is whole, so not even SIGKILL leaves anything beside the target. Where it has none (FUSE, here
bindfs, as on NFS or macOS), the new file has a name beside the target while it is written, and the
signals that end a program remove it first. Either way the old file stays as it was.

Usage: test_replacing_saves.py path/to/tga_convert
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np
from PIL import Image

TOOL = None
ENDING = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE)


def no_core():
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class Saves(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        # 64 MiB of noise: a save long enough to be caught part-way.
        cls.source = os.path.join(cls.folder.name, "source.tga")
        rng = np.random.default_rng(5)
        Image.fromarray(rng.integers(0, 256, (4096, 4096, 4), dtype=np.uint8), "RGBA").save(cls.source)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def start(self, target):
        return subprocess.Popen([TOOL, self.source, target], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, preexec_fn=no_core)

    def wait_for(self, condition, process, what):
        deadline = time.monotonic() + 60
        while not condition():
            self.assertIsNone(process.poll(), f"tga_convert ended before {what}")
            self.assertLess(time.monotonic(), deadline, f"no {what}")
            time.sleep(0.001)

    def old_target(self, folder, name="target.tga"):
        target = os.path.join(folder, name)
        with open(target, "wb") as f:
            f.write(b"the old picture")
        return target

    def assertOnlyTheOldTarget(self, folder, target):
        self.assertEqual(os.listdir(folder), [os.path.basename(target)])
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"the old picture")


class UnnamedTemporaries(Saves):
    def test_a_kill_leaves_nothing_beside(self):
        with tempfile.TemporaryDirectory() as folder:
            target = self.old_target(folder)
            tool = self.start(target)

            def writing():
                # The unnamed new file, open in the folder: "<folder>/#<inode> (deleted)".
                for fd in os.listdir(f"/proc/{tool.pid}/fd"):
                    try:
                        if os.readlink(f"/proc/{tool.pid}/fd/{fd}").startswith(os.path.join(folder, "#")):
                            return True
                    except OSError:
                        pass
                return False

            self.wait_for(writing, tool, "unnamed file being written")
            tool.kill()
            tool.communicate()
            self.assertEqual(tool.returncode, -signal.SIGKILL)
            self.assertOnlyTheOldTarget(folder, target)


@unittest.skipUnless(shutil.which("bindfs") and os.path.exists("/dev/fuse") or os.environ.get("CI") == "true",
                     "bindfs and /dev/fuse give a file system without unnamed temporary files")
class NamedTemporaries(Saves):
    def setUp(self):
        self.under = tempfile.TemporaryDirectory()
        self.mount = tempfile.TemporaryDirectory()
        subprocess.run(["bindfs", self.under.name, self.mount.name], check=True, timeout=60)

    def tearDown(self):
        subprocess.run(["fusermount", "-u", self.mount.name], check=True, timeout=60)
        self.mount.cleanup()
        self.under.cleanup()

    def test_signals_that_end_the_program_remove_the_new_file(self):
        for ending in ENDING:
            with self.subTest(signal=ending.name):
                target = self.old_target(self.mount.name)
                tool = self.start(target)
                self.wait_for(lambda: len(os.listdir(self.mount.name)) > 1, tool, "new file beside the target")
                beside = [n for n in os.listdir(self.mount.name) if n != "target.tga"]
                self.assertEqual(len(beside), 1)
                self.assertTrue(beside[0].startswith(".target.tga."), beside)
                tool.send_signal(ending)
                tool.communicate()
                self.assertEqual(tool.returncode, -ending)
                self.assertOnlyTheOldTarget(self.mount.name, target)

    def test_whole_saves_replace_the_target(self):
        # A name as long as a folder takes: the new file beside it has a short name of its own.
        for name in ("target.tga", "t" * 251 + ".tga"):
            with self.subTest(length=len(name)):
                target = self.old_target(self.mount.name, name)
                result = subprocess.run([TOOL, "--rle", self.source, target], capture_output=True, timeout=120)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                self.assertEqual(os.listdir(self.mount.name), [name])
                with Image.open(target) as saved, Image.open(self.source) as source:
                    self.assertEqual(saved.size, source.size)
                os.remove(target)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
