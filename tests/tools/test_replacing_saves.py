#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""Saves as tga_convert makes them, where users meet them: ended by signals part-way, under a
file-size limit, through a shell's redirections, over files with ACLs, extended attributes and
other owners, and as another user.

Where the file system has unnamed temporary files (ext4, tmpfs), the new file has no name until it
is whole, so not even SIGKILL leaves anything beside the target. Where it has none (FUSE, here
bindfs, as on NFS or macOS), the new file has a name beside the target while it is written, and the
signals that end a program remove it first. Either way the old file stays as it was. Other users
are taken on with setpriv, by ids that no account needs to have.

Usage: test_replacing_saves.py path/to/tga_convert
"""
import contextlib
import ctypes
import grp
import os
import pwd
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import tga  # noqa: E402

TOOL = None
SANITIZED = os.environ.get("ZORV_SANITIZED") == "1"
# Every signal whose default action ends the program.
ENDING = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE, signal.SIGUSR1,
          signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGABRT,
          signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGSEGV, signal.SIGSYS, signal.SIGTRAP, signal.SIGIO,
          signal.SIGPWR, signal.SIGRTMIN, signal.SIGRTMAX]
if hasattr(signal, "SIGSTKFLT"):
    ENDING.append(signal.SIGSTKFLT)
# AddressSanitizer handles these itself, and reports them as its own errors.
SANITIZERS_OWN = {signal.SIGBUS, signal.SIGFPE, signal.SIGSEGV}
FUSE = shutil.which("bindfs") is not None and os.path.exists("/dev/fuse")
NO_FUSE = "bindfs and /dev/fuse give a file system without unnamed temporary files; this machine lacks them"

# A picture of 3 x 2, its TGA file and the .rgba file that tga_convert makes of it.
PIXELS = bytes(range(24))
SMALL = tga(2, 32, 3, 2, PIXELS, descriptor=0x28)
SMALL_RGBA = struct.pack("<II", 3, 2) + bytes(
    b for k in range(0, 24, 4) for b in (PIXELS[k + 2], PIXELS[k + 1], PIXELS[k], PIXELS[k + 3]))


def no_core():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def end_with_the_tests():
    """In bindfs's process before it starts: it ends when the tests do, however they end, and FUSE's
    auto_unmount then takes its mount away."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


@contextlib.contextmanager
def bindfs_mount():
    """A folder on a file system without unnamed temporary files, unmounted afterwards."""
    under = tempfile.mkdtemp()
    mount = tempfile.mkdtemp()
    daemon = subprocess.Popen(["bindfs", "-f", "-o", "auto_unmount", under, mount], preexec_fn=end_with_the_tests)
    try:
        # A loaded machine may take long to start bindfs.
        deadline = time.monotonic() + 120
        while os.stat(mount).st_dev == os.stat(under).st_dev:
            if daemon.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("bindfs did not mount its folder")
            time.sleep(0.01)
        yield mount
    finally:
        unmount(mount, daemon)
        os.rmdir(mount)
        shutil.rmtree(under)


def unmount(mount, daemon):
    """Takes the mount away and waits for bindfs to end, however slow or loaded the machine:
    unmounted, bindfs ends by itself; a mount still busy is detached (fusermount -z), and a bindfs
    that has not ended after a while is ended."""
    for command in (["fusermount", "-u", mount], ["fusermount", "-u", "-z", mount]):
        try:
            if subprocess.run(command, timeout=120).returncode == 0:
                break
        except subprocess.TimeoutExpired:
            pass
    for stop in (lambda: None, daemon.terminate, daemon.kill):
        stop()
        try:
            daemon.wait(timeout=120)
            return
        except subprocess.TimeoutExpired:
            pass


@contextlib.contextmanager
def save_folder(kind):
    """An empty folder that anyone may enter: in the temporary folder (unnamed new files where the
    system has them), or on bindfs (named ones)."""
    with (bindfs_mount() if kind == "named" else tempfile.TemporaryDirectory()) as top:
        folder = os.path.join(top, "saves")
        os.mkdir(folder)
        os.chmod(top, 0o755)
        yield folder


def kinds():
    return ("unnamed", "named") if FUSE else ("unnamed",)


def free_ids(count, taken):
    """count ids from 2001 on that taken (pwd.getpwuid, grp.getgrgid) knows no account of."""
    ids = []
    for candidate in range(2001, 60000):
        try:
            taken(candidate)
        except KeyError:
            ids.append(candidate)
            if len(ids) == count:
                return ids
    raise AssertionError("no free ids")


SOURCES = None


