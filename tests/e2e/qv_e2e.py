#!/usr/bin/env python3
"""End-to-end tests of qv on the Linux terminal: the program runs in a tmux
pane on a directory tree each test makes, keys are typed with send-keys and
the screen is read with capture-pane.

    qv_e2e.py --list           names of the tests
    qv_e2e.py NAME...          runs those tests (all when none is named)

QV_E2E_BIN names the qv program and QV_E2E_SHELL_DIR the folder of the shell
wrappers (default: build/qv and shell/ of this checkout).
"""

import contextlib
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (  # noqa: E402
    KEY_BAR, QV_BIN, SHELL_DIR, TAG, TITLE_ROW, Tree, View, Workspace,
    find_descendant, read, rows_match, start_direct, wait_direct_end,
    wait_until)

# A drive with three levels, files, a dot directory, a symbolic link to a
# directory and names in both cases; only real directories without a
# leading dot belong in the tree.
SMALL = {
    "alpha": {"one": {}, "two": {"deep": {"notes.txt": None}}, "a.txt": None},
    "beta": {},
    "gamma": {"x": {"y": {}}},
    "mixed.Ext": {},
    ".hidden": {"inner": {}},
    "readme.txt": None,
}

# A drive of 8.3 names only, so that the tree file's bytes are known.
PLAIN = {"tools": {"bin": {}, "src": {"old": {}}}, "games": {"arcade": {}},
         "docs": {}}

# A home as Linux users have it: names in both cases, with spaces, accents
# and other scripts, too long for 12 cells, and dot directories.
HOME = {
    "Documents": {"Taxes 2025": {}, "Letters": {}},
    "Music": {"Jazz Classics": {"Miles Davis": {}}, "Jazz Classical": {}},
    "node_modules": {"react": {}},
    "Caf\u00e9": {},
    "README.d": {},
    "\u0424\u043e\u0442\u043e": {},
    ".config": {"qv": {}},
    "notes.txt": None,
}


def big_tree():
    """About 60 entries: a few pages of tree window, several levels."""
    layout = {}
    for a in range(6):
        sub = {}
        for b in range(6):
            sub[f"d{a}{b}"] = {f"e{a}{b}{c}": {} for c in range(b % 3)}
        layout[f"top{a}"] = sub
    return layout


@contextlib.contextmanager
def workspace(test, layout=None):
    ws = Workspace(test.id().rsplit(".", 1)[-1].replace("test_", ""))
    try:
        if layout:
            ws.make_tree(layout)
        yield ws
    finally:
        ws.close()


class QvTest(unittest.TestCase):
    maxDiff = None

    def expect_screen(self, ws, view, what, ascii_only=False):
        """Waits until the pane shows view's screen with the bar on its entry
        and the cursor after the search text; returns the screen."""
        want = view.screen()
        bar_row, bar_col = view.bar()
        bar = {bar_row: list(range(bar_col, bar_col + 13))}

        def check(s):
            return (rows_match(want, s.rows, ascii_only) is None
                    and s.marked_cells() == bar
                    and s.cursor == (66 + len(view.search), 24, True))
        try:
            s = ws.tmux.wait_screen(what, check)
            view.learn_aliases(s.rows)
            return s
        except AssertionError as e:
            s = ws.tmux.capture()
            row = rows_match(want, s.rows, ascii_only)
            detail = (f"row {row + 1}: want {want[row]!r}\n"
                      f"         seen {s.rows[row]!r}" if row is not None
                      else f"bar cells {s.marked_cells()} want {bar}; "
                           f"cursor {s.cursor}")
            raise AssertionError(f"{e}\n{detail}") from None

    def end_direct(self, ws, key="Escape"):
        """Ends a direct run with key; checks the run wrote nothing on
        stdout or stderr, exited with 0 and left the terminal as it found
        it, the screen of before the run back."""
        ws.tmux.keys(key)
        self.assertEqual(wait_direct_end(ws), 0)
        self.assertEqual(read(ws.in_run("stdout")), "")
        self.assertEqual(read(ws.in_run("stderr")), "")
        self.assertEqual(read(ws.in_run("stty.after")),
                         read(ws.in_run("stty.before")))
        s = ws.tmux.wait_screen("the screen of before the run",
                                lambda s: "AFTER-QV" in s.rows)
        self.assertEqual(s.rows[0], "BEFORE-QV", s.text())
        self.assertNotIn(TITLE_ROW, s.rows, s.text())

    def run_and_quit(self, ws, what):
        """A run that waits for the first screen of the drive as it is now
        and quits with Esc; returns the tree it showed."""
        tree = Tree(ws.drive)
        start_direct(ws)
        self.expect_screen(ws, View(tree), what)
        self.end_direct(ws)
        return tree


