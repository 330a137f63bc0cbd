#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""The manual page of each program against its --help, both ways: the same forms in the synopsis
as in the usage, the same options, the same output forms, every example and every kind of picture
that the help names; and the page renders without a warning from man.

Usage: test_manuals.py page.1[=program]...   (a page without a program: its own checks alone)
"""
import os
import re
import shlex
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from manuals import page_sections  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PAGES = []


def help_text(program):
    result = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
    assert result.returncode == 0, result
    return result.stdout


def help_block(text, title):
    """The lines under a title such as "Options:", up to the next blank line."""
    lines = text.splitlines()
    if title not in lines:
        return []
    block = lines[lines.index(title) + 1:]
    return block[:block.index("")] if "" in block else block


def help_forms(text, name):
    """The usage's forms: the line after "usage: " and the lines below it that start with the name."""
    forms = []
    for line in text.splitlines():
        if line.startswith("usage: ") or (forms and line.lstrip().startswith(name + " ")):
            forms.append(" ".join(line.removeprefix("usage: ").split()))
        elif forms:
            break
    return forms


def help_options(text):
    """Each option line's names and argument, as "-f, --format FORMAT"."""
    return {re.match(r"\s+(-.*?)(?:\s{2,}|$)", line).group(1) for line in help_block(text, "Options:")
            if line.lstrip().startswith("-")}


def help_output_forms(text):
    return {line.split()[0] for line in help_block(text, "Output forms:") if re.match(r"  \S", line)}


def help_examples(text, name):
    """The commands the help shows below its usage, each on a line of its own or after a label
    such as "For zorv:"."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("usage: ")) + len(help_forms(text, name))
    found = (re.match(rf"^(?:[A-Z][\w ]*:)?\s*({re.escape(name)} .*)$", line) for line in lines[start:])
    return {" ".join(match.group(1).split()) for match in found if match}


class Manual(unittest.TestCase):
    def test_pages_render_without_warnings(self):
        for page, _ in PAGES:
            with self.subTest(page=os.path.basename(page)):
                result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                                        env=dict(os.environ, MANWIDTH="100"), timeout=60, stdin=subprocess.DEVNULL)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertIn("NAME", result.stdout)

    def test_the_page_says_what_the_help_says(self):
        for page, program in PAGES:
            if not program:
                continue
            name = os.path.basename(page).removesuffix(".1")
            text = help_text(program)
            sections = page_sections(page)
            with self.subTest(page=name, part="forms"):
                self.assertEqual(sections["SYNOPSIS"], help_forms(text, name))
            with self.subTest(page=name, part="options"):
                self.assertEqual(set(sections.tags("OPTIONS")), help_options(text))
            with self.subTest(page=name, part="output forms"):
                self.assertEqual(set(sections.tags("OUTPUT FORMS")), help_output_forms(text))
            with self.subTest(page=name, part="examples"):
                self.assertLessEqual(help_examples(text, name), set(sections.get("EXAMPLES", [])))
            with self.subTest(page=name, part="kinds of picture"):
                # The formats the help names (TGA, PNG, JPEG, EXIF...) are the page's too.
                words = set(re.findall(r"\b[A-Z]{3,}\b", " ".join(sections.text())))
                self.assertLessEqual(set(re.findall(r"\b[A-Z]{3,}\b", text)), words)

    def test_the_page_names_the_project_version(self):
        # The version is written in the pages themselves, as `man -l` shows a source page too.
        with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
            version = re.search(r"project\(Zorv VERSION (\S+)", f.read()).group(1)
        for page, program in PAGES:
            with self.subTest(page=os.path.basename(page)):
                with open(page, encoding="utf-8") as f:
                    text = f.read()
                self.assertNotIn("@", text)
                self.assertRegex(text, rf'\n\.TH \S+ 1 "[0-9-]+" "Zorv {re.escape(version)}"')
                if program:
                    shown = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=60,
                                           stdin=subprocess.DEVNULL).stdout
                    self.assertTrue(shown.rstrip().endswith(" " + version), shown)

    def test_a_program_without_options_has_none_in_its_page(self):
        for page, program in PAGES:
            if program:
                continue
            with self.subTest(page=os.path.basename(page)):
                sections = page_sections(page)
                self.assertEqual(sections["SYNOPSIS"], [os.path.basename(page).removesuffix(".1")])
                self.assertNotIn("OPTIONS", sections)


if __name__ == "__main__":
    for argument in sys.argv[1:]:
        page, _, program = argument.partition("=")
        PAGES.append((page, program))
    del sys.argv[1:]
    unittest.main(verbosity=2)