def setUpModule():
    """The pictures that the tests convert, made once, in a folder that anyone may read."""
    global SOURCES
    SOURCES = tempfile.TemporaryDirectory()
    os.chmod(SOURCES.name, 0o755)
    # 64 MiB of noise: a save long enough to be caught part-way.
    Saves.source = os.path.join(SOURCES.name, "source.tga")
    rng = np.random.default_rng(5)
    Image.fromarray(rng.integers(0, 256, (4096, 4096, 4), dtype=np.uint8), "RGBA").save(Saves.source)
    Saves.small = os.path.join(SOURCES.name, "small.tga")
    with open(Saves.small, "wb") as f:
        f.write(SMALL)
    os.chmod(Saves.small, 0o644)


def tearDownModule():
    SOURCES.cleanup()


class Saves(unittest.TestCase):
    source = None
    small = None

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

    def convert(self, *args, **options):
        result = subprocess.run([TOOL, *args], capture_output=True, timeout=120, **options)
        return result.returncode, result.stdout.decode(), result.stderr.decode()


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


@unittest.skipUnless(FUSE or os.environ.get("CI") == "true", NO_FUSE)
class NamedTemporaries(Saves):
    def setUp(self):
        self.mount = self.enterContext(bindfs_mount())

    def start_and_catch_the_new_file(self):
        target = self.old_target(self.mount)
        tool = self.start(target)
        self.wait_for(lambda: len(os.listdir(self.mount)) > 1, tool, "new file beside the target")
        beside = [n for n in os.listdir(self.mount) if n != "target.tga"]
        self.assertEqual(len(beside), 1)
        self.assertRegex(beside[0], r"^\.target\.tga\.[A-Za-z0-9]{6}$")
        return target, tool

    def test_signals_that_end_the_program_remove_the_new_file(self):
        for ending in ENDING:
            with self.subTest(signal=ending.name):
                if SANITIZED and ending in SANITIZERS_OWN:
                    self.skipTest(f"{ending.name} is AddressSanitizer's own in this build")
                target, tool = self.start_and_catch_the_new_file()
                tool.send_signal(ending)
                tool.communicate()
                self.assertEqual(tool.returncode, -ending)
                self.assertOnlyTheOldTarget(self.mount, target)

    def test_a_kill_leaves_the_named_file(self):
        # SIGKILL cannot be caught: here, unlike where new files are unnamed, it stays.
        target, tool = self.start_and_catch_the_new_file()
        beside = [n for n in os.listdir(self.mount) if n != "target.tga"]
        tool.kill()
        tool.communicate()
        self.assertEqual(sorted(os.listdir(self.mount)), sorted(["target.tga"] + beside))
        os.remove(os.path.join(self.mount, beside[0]))
        self.assertOnlyTheOldTarget(self.mount, target)

    def test_sigxfsz_from_another_process_is_ignored_while_writing(self):
        # Ignored so that a file-size limit fails the write: the save goes on and takes its place.
        target, tool = self.start_and_catch_the_new_file()
        tool.send_signal(signal.SIGXFSZ)
        out, err = tool.communicate()
        self.assertEqual((tool.returncode, out, err), (0, b"", b""))
        self.assertEqual(os.listdir(self.mount), ["target.tga"])
        with Image.open(target) as saved:
            self.assertEqual(saved.size, (4096, 4096))

    def test_whole_saves_replace_the_target(self):
        # A name as long as a folder takes: the new file beside it has a short name of its own.
        for name in ("target.tga", "t" * 251 + ".tga"):
            with self.subTest(length=len(name)):
                target = self.old_target(self.mount, name)
                result = subprocess.run([TOOL, "--rle", self.source, target], capture_output=True, timeout=120)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                self.assertEqual(os.listdir(self.mount), [name])
                with Image.open(target) as saved, Image.open(self.source) as source:
                    self.assertEqual(saved.size, source.size)
                os.remove(target)


class FileSizeLimits(Saves):
    def test_a_limit_fails_the_write_and_keeps_the_old_file(self):
        # As `ulimit -f 1000` sets it, SIGXFSZ at its default action: the line, status 1, and the
        # old file (or none) as it was, on either kind of file system.
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

        for kind in kinds():
            for old in (True, False):
                with self.subTest(kind=kind, old=old), save_folder(kind) as folder:
                    target = self.old_target(folder) if old else os.path.join(folder, "target.tga")
                    self.assertEqual(self.convert(self.source, target, preexec_fn=limited),
                                     (1, f"{target} : Error while writing file\n", f"{target} : File too large\n"))
                    if old:
                        self.assertOnlyTheOldTarget(folder, target)
                    else:
                        self.assertEqual(os.listdir(folder), [])