class FirstScreen(QvTest):
    def test_first_screen(self):
        """Title, tree rows with their connectors and lines, status line,
        search field and key bar, with the bar on the working directory."""
        cases = [
            # name, working directory, extra environment, ASCII stand-ins
            ("drive root", "", {}, False),
            ("working directory two levels down", "alpha/two", {}, False),
            ("NO_COLOR: the bar in reverse video", "gamma/x", {"NO_COLOR": "1"},
             False),
            ("C locale: ASCII stand-ins", "alpha", {"LANG": "C"}, True),
        ]
        for name, cwd, extra, ascii_only in cases:
            with self.subTest(name), workspace(self, SMALL) as ws:
                ws.make_tree({"Long Directory Name": {}})
                os.symlink("alpha", os.path.join(ws.drive, "link"))
                tree = Tree(ws.drive)
                here = os.path.join(ws.drive, cwd)
                cur = tree.index_of_host(here)
                start_direct(ws, cwd=here, env=ws.env(**extra))
                s = self.expect_screen(ws, View.at(tree, cur),
                                       "the first screen", ascii_only)
                if not ascii_only:
                    self.assertEqual(s.rows[0], TITLE_ROW)
                    self.assertEqual(s.rows[24], KEY_BAR)
                else:
                    self.assertTrue(all(ord(c) < 127 for c in "".join(s.rows)),
                                    s.text())
                self.end_direct(ws)

    def test_small_terminal_then_enlarged(self):
        """A terminal smaller than 80 x 25 shows what fits and, once
        enlarged, the whole screen again."""
        with workspace(self, SMALL) as ws:
            tree = Tree(ws.drive)
            start_direct(ws)
            view = View(tree)
            self.expect_screen(ws, view, "the first screen")
            ws.tmux.tmux("resize-window", "-t", "e2e", "-x", "40", "-y", "10")
            s = ws.tmux.wait_screen("the cut screen",
                                    lambda s: len(s.rows[0]) <= 40
                                    and s.rows[0] == TITLE_ROW[:40].rstrip())
            self.assertEqual(s.rows[1:10], [r[:40].rstrip() for r in
                                            view.screen()[1:10]], s.text())
            ws.tmux.keys("Down")
            view.key("Down")
            ws.tmux.tmux("resize-window", "-t", "e2e", "-x", "80", "-y", "25")
            self.expect_screen(ws, view, "the whole screen after enlarging")
            # A resize signal with the size unchanged still clears the
            # window: every row is drawn again, unchanged ones too.
            pid = wait_until("qv's process", lambda: find_descendant(
                ws.tmux.pane_pid(), os.path.basename(QV_BIN)))
            os.kill(pid, signal.SIGWINCH)
            time.sleep(0.3)  # time to take it, so the old screen is not what is seen
            self.expect_screen(ws, view, "the whole screen after a resize signal")
            self.end_direct(ws)


