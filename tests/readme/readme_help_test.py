#!/usr/bin/env python3
"""The README shows each program's --help; the text shown must be the text printed, so that
an option added to one of them cannot be missing from the other.

Environment: QUORLEX_BIN (the folder of quorlex and quorlex-cli), QUORLEX_README."""

import os
import re
import subprocess
import tempfile
import unittest

BIN = os.environ.get("QUORLEX_BIN", "")
README = os.environ.get("QUORLEX_README", "")


def usage_block(program):
    """The first fenced block of the README's section named after the program."""
    with open(README, encoding="utf-8") as f:
        readme = f.read()
    section = re.search(r"^## " + re.escape(program) + r"\n(.*?)(?=^## |\Z)", readme,
                        re.M | re.S)
    if not section:
        raise AssertionError(f"the README has no section '{program}'")
    block = re.search(r"^```[a-z]*\n(.*?)^```", section.group(1), re.M | re.S)
    if not block:
        raise AssertionError(f"the README's section '{program}' shows no usage")
    return block.group(1)


class ReadmeHelpTest(unittest.TestCase):
    def test_the_readme_shows_the_help_as_printed(self):
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ)
            env["XDG_CONFIG_HOME"] = tmp
            # --help must not need a window; a platform that cannot load would show it.
            env["QT_QPA_PLATFORM"] = "no-such-platform"
            for program in ["quorlex", "quorlex-cli"]:
                with self.subTest(program=program):
                    done = subprocess.run([os.path.join(BIN, program), "--help"], env=env,
                                          capture_output=True, timeout=60)
                    self.assertEqual(done.returncode, 0, done.stderr.decode())
                    self.assertEqual(usage_block(program), done.stdout.decode())


if __name__ == "__main__":
    if not BIN or not README:
        raise SystemExit("set QUORLEX_BIN and QUORLEX_README")
    unittest.main(verbosity=2)