class Descriptors(Saves):
    """A descriptor's name (/dev/stdout, /dev/fd/N, each of /proc's) is written through the
    descriptor, from where the shell's redirection left it."""

    def shell(self, script, folder, **options):
        result = subprocess.run(["bash", "-c", script, "bash", TOOL, self.small], cwd=folder, capture_output=True,
                                timeout=120, **options)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def test_redirections_keep_what_they_hold(self):
        cases = [
            ("an appending redirection", 'echo hello > f; "$1" --format rgba "$2" /dev/stdout >> f', b"hello\n" + SMALL_RGBA),
            ("two conversions into one redirection",
             '{ "$1" --format rgba "$2" /dev/stdout; "$1" --format rgba "$2" /dev/fd/1; } > f', SMALL_RGBA * 2),
            ("a conversion and an echo", '( "$1" --format rgba "$2" /proc/self/fd/1; echo X ) > f', SMALL_RGBA + b"X\n"),
            ("standard error", '"$1" --format rgba "$2" /dev/stderr 2> f', SMALL_RGBA),
            # Every name in /proc of the tool's own descriptors; exec keeps the subshell's process id.
            ("the thread's folder", 'echo hello > f; "$1" --format rgba "$2" /proc/thread-self/fd/1 >> f',
             b"hello\n" + SMALL_RGBA),
            ("the task's folder by the tool's id",
             'echo hello > f; ( exec "$1" --format rgba "$2" /proc/self/task/$BASHPID/fd/1 ) >> f',
             b"hello\n" + SMALL_RGBA),
            ("the process's task by number",
             'echo hello > f; ( exec "$1" --format rgba "$2" /proc/$BASHPID/task/$BASHPID/fd/1 ) >> f',
             b"hello\n" + SMALL_RGBA),
            ("another descriptor", 'echo hello > f; "$1" --format rgba "$2" /dev/fd/3 3>> f', b"hello\n" + SMALL_RGBA),
            ("another descriptor by the process's number",
             'echo hello > f; ( exec "$1" --format rgba "$2" /proc/$BASHPID/fd/4 ) 4>> f', b"hello\n" + SMALL_RGBA),
            ("another descriptor in the thread's folder",
             'echo hello > f; "$1" --format rgba "$2" /proc/thread-self/fd/5 5>> f', b"hello\n" + SMALL_RGBA),
        ]
        for what, script, expected in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                self.assertEqual(self.shell(script, folder), (0, "", ""))
                with open(os.path.join(folder, "f"), "rb") as f:
                    self.assertEqual(f.read(), expected)
                self.assertEqual(os.listdir(folder), ["f"])

    def test_closed_descriptors_are_refused(self):
        # The line on standard output, and the system's reason after it on standard error; where
        # standard output is closed, the line goes to standard error before its reason.
        cases = [
            ("a descriptor never opened", '"$1" --format rgba "$2" /dev/fd/5', "/dev/fd/5 : Error while opening file\n",
             "/dev/fd/5 : Bad file descriptor\n"),
            ("standard input closed, read", '"$1" --format rgba /dev/stdin out <&-',
             "/dev/stdin : Error while opening file\n", "/dev/stdin : Bad file descriptor\n"),
            ("standard output closed", '"$1" --format rgba "$2" /dev/fd/1 >&-', "",
             "/dev/fd/1 : Error while opening file\n/dev/fd/1 : Bad file descriptor\n"),
        ]
        for what, script, line, error in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                self.assertEqual(self.shell(script, folder), (1, line, error))
                self.assertEqual(os.listdir(folder), [])


def acl_and_attributes(path):
    """What getfacl and getfattr say of path: its ACL, and every extended attribute it has."""
    acl = subprocess.run(["getfacl", "--absolute-names", "--numeric", "--omit-header", path], capture_output=True,
                         check=True, text=True).stdout
    attributes = subprocess.run(["getfattr", "--absolute-names", "--dump", "--match=-", path], capture_output=True,
                                check=True, text=True).stdout
    return acl, attributes.replace(f"# file: {path}\n", "")


@unittest.skipUnless(shutil.which("setfacl") and shutil.which("setfattr"),
                     "Debian's acl and attr give setfacl, getfacl, setfattr and getfattr")