class Moving(QvTest):
    def test_moving_keys(self):
        """Down, Up, Space, Right, Left, PgDn and PgUp over a tree of several
        pages, the window scrolling at its edges; keys that cannot move at
        the ends of the list change nothing."""
        steps = ["Up", "Left", "PPage",            # at the root: no move
                 "Down", "Down", "Space", "Right", "Down", "Up", "Left",
                 "NPage", "Space", "Space", "NPage", "Up", "NPage", "NPage",
                 "NPage", "Space", "Down", "NPage",  # at the end: no move
                 "Left", "PPage", "PPage", "Up", "PPage", "PPage", "Left"]
        with workspace(self, big_tree()) as ws:
            tree = Tree(ws.drive)
            self.assertGreater(len(tree), 3 * 22)
            start_direct(ws)
            view = View(tree)
            self.expect_screen(ws, view, "the first screen")
            for n, key in enumerate(steps):
                ws.tmux.keys(key)
                view.key(key)
                self.expect_screen(ws, view, f"step {n + 1}: {key}")
            self.assertEqual(view.cur, 0)
            self.end_direct(ws)

    def test_quick_search(self):
        """Typed letters move the bar to the nearest name beginning with
        them and show in the search field in upper case; a character that
        continues no name empties the field and leaves the bar; a movement
        key empties it too."""
        # Upper-case names, which the upper-cased search text begins with.
        layout = {"APPLE": {"SEED": {}}, "BANANA": {"BAND": {}, "APRICOT": {}},
                  "BANDIT": {}, "CHERRY": {"BANJO": {}}, "B2": {}}
        # One-character strings are typed; longer ones are tmux key names.
        steps = ["b", "a", "n", "d", "i",
                 "q",                  # no BANDIQ: emptied, the bar stays
                 "a", "p",
                 "BSpace",             # a character that continues nothing
                 "B", "2",
                 "Down",               # a move empties the text
                 "c", "h", "F1",       # so does a function key
                 "c", "h", "e", "r", "r", "y",
                 "y"]                  # past the whole name: emptied
        with workspace(self, layout) as ws:
            tree = Tree(ws.drive)
            start_direct(ws)
            view = View(tree)
            self.expect_screen(ws, view, "the first screen")
            for n, step in enumerate(steps):
                if len(step) == 1:
                    ws.tmux.type(step)
                    view.type(step)
                else:
                    ws.tmux.keys(step)
                    view.key(step)
                self.expect_screen(ws, view, f"step {n + 1}: {step!r}")
            # From the last entry every other name lies above the bar.
            ws.tmux.keys("NPage")
            view.key("NPage")
            self.assertEqual(view.cur, len(tree) - 1)
            letter = next(e.name[0] for e in tree.entries[1:]
                          if e.name[0] != tree.entries[-1].name[0])
            ws.tmux.type(letter.lower())
            view.type(letter)
            self.assertLess(view.cur, len(tree) - 1)
            self.expect_screen(ws, view, f"{letter} searched backwards")
            self.end_direct(ws)


