# SPDX-License-Identifier: Zlib
"""Windows programs under wine, for the tests of the Windows build and its zip."""
import subprocess


def run(command, **kwargs):
    """subprocess.run of command (a Windows program and its arguments) under wine, its output
    captured. Now and then, with many programs at once, wine fails before the program starts:
    status 1 and not a byte of output. Such a launch is tried once more, as scripts/wine-test.sh
    does for the test programs. Our programs print why they fail, so their own failures are not."""
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    result = subprocess.run(["wine", *command], capture_output=True, **kwargs)
    if result.returncode != 0 and not result.stdout and not result.stderr:
        result = subprocess.run(["wine", *command], capture_output=True, **kwargs)
    return result