class WhatAReplacedFileCarries(Saves):
    def test_mode_owner_acl_and_extended_attributes(self):
        owner, = free_ids(1, pwd.getpwuid)
        group, = free_ids(1, grp.getgrgid)
        nobody = pwd.getpwnam("nobody").pw_uid
        cases = [
            ("0640 with an ACL and an extended attribute", 0o640, None,
             [["setfacl", "-m", f"u:{nobody}:r"], ["setfattr", "-n", "user.origin", "-v", "phone"]]),
            ("an ACL whose mask lets the group write", 0o600, None, [["setfacl", "-m", f"g::r,u:{nobody}:rw"]]),
            ("no ACL in a folder whose default ACL gives new files one", 0o644, None, []),
            ("someone else's, saved by root", 0o664, (owner, group), []),
        ]
        for kind in kinds():
            for what, mode, ids, commands in cases:
                with self.subTest(kind=kind, case=what), save_folder(kind) as folder:
                    if ids and os.geteuid() != 0:
                        self.skipTest("giving a file to another user takes root")
                    subprocess.run(["setfacl", "-d", "-m", f"u:{nobody}:rwx", folder], check=True)
                    target = self.old_target(folder)
                    subprocess.run(["setfacl", "-b", target], check=True)
                    os.chmod(target, mode)
                    if ids:
                        os.chown(target, *ids)
                    for command in commands:
                        subprocess.run(command + [target], check=True)
                    was = os.stat(target)
                    carried = acl_and_attributes(target)
                    self.assertEqual(self.convert(self.small, target), (0, "", ""))
                    now = os.stat(target)
                    self.assertNotEqual(now.st_ino, was.st_ino, "written in place")
                    self.assertEqual((now.st_mode, now.st_uid, now.st_gid), (was.st_mode, was.st_uid, was.st_gid))
                    self.assertEqual(acl_and_attributes(target), carried)
                    self.assertEqual(os.listdir(folder), ["target.tga"])
                    with Image.open(target) as saved:
                        self.assertEqual(saved.size, (3, 2))


@unittest.skipUnless(os.geteuid() == 0, "taking another user's ids with setpriv takes root")
class OtherUsers(Saves):
    def test_a_group_members_save_over_anothers_file_is_refused(self):
        # The owner's picture that the group may write, in a folder that the group may write: the
        # group's member could not give a new file its owner, who could then no longer write it.
        owner, member = free_ids(2, pwd.getpwuid)
        group, = free_ids(1, grp.getgrgid)

        def run_as(uid, target):
            result = subprocess.run(["setpriv", f"--reuid={uid}", f"--regid={uid}", f"--groups={group}", TOOL,
                                     self.small, target], capture_output=True, timeout=120)
            return result.returncode, result.stdout.decode(), result.stderr.decode()

        for kind in kinds():
            with self.subTest(kind=kind), save_folder(kind) as folder:
                os.chown(folder, owner, group)
                os.chmod(folder, 0o775)
                target = self.old_target(folder)
                os.chown(target, owner, group)
                os.chmod(target, 0o664)
                was = os.stat(target)
                # The new file cannot be given the owner's name: the system says why.
                self.assertEqual(run_as(member, target), (1, f"{target} : Error while opening file\n",
                                                          f"{target} : Operation not permitted\n"))
                now = os.stat(target)
                self.assertEqual((now.st_ino, now.st_mode, now.st_uid, now.st_gid),
                                 (was.st_ino, was.st_mode, owner, group))
                self.assertOnlyTheOldTarget(folder, target)
                # Its owner's save replaces it, as it was.
                self.assertEqual(run_as(owner, target), (0, "", ""))
                now = os.stat(target)
                self.assertNotEqual(now.st_ino, was.st_ino)
                self.assertEqual((now.st_mode, now.st_uid, now.st_gid), (was.st_mode, owner, group))
                self.assertEqual(os.listdir(folder), ["target.tga"])

    @unittest.skipUnless(shutil.which("setfattr"), "Debian's attr gives setfattr and getfattr")
    def test_trusted_attributes_go_with_a_save_by_root_alone(self):
        # Linux shows trusted.* attributes to root alone: the owner's own save cannot see them to
        # carry them, and makes a file without them; root's keeps them. user.* goes with both.
        owner, = free_ids(1, pwd.getpwuid)
        for who, expected in (("root", 'trusted.zorv="kept"\nuser.zorv="kept"\n\n'),
                              ("the owner", 'user.zorv="kept"\n\n')):
            with self.subTest(who), save_folder("unnamed") as folder:
                os.chown(folder, owner, owner)
                target = self.old_target(folder)
                os.chown(target, owner, owner)
                for name in ("trusted.zorv", "user.zorv"):
                    subprocess.run(["setfattr", "-n", name, "-v", "kept", target], check=True)
                by = [] if who == "root" else ["setpriv", f"--reuid={owner}", f"--regid={owner}", "--clear-groups"]
                result = subprocess.run([*by, TOOL, self.small, target], capture_output=True, timeout=120)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                self.assertEqual(acl_and_attributes(target)[1], expected)
                self.assertEqual(os.stat(target).st_uid, owner)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
