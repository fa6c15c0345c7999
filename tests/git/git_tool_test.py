#!/usr/bin/env python3
"""Quorlex as git's merge tool, diff tool and merge driver, run by real git in temporary
repositories with the configuration lines copied from the README, so that the README and
the programs cannot drift apart.

Environment: QUORLEX_BIN (the folder of quorlex and quorlex-cli), QUORLEX_README.
The cases with a window run under xvfb-run and work it as a user would, with xdotool keys
and clicks from a helper thread: rows found on a screenshot, the menus, the question box."""

import os
import signal
import re
import shlex
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

BIN = os.environ.get("QUORLEX_BIN", "")
README = os.environ.get("QUORLEX_README", "")
CAPTION = "Quorlex Windows Application"

# Neighbouring edits: git reports a conflict, Quorlex merges them.
NEIGHBOURS = (
    ["one", "two", "three", "four", "five"],
    ["one", "TWO", "three", "four", "five"],
    ["one", "two", "THREE", "four", "five"],
    ["one", "TWO", "THREE", "four", "five"],
)
# Both sides change the same line differently.
TRUE_CONFLICT = (
    ["one", "two", "three"],
    ["one", "ours", "three"],
    ["one", "theirs", "three"],
)


def text(lines, end="\n"):
    return "".join(line + end for line in lines).encode()


def readme_recipes():
    """The shell blocks of the README's git section, by what they configure."""
    with open(README, encoding="utf-8") as f:
        readme = f.read()
    match = re.search(r"^## Using Quorlex with git\n(.*?)(?=^## )", readme, re.M | re.S)
    if not match:
        raise AssertionError("the README has no section 'Using Quorlex with git'")
    blocks = re.findall(r"^```[a-z]*\n(.*?)^```", match.group(1), re.M | re.S)
    recipes = {}
    for block in blocks:
        if "mergetool.quorlex" in block:
            recipes["mergetool"] = block
        elif "difftool.quorlex" in block:
            recipes["difftool"] = block
        elif "merge.quorlex.driver" in block:
            recipes["driver"] = block
        elif "merge=quorlex" in block:
            recipes["attributes"] = block
    return recipes


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def have_display_tools():
    return shutil.which("xvfb-run") and shutil.which("xdotool") and shutil.which("import")