class TreeFile(QvTest):
    def test_tree_file_written_in_drive_root(self):
        """The walk's tree is saved as \\TREEBASE.QVD in the drive's root:
        the magic, the root record, then one record per directory in the
        order shown."""
        with workspace(self, PLAIN) as ws:
            start_direct(ws, cwd=os.path.join(ws.drive, "tools", "src"))
            tree = Tree(ws.drive)
            tree_file = os.path.join(ws.drive, "TREEBASE.QVD")
            cur = tree.index_of_host(os.path.join(ws.drive, "tools", "src"))
            self.expect_screen(ws, View.at(tree, cur), "the first screen")
            self.end_direct(ws)
            data = read(tree_file, "rb")
            self.assertEqual(data[:7], b"Q2\x00\x00\x02\x5c\x00")
            self.assertEqual(data, tree.file_bytes())
            self.assertFalse(os.path.exists(
                os.path.join(ws.drive, "tools", "src", "TREEBASE.QVD")))

    def test_second_run_loads_the_file(self):
        """A run with a usable tree file shows the tree of the file and does
        not walk: a directory made since stays out, the file unchanged."""
        with workspace(self, PLAIN) as ws:
            first = self.run_and_quit(ws, "the first run's screen")
            tree_file = os.path.join(ws.drive, "TREEBASE.QVD")
            saved = read(tree_file, "rb")
            os.mkdir(os.path.join(ws.drive, "games", "newer"))
            start_direct(ws)
            view = View(first)
            self.expect_screen(ws, view, "the tree of the file")
            for key in ["Down", "Space", "Space"]:
                ws.tmux.keys(key)
                view.key(key)
            self.expect_screen(ws, view, "moving in the loaded tree")
            self.end_direct(ws)
            self.assertEqual(read(tree_file, "rb"), saved)

    def test_rescan_walks_the_drive_again(self):
        """qv --rescan does not load the tree file it finds: the drive is
        walked (a directory made since appears) and the file rewritten."""
        with workspace(self, PLAIN) as ws:
            self.run_and_quit(ws, "the first run's screen")
            os.mkdir(os.path.join(ws.drive, "games", "newer"))
            tree = Tree(ws.drive)
            start_direct(ws, argv=[QV_BIN, "--rescan"])
            self.expect_screen(ws, View(tree), "the walked tree")
            self.end_direct(ws)
            self.assertIn("newer", [e.name for e in tree.entries])
            self.assertEqual(read(os.path.join(ws.drive, "TREEBASE.QVD"), "rb"),
                             tree.file_bytes())

    def test_unusable_tree_file_causes_a_walk(self):
        """A file that is too short or has another magic is not loaded: the
        drive is walked (a new directory appears) and the file rewritten."""
        cases = [("second byte of the magic wrong", b"QX"),
                 ("first byte of the magic wrong", b"q2"),
                 ("magic of another format", b"\x00\x00"),
                 ("one byte", b"Q"),
                 ("empty", b"")]
        for name, head in cases:
            with self.subTest(name), workspace(self, PLAIN) as ws:
                old = Tree(ws.drive).file_bytes()
                body = old[2:] if len(head) == 2 else b""
                tree_file = os.path.join(ws.drive, "TREEBASE.QVD")
                with open(tree_file, "wb") as f:
                    f.write(head + body)
                os.mkdir(os.path.join(ws.drive, "docs", "newer"))
                tree = self.run_and_quit(ws, "the walked tree")
                self.assertIn("newer", [e.name for e in tree.entries])
                self.assertEqual(read(tree_file, "rb"), tree.file_bytes())

    def test_drive_a_keeps_no_tree_file(self):
        """On drive A: the drive is walked at every start and no tree file
        is read or written."""
        with workspace(self, PLAIN) as ws:
            env = ws.env(QV_DRIVES=f"A={ws.drive}")
            for n in range(2):
                tree = Tree(ws.drive)
                start_direct(ws, env=env)
                view = View(tree)
                view.drive = "A"
                self.expect_screen(ws, view, f"run {n + 1} on A:")
                self.end_direct(ws)
                self.assertFalse(os.path.exists(
                    os.path.join(ws.drive, "TREEBASE.QVD")))
                self.assertFalse(os.path.exists(
                    os.path.join(ws.home, ".cache", "qv")), "nor elsewhere")
                os.mkdir(os.path.join(ws.drive, f"new{n}"))


# An interactive bash with the qv function of the wrapper, or of qv --init.
BASH_SETUP = ('. "$QV_SHELL_DIR/qv.bash"; stty -g > "$W/stty.before"; '
              'printf "MARK-%s\\n" before')
BASH_INIT_SETUP = ('eval "$("$QV_BIN" --init bash)"; stty -g > "$W/stty.before"; '
                   'printf "MARK-%s\\n" before')


