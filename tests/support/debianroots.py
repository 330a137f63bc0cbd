# SPDX-License-Identifier: Zlib
"""Minimal Debian roots for the tests that install or build Zorv where its users do: made by
mmdebstrap (variant apt: apt and nothing else), kept as tarballs in ZORV_CACHE
(~/.cache/zorv)/roots with the packages that apt fetches for them, and entered with chroot in a
mount namespace of each command's own. Other architectures run under qemu-user-static through
binfmt_misc (Emulation). Needs root, which CI is."""
import os
import shutil
import subprocess
import tempfile

CACHE = os.path.join(os.environ.get("ZORV_CACHE") or os.path.expanduser("~/.cache/zorv"), "roots")
BINFMT = "/proc/sys/fs/binfmt_misc"
# Inside the root, in a mount namespace of its own: the kernel's files, the devices, and the X
# server's sockets; a clean environment but for the variables given.
INSIDE = r"""
set -e
root=$1
shift
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
[ ! -d /tmp/.X11-unix ] || mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mount --bind "$ZORV_APT_ARCHIVES" "$root/var/cache/apt/archives"
exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
"""


class Emulation:
    """arm64 programs run by qemu-user-static through binfmt_misc: mounted and registered where
    they were not, and put back as they were at the end. The F flag keeps the emulator open, so
    that it runs in a root that lacks it."""

    def __enter__(self):
        self.mounted = self.registered = False
        if not os.path.exists(os.path.join(BINFMT, "register")):
            subprocess.run(["mount", "-t", "binfmt_misc", "binfmt_misc", BINFMT], check=True)
            self.mounted = True
        if not os.path.exists(os.path.join(BINFMT, "qemu-aarch64")):
            with open("/usr/lib/binfmt.d/qemu-aarch64.conf") as f:
                rule = f.read().strip()
            with open(os.path.join(BINFMT, "register"), "w") as f:
                f.write(rule)
            self.registered = True
        with open(os.path.join(BINFMT, "qemu-aarch64")) as f:
            flags = next((line.split()[1] for line in f if line.startswith("flags:")), "")
        if "F" not in flags:
            self.__exit__()
            raise RuntimeError("qemu-aarch64 is registered without binfmt_misc's F flag, so it cannot run in "
                               "a root that lacks it: install qemu-user-static in place of qemu-user-binfmt")
        return self

    def __exit__(self, *exc):
        if self.registered:
            with open(os.path.join(BINFMT, "qemu-aarch64"), "w") as f:
                f.write("-1")
        if self.mounted:
            subprocess.run(["umount", BINFMT], check=True)


class Root:
    """A minimal Debian of a suite and an architecture, unpacked into a folder of its own."""

    def __init__(self, suite, arch):
        self.suite, self.arch = suite, arch
        self.archives = os.path.join(CACHE, f"apt-{suite}-{arch}")
        self.tarball = os.path.join(CACHE, f"debian-{suite}-{arch}.tar")

    def make(self):
        os.makedirs(self.archives, exist_ok=True)
        if not os.path.exists(self.tarball):
            partial = self.tarball.removesuffix(".tar") + "-partial.tar"
            try:
                subprocess.run(["mmdebstrap", "--quiet", "--variant=apt", "--format=tar", f"--arch={self.arch}",
                                self.suite, partial],
                               check=True, stdin=subprocess.DEVNULL, timeout=1800)
                os.rename(partial, self.tarball)
            finally:
                # A root that failed or timed out leaves no tarball of part of itself in the cache.
                if os.path.exists(partial):
                    os.remove(partial)
        self.folder = tempfile.TemporaryDirectory(prefix=f"zorv-{self.suite}-{self.arch}-")
        self.path = self.folder.name
        subprocess.run(["tar", "-xpf", self.tarball, "-C", self.path], check=True)
        os.makedirs(self.host("tmp/.X11-unix"), exist_ok=True)
        shutil.copy("/etc/resolv.conf", self.host("etc/resolv.conf"))
        # apt keeps what it fetched, for the next run.
        with open(self.host("etc/apt/apt.conf.d/99keep-archives"), "w") as f:
            f.write('Binary::apt::APT::Keep-Downloaded-Packages "true";\n')
        # The tests' own folder, /tmp/zorv-test inside.
        self.work = self.host("tmp/zorv-test")
        os.makedirs(self.work)
        self.run("apt-get", "-q", "update", timeout=600)

    def install(self, *packages, recommends=True):
        """Installs with apt-get the packages named, or the .deb files at the paths given, with
        what they recommend as apt has it by default, or without."""
        names = []
        for package in packages:
            if package.endswith(".deb"):
                shutil.copy(package, self.work)
                package = "/tmp/zorv-test/" + os.path.basename(package)
            names.append(package)
        options = [] if recommends else ["--no-install-recommends"]
        self.run("apt-get", "-q", "-y", "install", *options, *names, timeout=1800)

    def remove(self):
        self.folder.cleanup()

    def host(self, path):
        """A path inside the root, as this machine sees it."""
        return os.path.join(self.path, path.lstrip("/"))

    def command(self, *command, env=None):
        assignments = [f"{name}={value}" for name, value in (env or {}).items()]
        return ["unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", INSIDE, "inside", self.path,
                *assignments, *command]

    def run(self, *command, env=None, timeout=300, check=True):
        result = subprocess.run(self.command(*command, env=env), capture_output=True, text=True, timeout=timeout,
                                stdin=subprocess.DEVNULL, env=dict(os.environ, ZORV_APT_ARCHIVES=self.archives))
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(command)} in {self.suite}-{self.arch} failed with status "
                                 f"{result.returncode}:\n{result.stdout}\n{result.stderr}")
        return result