class GitRepo:
    """A repository in a fresh folder, with its own HOME so that --global is its own."""

    def __init__(self, root, qt_platform="offscreen"):
        self.root = root
        self.home = os.path.join(root, "home")
        self.work = os.path.join(root, "repo")
        os.makedirs(self.home)
        os.makedirs(self.work)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "GIT_CONFIG_NOSYSTEM": "1",
            "PATH": BIN + os.pathsep + os.environ.get("PATH", ""),
            "GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@example.org",
            "GIT_COMMITTER_NAME": "t", "GIT_COMMITTER_EMAIL": "t@example.org",
            "GIT_MERGE_AUTOEDIT": "no",
        })
        if qt_platform is None:
            self.env.pop("QT_QPA_PLATFORM", None)
        else:
            self.env["QT_QPA_PLATFORM"] = qt_platform
        self.git("init", "-q", "-b", "main")

    def run(self, args, **kw):
        return subprocess.run(args, cwd=self.work, env=self.env, capture_output=True, **kw)

    def git(self, *args, check=True):
        done = self.run(["git", *args])
        if check and done.returncode != 0:
            raise AssertionError(f"git {' '.join(args)}: {done.stderr.decode()}")
        return done

    def shell(self, script):
        done = self.run(["bash", "-e", "-c", script])
        if done.returncode != 0:
            raise AssertionError(f"{script}: {done.stderr.decode()}")

    def write(self, name, data):
        with open(os.path.join(self.work, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

    def commit(self, name, data, message):
        self.write(name, data)
        self.git("add", name)
        self.git("commit", "-q", "-m", message)

    def branches(self, name, base, ours, theirs):
        """base on main, theirs on 'other', ours on main; nothing merged yet."""
        self.commit(name, base, "base")
        self.git("checkout", "-q", "-b", "other")
        self.commit(name, theirs, "theirs")
        self.git("checkout", "-q", "main")
        self.commit(name, ours, "ours")

    def unmerged(self):
        return self.git("ls-files", "-u").stdout.decode().strip()


# The band of an added line in the listing, as the default colours draw it.
ADDED_BAND = (120, 230, 255)


class Window:
    """Works the program's window the way a user does, from a helper thread. With answer
    "exclude ours": double-clicks the first added row of the listing (the first file's side
    of the conflict), Special > Include/Exclude, Ctrl+S. Then File > Exit, and, when the
    question box comes up, the answer's key."""

    def __init__(self, env, answer):
        self.env = env
        self.answer = answer
        self.windows_seen = 0
        self.question_seen = False
        self.thread = threading.Thread(target=self.close, daemon=True)

    def visible(self):
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", CAPTION],
                              env=self.env, capture_output=True)
        return done.stdout.split()

    def wait_for(self, count, seconds):
        end = time.time() + seconds
        while time.time() < end:
            found = self.visible()
            if len(found) >= count:
                return found
            time.sleep(0.1)
        return self.visible()

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.env)

    def first_added_row(self):
        """A point on the topmost row drawn with the added band, from a screenshot."""
        raw = os.path.join(self.env.get("QUORLEX_SHOT_DIR", "."), "screen.rgb")
        subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:" + raw],
                       env=self.env, capture_output=True)
        with open(raw, "rb") as f:
            pixels = f.read()
        width = 1280
        for y in range(len(pixels) // (3 * width)):
            row = pixels[3 * width * y:3 * width * (y + 1)]
            xs = [x for x in range(20, 400)
                  if all(abs(row[3 * x + i] - ADDED_BAND[i]) <= 4 for i in range(3))]
            if len(xs) >= 10:
                return xs[0] + 5, y + 3
        return None

    def exclude_ours_and_save(self):
        spot = self.first_added_row()
        if not spot:
            return
        subprocess.run(["xdotool", "mousemove", str(spot[0]), str(spot[1])], env=self.env)
        subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "60", "1"], env=self.env)
        time.sleep(0.3)
        # Special is the fifth menu (File, Edit, View, Operations, Special); it ends with
        # Include/Exclude, Edit Selection and Setup..., so Include/Exclude is three up from
        # its first item (Up goes round).
        for key in ["alt+f", "Right", "Right", "Right", "Right", "Up", "Up", "Up", "Return",
                    "ctrl+s"]:
            self.key(key)
            time.sleep(0.2)
        time.sleep(0.5)

    def close(self):
        found = self.wait_for(1, 60)
        self.windows_seen = len(found)
        if not found:
            return
        time.sleep(0.8)  # the listing is drawn; the menu bar takes keys
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], env=self.env)
        if self.answer == "exclude ours":
            self.exclude_ours_and_save()
        for _ in range(5):
            self.key("alt+f")
            time.sleep(0.3)
            self.key("x")
            # Either the window is gone or the question box is up.
            end = time.time() + 3
            while time.time() < end:
                now = self.visible()
                if not now:
                    return
                if len(now) >= 2:
                    self.question_seen = True
                    time.sleep(0.3)
                    self.key(self.answer)
                    return
                time.sleep(0.1)


