# SPDX-License-Identifier: Zlib
"""What an installed tree holds: the files of a Debian package, and what an installed README
refers to (the paths it names in backticks and the targets of its links), each of which the tree
it was installed with must hold."""
import io
import os
import re
import subprocess
import tarfile


def package_files(package):
    """The paths of the files and links in a Debian package's data, from the root
    (/usr/bin/zorv), sorted."""
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return sorted(member.name[1:] for member in tar.getmembers() if not member.isdir())


def references(text):
    """The link targets, and the inline paths (a word with a slash, or a file name with an
    extension, such as `share/zorv/` or `copyright`), outside the blocks of commands."""
    prose = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    links = re.findall(r"\]\(([^)]+)\)", prose)
    paths = [word for word in re.findall(r"`([^`\s]+)`", prose)
             if "/" in word or re.search(r"\.[a-z]{2,4}$", word) or word == "copyright"]
    return links + paths


def unresolved(text, folders, root=None):
    """The references that are in none of the folders given; absolute ones are looked for under
    root, where one is given."""
    def found(reference):
        if reference.startswith("/"):
            return root is None or os.path.lexists(os.path.join(root, reference.lstrip("/")))
        return any(os.path.lexists(os.path.join(folder, reference)) for folder in folders)
    return [reference for reference in references(text) if not found(reference)]