class ShellWrapper(QvTest):
    def start_bash(self, ws, cwd, setup=BASH_SETUP, command="qv"):
        env = ws.env(PS1="e2e$ ", QV_BIN=os.path.abspath(QV_BIN),
                     QV_SHELL_DIR=os.path.abspath(SHELL_DIR),
                     TMPDIR=ws.mkdir("tmp"), HISTFILE="/dev/null")
        ws.start(["bash", "--norc", "--noprofile", "-i"], env, cwd)
        ws.tmux.wait_screen("the prompt", lambda s: s.rows[0] == "e2e$")
        ws.tmux.type(setup)
        ws.tmux.keys("Enter")
        ws.tmux.wait_screen("the wrapper sourced",
                            lambda s: "MARK-before" in s.rows)
        ws.tmux.type(command)
        ws.tmux.keys("Enter")

    def finish_bash(self, ws, command="qv"):
        """After qv has ended: the prompt is back below the lines from
        before, the terminal as it was, the wrapper's temporary file gone;
        returns the shell's working directory."""
        def prompt_back(s):
            if "MARK-before" not in s.rows:
                return False
            i = s.rows.index("MARK-before")
            return s.rows[i + 1:i + 3] == ["e2e$ " + command, "e2e$"]
        ws.tmux.wait_screen("the prompt after qv below the earlier lines",
                            prompt_back)
        ws.tmux.type('pwd > "$W/pwd"; stty -g > "$W/stty.after"')
        ws.tmux.keys("Enter")
        wait_until("the shell's answer",
                   lambda: os.path.exists(ws.in_run("stty.after"))
                   and read(ws.in_run("stty.after")))
        self.assertEqual(read(ws.in_run("stty.after")),
                         read(ws.in_run("stty.before")))
        self.assertEqual(os.listdir(ws.path("tmp")), [])
        return read(ws.in_run("pwd")).rstrip("\n")

    def enter_on(self, ws, start, want, path=None):
        """Runs qv through the bash function in the directory start (below
        the drive), moves the bar to the host directory want, checks the path
        shown matches path (when given) and presses Enter; returns the
        shell's directory afterwards."""
        tree = Tree(ws.drive)
        start = os.path.join(ws.drive, start)
        goal = tree.index_of_host(want)
        self.start_bash(ws, start)
        view = View.at(tree, tree.index_of_host(start))
        self.expect_screen(ws, view, "the first screen")
        ws.tmux.keys(*view.keys_to(goal))
        self.assertEqual(view.cur, goal)
        self.expect_screen(ws, view, "the bar on the target")
        if path is not None:
            self.assertRegex(tree.path(goal), f"^{path}$")
        ws.tmux.keys("Enter")
        return self.finish_bash(ws)

    def test_enter_changes_the_shells_directory(self):
        """Enter on a directory leaves the shell in it, also for a host
        name with spaces and quotes, and for the root."""
        layout = dict(SMALL)
        layout["it's a dir"] = {"inner": {}}
        long_names = [f"subdir{n:02}.ext" for n in range(1, 8)]
        nest = layout
        for name in long_names:     # C:\SUBDIR01.EXT\... is 93 characters
            nest[name] = {}
            nest = nest[name]
        cases = [("a directory two levels down", "alpha/two/deep"),
                 ("a name with spaces and a quote", "it's a dir"),
                 ("a path longer than the status line holds",
                  "/".join(long_names)),
                 ("the root", "")]
        for name, target in cases:
            with self.subTest(name), workspace(self, layout) as ws:
                want = os.path.join(ws.drive, target) if target else ws.drive
                self.assertEqual(self.enter_on(ws, "gamma/x", want),
                                 os.path.realpath(want))

    def test_enter_under_a_shortened_name(self):
        """Enter on a name qv shortened, on one below it and on names in
        other scripts lands in the real directory."""
        cases = [  # what, host path, the pattern of the path shown
            ("a name too long", "Music/Jazz Classics", rf"C:\\Music\\Jazz Cl{TAG}"),
            ("below a shortened name", "Music/Jazz Classics/Miles Davis",
             rf"C:\\Music\\Jazz Cl{TAG}\\Miles Davis"),
            ("its sibling of the same first characters",
             "Music/Jazz Classical", rf"C:\\Music\\Jazz Cl{TAG}"),
            ("a name in another script", "\u0424\u043e\u0442\u043e", rf"C:\\{TAG}"),
            ("an accent kept", "Caf\u00e9", "C:\\\\Caf\u00e9")]
        for name, target, path in cases:
            with self.subTest(name), workspace(self, HOME) as ws:
                want = os.path.join(ws.drive, target)
                self.assertEqual(self.enter_on(ws, "Documents", want, path),
                                 os.path.realpath(want))

    def test_text_given_to_the_function_of_init(self):
        """The function qv --init prints passes TEXT on: qv starts on the
        match, and Enter leaves the shell there."""
        with workspace(self, HOME) as ws:
            tree = Tree(ws.drive)
            self.start_bash(ws, ws.drive, BASH_INIT_SETUP, "qv READ")
            view = View(tree)
            for ch in "READ":
                view.type(ch)
            self.assertEqual(tree.entries[view.cur].name, "README.d")
            self.expect_screen(ws, view, "the bar on README.d")
            ws.tmux.keys("Enter")
            self.assertEqual(self.finish_bash(ws, "qv READ"),
                             os.path.join(ws.drive, "README.d"))

    def test_leaving_without_enter_keeps_the_shells_directory(self):
        """Esc, and the signals that end qv, leave the shell where it was
        and the terminal restored."""
        cases = [("Esc", None), ("SIGTERM", signal.SIGTERM),
                 ("SIGHUP", signal.SIGHUP), ("SIGINT", signal.SIGINT)]
        for name, sig in cases:
            with self.subTest(name), workspace(self, SMALL) as ws:
                tree = Tree(ws.drive)
                start = os.path.join(ws.drive, "alpha")
                cur = tree.index_of_host(start)
                self.start_bash(ws, start)
                view = View.at(tree, cur)
                self.expect_screen(ws, view, "the first screen")
                for key in ["Down", "Space", "Space"]:
                    view.key(key)
                    ws.tmux.keys(key)
                self.expect_screen(ws, view, "the bar moved away")
                if sig is None:
                    ws.tmux.keys("Escape")
                else:
                    pid = wait_until("qv's process", lambda: find_descendant(
                        ws.tmux.pane_pid(), os.path.basename(QV_BIN)))
                    os.kill(pid, sig)
                self.assertEqual(self.finish_bash(ws), start)


    def test_old_tree_file_refreshed_after_the_shell_has_its_directory(self):
        """A run on a tree file older than an hour shows the file's tree and
        hands the shell its directory; a refresh then walks the drive on its
        own, keeping its lock in ~/.cache/qv while it runs, and the next
        start shows a directory made before the first."""
        with workspace(self, PLAIN) as ws:
            old = Tree(ws.drive)
            tree_file = os.path.join(ws.drive, "TREEBASE.QVD")
            with open(tree_file, "wb") as f:
                f.write(old.file_bytes())
            two_hours_ago = time.time() - 7200
            os.utime(tree_file, (two_hours_ago, two_hours_ago))
            os.mkdir(os.path.join(ws.drive, "games", "newer"))
            start = os.path.join(ws.drive, "docs")
            self.start_bash(ws, start)
            self.expect_screen(ws, View.at(old, old.index_of_host(start)),
                               "the tree of the old file")
            ws.tmux.keys("Escape")
            self.assertEqual(self.finish_bash(ws), start)

            stem = "".join(chr(b) if chr(b).isalnum() or chr(b) in "._-"
                           else f"%{b:02X}" for b in ws.drive.encode())
            lock = os.path.join(ws.home, ".cache", "qv", stem + ".lock")
            with open(lock) as f:
                def refresh_ended():
                    try:
                        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                        return True
                    except BlockingIOError:
                        return False
                wait_until("the refresh to end", refresh_ended, timeout=60)
            new = Tree(ws.drive)
            self.assertIn("newer", [e.name for e in new.entries])
            self.assertEqual(read(tree_file, "rb"), new.file_bytes())
            self.run_and_quit(ws, "the refreshed tree")
