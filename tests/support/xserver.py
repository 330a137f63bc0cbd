# SPDX-License-Identifier: Zlib
"""A private Xvfb, and programs with windows running in it: for the end-to-end tests and the
screenshot."""
import os
import struct
import subprocess
import tempfile
import time

import numpy as np
from PIL import Image

from Xlib import X, display, protocol


class XServer:
    """Xvfb on a free display number, with its own authority file."""

    def __enter__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.auth = os.path.join(self.folder.name, "Xauthority")
        cookie = os.urandom(16)
        # The server's display number is known only once it runs, so its cookie is written for any
        # display (FamilyWild, no number); clients get an entry of their own below.
        name = b"MIT-MAGIC-COOKIE-1"
        field = lambda b: struct.pack(">H", len(b)) + b
        with open(self.auth, "wb") as f:
            f.write(struct.pack(">H", 0xFFFF) + field(b"") + field(b"") + field(name) + field(cookie))
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-br", "-nolisten", "tcp",
             "-auth", self.auth],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.process.wait()
            self.folder.cleanup()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        subprocess.run(["xauth", "-q", "-f", self.auth, "add", self.name, ".", cookie.hex()], check=True, timeout=30)
        self.env = dict(os.environ, DISPLAY=self.name, XAUTHORITY=self.auth)
        self.env.pop("SDL_VIDEODRIVER", None)
        # python-xlib reads the authority file named in the environment as it connects, and only
        # then: the test's own environment is left as it was.
        previous = os.environ.get("XAUTHORITY")
        os.environ["XAUTHORITY"] = self.auth
        try:
            self.display = display.Display(self.name)
        finally:
            if previous is None:
                del os.environ["XAUTHORITY"]
            else:
                os.environ["XAUTHORITY"] = previous
        return self

    def __exit__(self, *exc):
        self.display.close()
        self.process.terminate()
        self.process.wait()
        self.folder.cleanup()

    def find_window(self, title, timeout=15):
        """The mapped top-level window with this title, once it has appeared."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for window in self.display.screen().root.query_tree().children:
                try:
                    name = window.get_wm_name()
                    mapped = window.get_attributes().map_state == X.IsViewable
                except Exception:
                    continue
                if name == title and mapped:
                    return window
            time.sleep(0.05)
        raise AssertionError(f"no window titled {title!r} appeared")

    def close_window(self, window):
        """What a window manager does when the user closes the window."""
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        self.assertIn_protocols(window, delete)
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.display.flush()

    def assertIn_protocols(self, window, atom):
        if atom not in (window.get_wm_protocols() or []):
            raise AssertionError("the window does not take WM_DELETE_WINDOW")

    def screenshot(self, window, path, timeout=30):
        """The window's pixels as an RGB array, through ImageMagick's import."""
        subprocess.run(["import", "-window", hex(window.id), path], check=True, env=self.env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        with Image.open(path) as image:
            return np.array(image.convert("RGB"))

    def settled_screenshot(self, title, path=None, timeout=30):
        """The window with this title once its frames are up, and a screenshot of it: two shots in a
        row of the same window, alike and not all black. SDL may replace the first window it maps
        with another when it makes the renderer, and a slow build shows its window a while before
        the first frame, so the window is looked up again for every shot. The root is black, so a
        window nothing has drawn into yet shows black. The shot is kept at path, or in the server's
        own folder."""
        path = path or os.path.join(self.folder.name, "shot.png")
        deadline = time.monotonic() + timeout
        previous = None
        while True:
            window = self.find_window(title)
            try:
                shot = self.screenshot(window, path, timeout=10)
            except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
                # The window went away between the lookup and the shot: import fails, or waits
                # for ever.
                if time.monotonic() > deadline:
                    raise
                previous = None
                continue
            settled = previous is not None and previous[0].id == window.id and np.array_equal(shot, previous[1])
            if (settled and shot.any()) or time.monotonic() > deadline:
                return window, shot
            previous = (window, shot)
            time.sleep(0.1)


def start(server, command, folder, env=None):
    """The command in folder, on the server's display (or with env), its output kept."""
    return subprocess.Popen(command, cwd=folder, env=env or server.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(process, timeout=10):
    """Exit status and standard output, once the program has ended; Windows line ends read as \\n."""
    out, _ = process.communicate(timeout=timeout)
    return process.returncode, out.decode().replace("\r\n", "\n")


def show_and_close(server, command, folder, env=None, path=None, timeout=30, finish_timeout=10):
    """Runs command in folder until its window "Zorv" shows settled frames, takes a screenshot, and
    closes the window as a user would. Returns the shot and what the program ended with: its
    status and standard output. A program still there at the end is killed."""
    process = start(server, command, folder, env)
    try:
        window, shot = server.settled_screenshot("Zorv", path, timeout=timeout)
        server.close_window(window)
        return (shot, *finish(process, timeout=finish_timeout))
    finally:
        if process.poll() is None:
            process.kill()
        process.communicate()
