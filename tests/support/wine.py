# SPDX-License-Identifier: Zlib
"""Windows programs under wine, for the tests of the Windows build and its zip."""
import subprocess
import time


def run(command, **kwargs):
    """subprocess.run of command (a Windows program and its arguments) under wine, its output
    captured. Now and then, with many programs at once, wine fails before the program starts:
    status 1 and not a byte of output. Such a launch is tried once more, as scripts/wine-test.sh
    does for the test programs. Our programs print why they fail, so their own failures are not.
    A Windows program cannot die of a POSIX signal, so a status below 0 is wine's own end: wine
    now and then dies of SIGSEGV as a program that opened a window ends, under load (once in a
    full run on two cores). That run too is tried once more; the program's own crash would
    come again."""
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    result = subprocess.run(["wine", *command], capture_output=True, **kwargs)
    if result.returncode < 0 or (result.returncode != 0 and not result.stdout and not result.stderr):
        result = subprocess.run(["wine", *command], capture_output=True, **kwargs)
    return result


def press_a_key(server, console, program, tries=10):
    """Clicks into console, a wine console window on server, and presses space, until program, the
    one that waits in it, ends; returns its status, or None if no key reached it. The windows of
    other programs in the same wine server may take the keyboard focus back between the click and
    the key, so the key is pressed again until it lands."""
    for _ in range(tries):
        subprocess.run(["xdotool", "mousemove", "--window", str(console.id), "100", "100", "click", "1"],
                       env=server.env, check=True, timeout=30)
        subprocess.run(["xdotool", "windowfocus", str(console.id)], env=server.env, check=True, timeout=30)
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "space"], env=server.env, check=True, timeout=30)
        try:
            return program.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
    return None