class HomeNames(QvTest):
    def test_home_shown_as_spelled(self):
        """A home's directories are shown as the file system spells them,
        case and accents kept; a name too long, or of other characters, by
        its first characters, "~" and a tag; dot directories, files and
        links left out. The tree file holds the names in code page 437, and
        a second walk gives the same names."""
        with workspace(self, HOME) as ws:
            os.symlink("Music", os.path.join(ws.drive, "link"))
            tree = Tree(ws.drive)
            start_direct(ws)
            view = View(tree)
            s = self.expect_screen(ws, view, "the first screen")
            shown = "\n".join(s.rows)
            for spelled in ["Documents", "Taxes 2025", "Letters", "Music",
                            "node_modules", "Caf\u00e9", "README.d",
                            "Miles Davis"]:
                self.assertIn("\u2500" + spelled + "\n", shown + "\n")
            for prefix in ["Jazz Cl", "Jazz Cl", ""]:
                self.assertRegex(shown, f"\u2500{prefix}{TAG}\n")
            self.assertEqual(len(re.findall(f"\u2500Jazz Cl{TAG}\n", shown)), 2)
            for hidden in [".config", "qv", "notes.txt", "link"]:
                self.assertNotIn("\u2500" + hidden + "\n", shown + "\n")
            self.end_direct(ws)
            saved = read(os.path.join(ws.drive, "TREEBASE.QVD"), "rb")
            self.assertIn(b"\x01\x00\x05Caf\x82\x00", saved)
            self.assertEqual(saved, tree.file_bytes())
            # Walked again: the same names.
            start_direct(ws, argv=[QV_BIN, "--rescan"])
            self.expect_screen(ws, View(tree), "the screen of a second walk")
            self.end_direct(ws)
            self.assertEqual(read(os.path.join(ws.drive, "TREEBASE.QVD"), "rb"),
                             saved)

    def test_text_starts_on_the_nearest_match(self):
        """qv TEXT starts as if TEXT had been typed on the first screen: the
        bar on the nearest match, the text that matched in the search field;
        a character that matches no more empties the field, and the next
        starts a new search."""
        cases = [("a text that matches", ["READ"], "READ"),
                 ("one that stops matching", ["READX"], "READX"),
                 ("the rest starts anew", ["READXD"], "READXD"),
                 ("after --", ["--", "RE"], "RE")]
        for name, args, typed in cases:
            with self.subTest(name), workspace(self, HOME) as ws:
                tree = Tree(ws.drive)
                start = os.path.join(ws.drive, "Documents", "Letters")
                view = View.at(tree, tree.index_of_host(start))
                for ch in typed:
                    view.type(ch)
                start_direct(ws, cwd=start, argv=[QV_BIN] + args)
                self.expect_screen(ws, view, "the first screen after TEXT")
                self.end_direct(ws)


