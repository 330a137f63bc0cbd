# SPDX-License-Identifier: Zlib
"""The text of a manual page, section by section, read from its roff source (plain or gzipped) as
man shows it: for the tests that hold the pages against the programs' --help and the packages'
descriptions against the pages."""
import gzip
import re

# Font macros: the first two put spaces between their arguments, the others alternate fonts with
# none between.
SPACED = {"B", "I"}
ALTERNATING = {"BR", "RB", "BI", "IB", "IR", "RI"}
BREAKS = {"br", "PP", "P", "LP", "RS", "RE", "sp", "TP", "IP", "nf", "fi"}
ESCAPES = {r"\-": "-", r"\(mu": "×", r"\(lq": "“", r"\(rq": "”", r"\e": "\\", r"\ ": " ", r"\&": ""}


def unescape(text):
    text = re.sub(r"\\f[BIRP]", "", text)
    for escape, character in ESCAPES.items():
        text = text.replace(escape, character)
    return text


def arguments(text):
    """A macro's arguments: words, or text in double quotes."""
    return [quoted if quoted or word == "" else word for quoted, word in re.findall(r'"([^"]*)"|(\S+)', text)]


class Sections(dict):
    """Each section's lines of text, a line for each break; and the tags of its .TP entries."""

    def __init__(self):
        super().__init__()
        self._tags = {}

    def tags(self, section):
        return self._tags.get(section, [])

    def text(self):
        return [line for lines in self.values() for line in lines]


def page_sections(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as f:
        source = f.read().splitlines()
    sections = Sections()
    section, words, tag_next, no_fill = None, [], False, False

    def flush():
        if words and section is not None:
            sections[section].append(" ".join(words))
        words.clear()

    for line in source:
        if line.startswith('.\\"'):
            continue
        if line.startswith("."):
            macro, _, rest = line[1:].partition(" ")
            if macro in ("SH", "SS"):
                flush()
                section = " ".join(arguments(unescape(rest)))
                sections[section] = []
                continue
            if macro in BREAKS:
                flush()
                tag_next = macro == "TP"
                no_fill = {"nf": True, "fi": False}.get(macro, no_fill)
                continue
            if macro in SPACED:
                text = " ".join(arguments(unescape(rest)))
            elif macro in ALTERNATING:
                text = "".join(arguments(unescape(rest)))
            else:
                continue
        else:
            text = unescape(line)
        if tag_next:
            sections._tags.setdefault(section, []).append(" ".join(text.split()))
            tag_next = False
        words.extend(text.split())
        if no_fill or section is None:
            flush()
    flush()
    return sections


def summary(path):
    """What the page's NAME says the program does: the text after "name - "."""
    return page_sections(path)["NAME"][0].split(" - ", 1)[1]
