# SPDX-License-Identifier: Zlib
"""The benchmark scripts' sections of docs/benchmarks.md."""
import os


def write_section(path, heading, section):
    """Puts section, which starts with its heading, into the Markdown file at path: in place of its last
    version, wherever that stands, or at the end; the rest of the file stays."""
    text = open(path).read() if os.path.exists(path) else "# Benchmarks\n"
    at = text.find(heading)
    if at >= 0:
        end = text.find("\n## ", at + len(heading))
        text = text[:at] + section + ("\n\n" + text[end + 1:] if end >= 0 else "")
    else:
        text = text.rstrip("\n") + "\n\n" + section
    with open(path, "w") as f:
        f.write(text.rstrip("\n") + "\n")
