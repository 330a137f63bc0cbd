# SPDX-License-Identifier: Zlib
"""What the tests of tga_convert share: a fresh folder for each test, the tool run on files there,
pictures compared value by value, and the peak memory of a run."""
import ast
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

from pictures import png, read_rgba


class ToolCase(unittest.TestCase):
    """A test of the tool that main() names, in a folder of its own, removed after the test."""

    tool = None

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def write(self, name, data):
        """Writes the bytes into the folder; their path."""
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_tool(self, *args, **options):
        """(status, standard output, standard error) of the tool run with args and no input;
        options go to subprocess.run."""
        result = subprocess.run([self.tool, *args], capture_output=True, timeout=120, stdin=subprocess.DEVNULL,
                                **options)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def ours(self, source, *options):
        """The pixels that the tool makes of source with options, as rgba beside it: the run must
        succeed and say nothing."""
        out = source + ".rgba"
        self.assertEqual(self.run_tool(*options, source, out), (0, "", ""))
        return read_rgba(out)

    def assertSamePixels(self, ours, expected, name):
        self.assertEqual(ours.shape, expected.shape, name)
        wrong = np.argwhere(ours != expected)
        self.assertEqual(len(wrong), 0, f"{name}: {len(wrong)} values differ, the first at {wrong[:1].tolist()}")


# Runs a command within a time (and a processor time, where one is given) and prints its status, its
# standard output and error and its peak resident memory: in a small process of its own, so that the
# peak is the command's, not that of a test process large with pictures, whose pages a child shares
# until it starts the command.
MEASURE = """import resource, subprocess, sys
cpu = int(sys.argv[2])
def limit():
    if cpu:
        resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu))
result = subprocess.run(sys.argv[3:], capture_output=True, stdin=subprocess.DEVNULL, timeout=float(sys.argv[1]),
                        preexec_fn=limit)
print(repr((result.returncode, result.stdout.decode(), result.stderr.decode(),
            resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024)))"""


def measured(*command, timeout=300, cpu_seconds=0):
    """(status, standard output, standard error, peak resident bytes) of the command, which is
    ended after timeout seconds, and by SIGXCPU after cpu_seconds of processor time where given."""
    result = subprocess.run(["/usr/bin/python3", "-c", MEASURE, str(timeout), str(cpu_seconds), *command],
                            capture_output=True, text=True, timeout=timeout + 60, check=True)
    return ast.literal_eval(result.stdout)


def start_floor(tool):
    """The peak resident bytes of the tool converting a PNG of one pixel: what it needs to start,
    the floor of every memory bound."""
    with tempfile.TemporaryDirectory() as folder:
        tiny = os.path.join(folder, "tiny.png")
        with open(tiny, "wb") as f:
            f.write(png(1, 1, 0, 8, [b"\x80"]))
        status, _, _, peak = measured(tool, tiny, os.path.join(folder, "tiny.tga"))
    assert status == 0
    return peak


def main():
    """Runs the calling script's tests on the tool that its command line names first."""
    ToolCase.tool = os.path.abspath(sys.argv.pop(1))
    unittest.main(module="__main__", verbosity=2)