class NoTerminal(QvTest):
    def check_refusal(self, ws, status, out, err):
        self.assertNotEqual(status, 0)
        self.assertEqual(out, "")
        self.assertRegex(err, r"^[^\n]*\S[^\n]*\n$")
        self.assertEqual(os.listdir(ws.drive), ["alpha"])
        self.assertFalse(os.path.exists(ws.path("cwd")))

    def test_without_a_controlling_terminal(self):
        """With no /dev/tty qv says so on one line of stderr, fails, and
        touches no file."""
        with workspace(self, {"alpha": {}}) as ws:
            r = subprocess.run([QV_BIN], stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=10,
                               start_new_session=True, cwd=ws.drive,
                               env=ws.env(QV_CWD_FILE=ws.path("cwd")))
            self.check_refusal(ws, r.returncode, r.stdout, r.stderr)

    def test_terminal_without_cursor_addressing(self):
        """A terminal that cannot place the cursor is refused the same
        way."""
        with workspace(self, {"alpha": {}}) as ws:
            start_direct(ws, env=ws.env(TERM="dumb",
                                        QV_CWD_FILE=ws.path("cwd")))
            status = wait_direct_end(ws)
            self.check_refusal(ws, status, read(ws.in_run("stdout")),
                               read(ws.in_run("stderr")))


def all_tests():
    loader = unittest.TestLoader()
    suite = unittest.TestSuite()
    for cls in (FirstScreen, Moving, TreeFile, HomeNames, ShellWrapper,
                NoTerminal):
        suite.addTests(loader.loadTestsFromTestCase(cls))
    return suite


def flat(suite):
    for t in suite:
        if isinstance(t, unittest.TestSuite):
            yield from flat(t)
        else:
            yield t


def main(argv):
    tests = list(flat(all_tests()))
    if argv[1:] == ["--list"]:
        for t in tests:
            print(t.id().rsplit(".", 1)[-1])
        return 0
    if not shutil.which("tmux"):
        print("qv_e2e: tmux is not installed (tools/setup.sh installs it)",
              file=sys.stderr)
        return 1
    if not os.access(QV_BIN, os.X_OK):
        print(f"qv_e2e: no program at {QV_BIN}", file=sys.stderr)
        return 1
    wanted = set(argv[1:])
    suite = unittest.TestSuite(t for t in tests
                               if not wanted
                               or t.id().rsplit(".", 1)[-1] in wanted)
    if wanted and suite.countTestCases() != len(wanted):
        print(f"qv_e2e: unknown test among {sorted(wanted)}", file=sys.stderr)
        return 1
    # Nothing may outlive a test run that hangs: ctest's own timeout is
    # longer than this one.
    def overdue(*_):
        raise TimeoutError("the end-to-end run took too long")
    signal.signal(signal.SIGALRM, overdue)
    signal.alarm(100)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