def under_display(repo, script_args, answer):
    """Runs a command under a private X server while a Window closes the program."""
    xvfb = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"]
    # The helper has to see the same DISPLAY: run both inside one xvfb-run.
    helper = os.path.join(repo.root, "close-window.py")
    with open(helper, "w") as f:
        f.write(
            "import sys, os, subprocess\n"
            f"sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})\n"
            "import git_tool_test as t\n"
            f"w = t.Window(dict(os.environ), {answer!r}); w.thread.start()\n"
            f"done = subprocess.run({script_args!r})\n"
            "w.thread.join(10)\n"
            "print(f'windows={w.windows_seen} question={int(w.question_seen)}')\n"
            "sys.exit(done.returncode)\n")
    env = dict(repo.env)
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("DISPLAY", None)
    env["QUORLEX_SHOT_DIR"] = repo.root
    # In a session of its own, so that a window left open by a failed case is ended with
    # its X server instead of outliving the test.
    proc = subprocess.Popen(xvfb + ["python3", helper], cwd=repo.work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)
    try:
        out, err = proc.communicate(timeout=180)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        raise
    done = subprocess.CompletedProcess(proc.args, proc.returncode, out, err)
    seen = re.search(rb"windows=(\d+) question=(\d)", done.stdout)
    return done, (int(seen.group(1)), bool(int(seen.group(2)))) if seen else (0, False)


class GitToolTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.recipes = readme_recipes()

    def tearDown(self):
        self.tmp.cleanup()

    def repo(self, qt_platform="offscreen", *recipes):
        root = tempfile.mkdtemp(dir=self.tmp.name)
        repo = GitRepo(root, qt_platform)
        for name in recipes:
            repo.shell(self.recipes[name])
        return repo

    def test_readme_recipes_name_what_git_needs(self):
        r = self.recipes
        self.assertEqual(sorted(r), ["attributes", "difftool", "driver", "mergetool"])
        for piece in ['-o "$MERGED"', "--L1", "--L2", "--L3", "--line-ends=source",
                      "trustExitCode true", '"$BASE" "$LOCAL" "$REMOTE"']:
            self.assertIn(piece, r["mergetool"])
        self.assertIn('"$LOCAL" "$REMOTE"', r["difftool"])
        self.assertIn("quorlex-cli --conflict-markers --line-ends=source", r["driver"])
        self.assertIn("-o %A %O %A %B", r["driver"])

    def test_mergetool_merges_neighbouring_edits_without_a_window(self):
        base, ours, theirs, merged = NEIGHBOURS
        cases = [
            ("file.txt", "\n"),
            ("name with spaces.txt", "\n"),
            ("crlf.txt", "\r\n"),  # source line ends: the files' own
        ]
        for name, end in cases:
            with self.subTest(name=name):
                # No Qt platform can be loaded: making a window would end the program.
                repo = self.repo("no-such-platform", "mergetool")
                repo.branches(name, text(base, end), text(ours, end), text(theirs, end))
                self.assertNotEqual(repo.git("merge", "-q", "other", check=False).returncode, 0,
                                    "git itself merges neighbouring edits")
                done = repo.git("mergetool", "--tool=quorlex", "--no-prompt", check=False)
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                self.assertEqual(repo.unmerged(), "")
                self.assertEqual(repo.read(name), text(merged, end))

    @unittest.skipUnless(have_display_tools(), "needs xvfb-run, xdotool and import")
    def test_mergetool_true_conflict_opens_the_window(self):
        base, ours, theirs = TRUE_CONFLICT
        # The answer to "Save the merge result to ...?": No, or Yes with the conflict
        # left as it is. Neither resolves it, and git puts its own version back.
        for answer in ["n", "y"]:
            with self.subTest(answer=answer):
                repo = self.repo(None, "mergetool")
                repo.branches("f.txt", text(base), text(ours), text(theirs))
                repo.git("merge", "-q", "other", check=False)
                git_version = repo.read("f.txt")
                done, (windows, question) = under_display(
                    repo, ["git", "mergetool", "--tool=quorlex", "--no-prompt"], answer)
                self.assertEqual(windows, 1, done.stderr.decode())
                self.assertTrue(question, "closing asked nothing")
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(b"merge of f.txt failed", done.stdout + done.stderr)
                self.assertNotEqual(repo.unmerged(), "", "git took the file as resolved")
                self.assertEqual(repo.read("f.txt"), git_version)

    @unittest.skipUnless(have_display_tools(), "needs xvfb-run, xdotool and import")
    def test_mergetool_true_conflict_resolved_in_the_window(self):
        # One side excluded and saved: resolved, with the other side's line.
        base, ours, theirs = TRUE_CONFLICT
        repo = self.repo(None, "mergetool")
        repo.branches("f.txt", text(base), text(ours), text(theirs))
        repo.git("merge", "-q", "other", check=False)
        done, (windows, question) = under_display(
            repo, ["git", "mergetool", "--tool=quorlex", "--no-prompt"], "exclude ours")
        self.assertEqual(windows, 1, done.stderr.decode())
        self.assertFalse(question, "saved, yet asked on closing")
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
        self.assertEqual(repo.unmerged(), "")
        self.assertEqual(repo.read("f.txt"), text(["one", "theirs", "three"]))

    @unittest.skipUnless(have_display_tools(), "needs xvfb-run, xdotool and import")
    def test_difftool_opens_both_versions(self):
        for name in ["file.txt", "name with spaces.txt"]:
            with self.subTest(name=name):
                repo = self.repo(None, "difftool")
                repo.commit(name, text(["a", "b"]), "one")
                repo.write(name, text(["a", "c"]))
                done, (windows, question) = under_display(
                    repo, ["git", "difftool", "--tool=quorlex", "--no-prompt"], "n")
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                # One window, and no message box over it (a refused command line has one).
                self.assertEqual(windows, 1)
                self.assertFalse(question)

    def test_merge_driver(self):
        base, ours, theirs, merged = NEIGHBOURS
        repo = self.repo("no-such-platform", "driver")
        repo.commit(".gitattributes", self.recipes["attributes"].encode(), "attributes")
        repo.branches("f.txt", text(base), text(ours), text(theirs))
        done = repo.git("merge", "-q", "other", check=False)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(repo.read("f.txt"), text(merged))
        self.assertEqual(repo.unmerged(), "")

        # A true conflict over the merged file: markers with the labels, and git stops.
        repo.git("checkout", "-q", "-b", "third")
        repo.commit("f.txt", text(["one", "TWO", "THREE", "mine", "five"]), "third")
        repo.git("checkout", "-q", "main")
        repo.commit("f.txt", text(["one", "TWO", "THREE", "yours", "five"]), "main again")
        done = repo.git("merge", "-q", "third", check=False)
        self.assertEqual(done.returncode, 1, done.stderr.decode())
        self.assertEqual(repo.read("f.txt"), text(
            ["one", "TWO", "THREE", "<<<<<<< ours", "yours", "=======", "mine",
             ">>>>>>> theirs", "five"]))
        self.assertNotEqual(repo.unmerged(), "")

        # Resolved by hand, and a second merge with neighbouring edits goes through.
        repo.commit("f.txt", text(["one", "TWO", "THREE", "both", "five"]), "resolved")
        repo.git("checkout", "-q", "-b", "fourth")
        repo.commit("f.txt", text(["one", "TWO", "THREE", "both", "FIVE"]), "fourth")
        repo.git("checkout", "-q", "main")
        repo.commit("f.txt", text(["one", "TWO", "THREE", "BOTH", "five"]), "main third")
        done = repo.git("merge", "-q", "fourth", check=False)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(repo.read("f.txt"), text(["one", "TWO", "THREE", "BOTH", "FIVE"]))

    def test_merge_driver_keeps_crlf_files_crlf(self):
        base, ours, theirs, merged = NEIGHBOURS
        repo = self.repo("no-such-platform", "driver")
        repo.commit(".gitattributes", self.recipes["attributes"].encode(), "attributes")
        repo.branches("f.txt", text(base, "\r\n"), text(ours, "\r\n"), text(theirs, "\r\n"))
        done = repo.git("merge", "-q", "other", check=False)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(repo.read("f.txt"), text(merged, "\r\n"))


class LineEndsTest(unittest.TestCase):
    """--line-ends of both programs on LF, CR LF and mixed inputs, with names that hold
    spaces, through --auto (no window) and quorlex-cli -o and --result."""

    CASES = [
        # (line end of each base/ours/theirs line or a list per file, mode, expected end)
        ("\n", "lf", "\n"),
        ("\n", "crlf", "\r\n"),
        ("\n", "source", "\n"),
        ("\r\n", "source", "\r\n"),
        ("\r\n", "lf", "\n"),
        (["\r\n", "\r\n", "\n"], "source", "\r\n"),   # most lines CR LF
        (["\n", "\n", "\r\n"], "source", "\n"),       # most lines LF
        (None, "source", "\n"),                       # a tie: LF
        ("\n", None, "\r\n"),                         # the program's own default
    ]

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.env = dict(os.environ)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.tmp.name, "config")
        self.env["QT_QPA_PLATFORM"] = "no-such-platform"

    def tearDown(self):
        self.tmp.cleanup()

    def files(self, ends):
        base, ours, theirs, _ = NEIGHBOURS
        if ends is None:  # as many CR LF as LF lines, in every file
            ends = [None] * 3
        if isinstance(ends, str):
            ends = [ends] * 3
        names = []
        for n, (lines, end) in enumerate(zip((base, ours, theirs), ends)):
            name = os.path.join(self.tmp.name, f"file {n} with spaces.txt")
            if end is None:  # half and half
                data = b"".join((line + ("\r\n" if i % 2 else "\n")).encode()
                                for i, line in enumerate(lines[:4]))
                data += lines[4].encode()  # a last line without an end counts for neither
            else:
                data = text(lines, end)
            with open(name, "wb") as f:
                f.write(data)
            names.append(name)
        return names

    def test_line_ends(self):
        merged = NEIGHBOURS[3]
        for ends, mode, expected in self.CASES:
            option = [f"--line-ends={mode}"] if mode else []
            for program in ["quorlex", "quorlex-cli -o", "quorlex-cli --result"]:
                with self.subTest(ends=ends, mode=mode, program=program):
                    names = self.files(ends)
                    out = os.path.join(self.tmp.name, "out put.txt")
                    if os.path.exists(out):
                        os.remove(out)
                    if program == "quorlex":
                        args = [os.path.join(BIN, "quorlex"), "--auto", "-o", out] + option
                    elif program == "quorlex-cli -o":
                        args = [os.path.join(BIN, "quorlex-cli"), "-o", out] + option
                    else:
                        args = [os.path.join(BIN, "quorlex-cli"), "--result"] + option
                    done = subprocess.run(args + names, env=self.env, capture_output=True)
                    self.assertEqual(done.returncode, 0, done.stderr.decode())
                    got = done.stdout if program.endswith("--result") else read_bytes(out)
                    # Every line is written with the chosen end, the last one too.
                    self.assertEqual(got, text(merged, expected))

    def test_the_profile_gives_the_default_and_the_option_wins(self):
        names = self.files("\n")
        merged = NEIGHBOURS[3]
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        profile = os.path.join(self.env["XDG_CONFIG_HOME"], "QUORLEX.INI")
        cases = [
            ("[Main]\nLineEnds=LF\n", [], "\n"),
            ("[Main]\nLineEnds=Source\n", [], "\n"),
            ("[Main]\nLineEnds=LF\n", ["--line-ends=crlf"], "\r\n"),
            ("[Main]\nLineEnds=nonsense\n", [], "\r\n"),
        ]
        out = os.path.join(self.tmp.name, "profiled.txt")
        for text_of_profile, option, expected in cases:
            for program in ["quorlex", "quorlex-cli"]:
                with self.subTest(profile=text_of_profile, option=option, program=program):
                    with open(profile, "w") as f:
                        f.write(text_of_profile)
                    extra = ["--auto"] if program == "quorlex" else []
                    done = subprocess.run([os.path.join(BIN, program), *extra, "-o", out,
                                           *option, *names], env=self.env, capture_output=True)
                    self.assertEqual(done.returncode, 0, done.stderr.decode())
                    self.assertEqual(read_bytes(out), text(merged, expected))

    def test_cli_refuses_what_it_cannot_honour(self):
        names = self.files("\n")
        cli = os.path.join(BIN, "quorlex-cli")
        # (options before the names, options after them)
        for before, after in [(["--conflict-markers"], []),
                              (["--conflict-markers", "--codes"], []),
                              (["--line-ends=cr", "--result"], []),
                              (["--result"], ["--L2"])]:
            with self.subTest(args=before + after):
                done = subprocess.run([cli, *before, *names, *after], env=self.env,
                                      capture_output=True)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                self.assertTrue(done.stderr.startswith(b"quorlex-cli: "), done.stderr)

    def test_a_cr_inside_a_line_stays(self):
        names = []
        for n, middle in enumerate([b"b\rx", b"b\rx", b"B\rx"]):
            name = os.path.join(self.tmp.name, f"cr {n}.txt")
            with open(name, "wb") as f:
                f.write(b"a\n" + middle + b"\nc\n")
            names.append(name)
        out = os.path.join(self.tmp.name, "cr out.txt")
        for program in ["quorlex", "quorlex-cli"]:
            with self.subTest(program=program):
                extra = ["--auto"] if program == "quorlex" else []
                done = subprocess.run([os.path.join(BIN, program), *extra, "-o", out,
                                       "--line-ends=lf", *names], env=self.env,
                                      capture_output=True)
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                self.assertEqual(read_bytes(out), b"a\nB\rx\nc\n")


class WindowlessTest(unittest.TestCase):
    """What the windowed program does before, or instead of, making a window. No Qt
    platform can be loaded here, so any attempt at a window ends the program."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.env = dict(os.environ)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.tmp.name, "config")
        self.env["QT_QPA_PLATFORM"] = "no-such-platform"
        self.names = []
        for n, lines in enumerate(NEIGHBOURS[:3]):
            name = os.path.join(self.tmp.name, f"f{n}.txt")
            with open(name, "wb") as f:
                f.write(text(lines))
            self.names.append(name)
        self.out = os.path.join(self.tmp.name, "out.txt")

    def tearDown(self):
        self.tmp.cleanup()

    def quorlex(self, *args):
        return subprocess.run([os.path.join(BIN, "quorlex"), *args], env=self.env,
                              capture_output=True, timeout=60)

    def test_help_and_version_on_standard_output(self):
        for option, start in [("--help", b"Usage: quorlex "), ("--version", b"quorlex 1.0\n")]:
            with self.subTest(option=option):
                done = self.quorlex(option)
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                self.assertTrue(done.stdout.startswith(start), done.stdout)

    def test_qt_options_are_not_taken_from_the_command_line(self):
        # Were -reverse or -platform taken by Qt, the rest would be a clean --auto merge.
        for qt in [["-reverse"], ["-style", "fusion"]]:
            with self.subTest(option=qt[0]):
                done = self.quorlex(*qt, "--auto", "-o", self.out, *self.names)
                self.assertNotEqual(done.returncode, 0)
                self.assertFalse(os.path.exists(self.out))

    def test_auto_with_a_conflict_goes_on_to_the_window(self):
        names = []
        for n, lines in enumerate(TRUE_CONFLICT):
            name = os.path.join(self.tmp.name, f"c{n}.txt")
            with open(name, "wb") as f:
                f.write(text(lines))
            names.append(name)
        done = self.quorlex("--auto", "-o", self.out, *names)
        # The window cannot be made here: the program ends without writing anything.
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(b"platform plugin", done.stderr)
        self.assertFalse(os.path.exists(self.out))


if __name__ == "__main__":
    if not BIN or not README:
        raise SystemExit("set QUORLEX_BIN and QUORLEX_README")
    unittest.main(verbosity=2)
