#!/usr/bin/env python3
"""End-to-end tests of qv on the Linux terminal: the program runs in a tmux
pane on a directory tree each test makes, keys are typed with send-keys and
the screen is read with capture-pane. What the screens show is qv's on any
machine: each must be, cell for cell, the screen of qv on the test machine
over the same tree and keys (e2e_expect). The tests are of what is the Linux
target's own: how a host folder becomes a drive (the walk, the names, the
tree file in the folder), the glyphs and colours on the terminal, the keys
from it, its size, its restoring, and the shell that gets the directory.

    qv_e2e.py --list           names of the tests
    qv_e2e.py NAME...          runs those tests (all when none is named)

QV_E2E_BIN names the qv program, QV_E2E_EXPECT e2e_expect and
QV_E2E_SHELL_DIR the folder of the shell wrappers (default: build/qv,
build/e2e_expect and shell/ of this checkout).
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
    EXPECT, QV_BIN, SHELL_DIR, TITLE, Workspace, find_descendant, read, resize,
    start_direct, wait_direct_end, wait_until)

# The tag of a shortened name: "~", a letter, three letters or digits.
# Names of every kind, in full: ASCII of 1, 12, 13, 40 and 255 bytes,
# spaces, other scripts, a mark composed and decomposed, bytes that are no
# UTF-8 (a surrogate escape here, the byte FF on the disk) and a name of the
# form earlier builds gave short forms.
LONG40 = "a-directory-name-of-forty-characters-xyz"
LONG255 = "L" * 255
NAMES = {
    "x": {},
    "twelve.chars": {},
    "thirteen.char": {"inner": {}},
    LONG40: {},
    LONG255: {},
    "Taxes 2025": {},
    "\u0424\u043e\u0442\u043e": {},                    # Фото
    "\u03a3\u039f\u03a6\u038a\u0391": {},              # ΣΟΦΊΑ
    "\u5199\u771f": {},                                # 写真
    "Re\u0301sume\u0301": {},                           # Résumé, decomposed
    "Caf\u00e9": {},                                    # composed
    "bad\udcffname": {},
    "abc~wxyz": {},
}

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

# A small drive of short names.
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
    """About 80 entries: a few pages of tree window, several levels."""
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


def oracle_keys(steps):
    """The oracle's keys for steps of keys and (columns, rows) resizes."""
    return [resize(*s) if isinstance(s, tuple) else s for s in steps]


def entry_name(host):
    """The last name of a host path, as the fixtures' short names are shown."""
    return os.path.basename(host)


class QvTest(unittest.TestCase):
    maxDiff = None

    def follow(self, ws, exp, keys):
        """Waits for the oracle's first screen, then types each key (or
        resizes the terminal, for a key (columns, rows)) and waits for the
        oracle's screen after it; returns the last screen seen."""
        s = ws.tmux.wait_for("the first screen", exp.screens[0])
        for n, key in enumerate(keys):
            if isinstance(key, tuple):
                ws.tmux.resize(*key)
            else:
                ws.tmux.send(key)
            s = ws.tmux.wait_for(f"the screen after key {n + 1}, {key!r}",
                                 exp.screens[n + 1])
        return s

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
        self.assertFalse(any(TITLE in r for r in s.rows), s.text())

    def run_and_quit(self, ws, what):
        """A run that waits for the first screen of the drive as it is now
        and quits with Esc; returns what the oracle expected."""
        exp = ws.expect()
        start_direct(ws)
        ws.tmux.wait_for(what, exp.screens[0])
        self.end_direct(ws)
        return exp


class FirstScreen(QvTest):
    def test_first_screen(self):
        """Title, tree rows with their connectors and lines, status line,
        search field and key bar, with the bar on the working directory:
        code page 437 as Unicode, the attributes as colours."""
        cases = [
            # name, working directory, extra environment, colours, ASCII stand-ins
            ("drive root", "", {}, True, False),
            ("working directory two levels down", "alpha/two", {}, True, False),
            ("NO_COLOR: the bar in reverse video", "gamma/x", {"NO_COLOR": "1"},
             False, False),
            ("C locale: ASCII stand-ins", "alpha", {"LANG": "C"}, True, True),
        ]
        for name, cwd, extra, colours, ascii_only in cases:
            with self.subTest(name), workspace(self, SMALL) as ws:
                ws.make_tree({"Long Directory Name": {}})
                os.symlink("alpha", os.path.join(ws.drive, "link"))
                here = os.path.join(ws.drive, cwd)
                exp = ws.expect(cwd=cwd)
                start_direct(ws, cwd=here, env=ws.env(**extra))
                s = ws.tmux.wait_for("the first screen", exp.screens[0],
                                     colours=colours, ascii_only=ascii_only)
                if ascii_only:
                    self.assertTrue(all(ord(c) < 127 for c in "".join(s.rows)),
                                    s.text())
                self.end_direct(ws)

    def test_sizes_of_terminal(self):
        """qv started in a terminal of 132 x 50 or 60 x 15 lays its screen
        out over the whole terminal: the window, the status line, the search
        field and the key bar where qv on the test machine of that size has
        them, through a page, a search and a step."""
        keys = ["NPage", "NPage", "a", "Down", "Up", "Space"]
        for size in [(132, 50), (60, 15)]:
            with self.subTest(size=size), workspace(self, big_tree()) as ws:
                exp = ws.expect(keys, size=size)
                start_direct(ws, size=size)
                self.follow(ws, exp, keys)
                self.end_direct(ws)

    def test_resized_during_a_run(self):
        """The terminal resized while qv waits for a key, 80 x 25 to
        132 x 50 to 60 x 15 and back: each time the screen is drawn anew at
        the new size, the bar on the entry it was on; the keys between go
        on from there."""
        steps = ["NPage", "Down", (132, 50), "NPage", "Down", (60, 15), "Up", "a",
                 (80, 25), "Down"]
        with workspace(self, big_tree()) as ws:
            exp = ws.expect(oracle_keys(steps))
            start_direct(ws)
            self.follow(ws, exp, steps)
            # A resize signal with the size unchanged still clears the
            # window: every row is drawn again, unchanged ones too.
            pid = wait_until("qv's process", lambda: find_descendant(
                ws.tmux.pane_pid(), os.path.basename(QV_BIN)))
            os.kill(pid, signal.SIGWINCH)
            time.sleep(0.3)  # time to take it, so the old screen is not what is seen
            ws.tmux.wait_for("the same screen after a resize signal", exp.screens[-1])
            self.end_direct(ws)

    def test_terminal_below_the_smallest_size(self):
        """Below 40 x 10 qv shows one line that says how big the terminal
        must be, and takes no key but Esc: keys typed meanwhile move
        nothing; enlarged, the screen is back with the bar where it was.
        Started that small, Esc ends the run."""
        with workspace(self, SMALL) as ws:
            steps = ["Down", (39, 10), "Down", "Enter", (40, 10), "Down"]
            exp = ws.expect(oracle_keys(steps))
            self.assertEqual(exp.screens[2].row(1).rstrip(), "qv needs at least 40 x 10")
            self.assertEqual(exp.screens[4].text(), exp.screens[2].text(),
                             "the keys typed on the small screen did nothing")
            start_direct(ws)
            self.follow(ws, exp, steps)
            self.end_direct(ws)
        with workspace(self, SMALL) as ws:
            exp = ws.expect([], size=(30, 8))
            start_direct(ws, size=(30, 8))
            ws.tmux.wait_for("the size line", exp.screens[0])
            ws.tmux.send("Escape")
            self.assertEqual(wait_direct_end(ws), 0)


class Moving(QvTest):
    def test_moving_keys(self):
        """Down, Up, Space, Right, Left, PgDn and PgUp from the terminal over
        a tree of several pages, the window scrolling at its edges; keys
        that cannot move at the ends of the list change nothing."""
        steps = ["Up", "Left", "PPage",            # at the root: no move
                 "Down", "Down", "Space", "Right", "Down", "Up", "Left",
                 "NPage", "Space", "Space", "NPage", "Up", "NPage", "NPage",
                 "NPage", "Space", "Down", "NPage",  # at the end: no move
                 "Left", "PPage", "PPage", "Up", "PPage", "PPage", "Left"]
        with workspace(self, big_tree()) as ws:
            exp = ws.expect(steps)
            self.assertGreater(len(exp.entries), 3 * 22)
            start_direct(ws)
            self.follow(ws, exp, steps)
            self.end_direct(ws)

    def test_quick_search(self):
        """Letters typed on the terminal go to the quick search and show in
        its field in upper case; Backspace, a movement key and a function
        key are keys of their own."""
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
                 "y",                  # past the whole name: emptied
                 "NPage"]              # to the last entry
        with workspace(self, layout) as ws:
            # From the last entry, a name that lies above it.
            entries = ws.expect().entries
            last = entry_name(entries[-1])
            steps.append(next(entry_name(e)[0] for e in entries[1:]
                              if entry_name(e)[0] != last[0]).lower())
            exp = ws.expect(steps)
            start_direct(ws)
            self.follow(ws, exp, steps)
            self.end_direct(ws)


class TreeFile(QvTest):
    def test_tree_file_written_in_drive_root(self):
        """The walk's tree is saved as \\TREEBASE.QVD in the drive's root
        folder: the magic, the root record, then one record per directory
        in the order shown."""
        with workspace(self, PLAIN) as ws:
            exp = ws.expect(cwd="tools/src")
            start_direct(ws, cwd=os.path.join(ws.drive, "tools", "src"))
            ws.tmux.wait_for("the first screen", exp.screens[0])
            self.end_direct(ws)
            data = read(os.path.join(ws.drive, "TREEBASE.QVD"), "rb")
            self.assertEqual(data[:7], b"Q2\x00\x00\x02\x5c\x00")
            self.assertEqual(data, exp.tree)
            self.assertFalse(os.path.exists(
                os.path.join(ws.drive, "tools", "src", "TREEBASE.QVD")))

    def test_second_run_loads_the_file(self):
        """A run with a usable tree file shows the tree of the file and does
        not walk: a directory made since stays out, the file unchanged."""
        with workspace(self, PLAIN) as ws:
            self.run_and_quit(ws, "the first run's screen")
            tree_file = os.path.join(ws.drive, "TREEBASE.QVD")
            saved = read(tree_file, "rb")
            os.mkdir(os.path.join(ws.drive, "games", "newer"))
            keys = ["Down", "Space", "Space"]
            exp = ws.expect(keys)
            self.assertNotIn(os.path.join(ws.drive, "games", "newer"), exp.entries)
            start_direct(ws)
            self.follow(ws, exp, keys)
            self.end_direct(ws)
            self.assertEqual(read(tree_file, "rb"), saved)

    def test_unusable_tree_file_causes_a_walk(self):
        """A file that cannot be loaded, whole or cut short, is not: the
        drive is walked (a new directory appears) and the file rewritten."""
        cases = [("a wrong magic", b"QX"), ("one byte", b"Q"), ("empty", b"")]
        for name, head in cases:
            with self.subTest(name), workspace(self, PLAIN) as ws:
                old = ws.expect().tree
                body = old[2:] if len(head) == 2 else b""
                tree_file = os.path.join(ws.drive, "TREEBASE.QVD")
                with open(tree_file, "wb") as f:
                    f.write(head + body)
                newer = os.path.join(ws.drive, "docs", "newer")
                os.mkdir(newer)
                exp = self.run_and_quit(ws, "the walked tree")
                self.assertIn(newer, exp.entries)
                self.assertEqual(read(tree_file, "rb"), exp.tree)

    def test_drive_a_keeps_no_tree_file(self):
        """On drive A: the drive is walked at every start and no tree file
        is read or written, in the drive nor elsewhere."""
        with workspace(self, PLAIN) as ws:
            env = ws.env(QV_DRIVES=f"A={ws.drive}")
            for n in range(2):
                exp = ws.expect(drive="A")
                start_direct(ws, env=env)
                ws.tmux.wait_for(f"run {n + 1} on A:", exp.screens[0])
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
        return os.fsdecode(read(ws.in_run("pwd"), "rb")).rstrip("\n")

    def enter_on(self, ws, start, want, path=None):
        """Runs qv through the bash function in the directory start (below
        the drive), moves the bar to the host directory want (Left to the
        root, then Space), checks the path shown matches path (when given)
        and presses Enter; returns the shell's directory afterwards, which
        must be the host folder of the oracle's directory."""
        entries = ws.expect(cwd=start).entries
        keys = ["Left"] * len(start.split("/")) + ["Space"] * entries.index(want)
        exp = ws.expect(keys + ["Enter"], cwd=start)
        self.start_bash(ws, os.path.join(ws.drive, start))
        s = self.follow(ws, exp, keys)
        if path is not None:
            self.assertRegex(s.rows[23], f"^{path} ")
        ws.tmux.keys("Enter")
        shell_dir = self.finish_bash(ws)
        self.assertEqual(shell_dir, exp.cwd_host)
        return shell_dir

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

    def test_enter_on_names_in_full(self):
        """Enter on a name of every kind, shown whole on its row and in the
        status line (a path too long for it shortened and cut with "…"),
        lands in that very directory."""
        # Cut at the status field's end, the search field's frame after it.
        cut = ("C:\\...\\" + LONG255)[:63] + "\u2026["
        cases = [  # host path, the path shown
            ("x", "C:\\x"),
            ("twelve.chars", "C:\\twelve.chars"),
            ("thirteen.char/inner", "C:\\thirteen.char\\inner"),
            (LONG40, "C:\\" + LONG40),
            (LONG255, cut),
            ("Taxes 2025", "C:\\Taxes 2025"),
            ("\u0424\u043e\u0442\u043e", "C:\\\u0424\u043e\u0442\u043e"),
            ("\u03a3\u039f\u03a6\u038a\u0391", "C:\\\u03a3\u039f\u03a6\u038a\u0391"),
            ("\u5199\u771f", "C:\\\u5199\u771f"),
            ("Re\u0301sume\u0301", "C:\\Re\u0301sume\u0301"),
            ("Caf\u00e9", "C:\\Caf\u00e9"),
            ("bad\udcffname", "C:\\bad\\xFFname"),
            ("abc~wxyz", "C:\\abc~wxyz")]
        for target, path in cases:
            with self.subTest(target[:20]), workspace(self, NAMES) as ws:
                want = os.path.join(ws.drive, target)
                self.assertEqual(self.enter_on(ws, "x", want, re.escape(path)),
                                 os.path.realpath(want))

    def test_names_found_by_typing(self):
        """The quick search finds each name by its first characters in
        either case, a composed character typed finds it decomposed, and a
        name continued with a space takes Space into the search; Space
        moves the bar where no name continues the text with a space."""
        cases = [  # keys, the path shown after them
            (list("TAXES 2"), "C:\\Taxes 2025"),
            (list("twelve.c"), "C:\\twelve.chars"),
            (list("THIRTEEN.C"), "C:\\thirteen.char"),
            (list("a-directory-name-of-forty"), "C:\\" + LONG40),
            (["\u0444", "\u043e"], "C:\\\u0424\u043e\u0442\u043e"),
            (["\u03c3", "\u03bf", "\u03c6"], "C:\\\u03a3\u039f\u03a6\u038a\u0391"),
            (["\u5199"], "C:\\\u5199\u771f"),
            (["r", "\u00e9"], "C:\\Re\u0301sume\u0301"),
            (["C", "A", "F", "\u00e9"], "C:\\Caf\u00e9"),
            (list("BAD\\XFF"), "C:\\bad\\xFFname"),
            (list("abc~w"), "C:\\abc~wxyz"),
        ]
        for keys, path in cases:
            with self.subTest("".join(keys)), workspace(self, NAMES) as ws:
                exp = ws.expect(keys)
                start_direct(ws)
                s = self.follow(ws, exp, keys)
                self.assertTrue(s.rows[23].startswith(path + " "), (keys, s.rows[23]))
                self.end_direct(ws)
        # "x" continues with no space: Space moves the bar on and empties
        # the search.
        with workspace(self, NAMES) as ws:
            exp = ws.expect(["x", "Space"])
            start_direct(ws)
            s = self.follow(ws, exp, ["x", "Space"])
            self.assertFalse(s.rows[23].startswith("C:\\x "), s.rows[23])
            self.end_direct(ws)

    def test_text_given_to_the_function_of_init(self):
        """The function qv --init prints passes TEXT on: qv starts on the
        match, and Enter leaves the shell there."""
        with workspace(self, HOME) as ws:
            exp = ws.expect(list("READ") + ["Enter"])
            self.start_bash(ws, ws.drive, BASH_INIT_SETUP, "qv READ")
            ws.tmux.wait_for("the bar on README.d", exp.screens[4])
            ws.tmux.keys("Enter")
            self.assertEqual(self.finish_bash(ws, "qv READ"),
                             os.path.join(ws.drive, "README.d"))
            self.assertEqual(exp.cwd_host, os.path.join(ws.drive, "README.d"))

    def test_leaving_without_enter_keeps_the_shells_directory(self):
        """Esc, and the signals that end qv, leave the shell where it was
        and the terminal restored."""
        cases = [("Esc", None), ("SIGTERM", signal.SIGTERM),
                 ("SIGHUP", signal.SIGHUP), ("SIGINT", signal.SIGINT)]
        keys = ["Down", "Space", "Space"]
        for name, sig in cases:
            with self.subTest(name), workspace(self, SMALL) as ws:
                start = os.path.join(ws.drive, "alpha")
                exp = ws.expect(keys, cwd="alpha")
                self.start_bash(ws, start)
                self.follow(ws, exp, keys)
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
            tree_file = os.path.join(ws.drive, "TREEBASE.QVD")
            with open(tree_file, "wb") as f:
                f.write(ws.expect().tree)
            two_hours_ago = time.time() - 7200
            os.utime(tree_file, (two_hours_ago, two_hours_ago))
            newer = os.path.join(ws.drive, "games", "newer")
            os.mkdir(newer)
            exp = ws.expect(cwd="docs")
            self.assertNotIn(newer, exp.entries)
            start = os.path.join(ws.drive, "docs")
            self.start_bash(ws, start)
            ws.tmux.wait_for("the tree of the old file", exp.screens[0])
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
            walked = ws.expect(no_tree_file=True)
            self.assertIn(newer, walked.entries)
            self.assertEqual(read(tree_file, "rb"), walked.tree)
            self.run_and_quit(ws, "the refreshed tree")


class HomeNames(QvTest):
    def test_home_shown_as_spelled(self):
        """A home's directories are shown as the file system spells them,
        whole, case and accents kept, in any script; dot directories, files
        and links left out. The tree file holds the names as the file
        system's bytes, and a second walk gives the same names."""
        with workspace(self, HOME) as ws:
            os.symlink("Music", os.path.join(ws.drive, "link"))
            exp = ws.expect()
            start_direct(ws)
            s = ws.tmux.wait_for("the first screen", exp.screens[0])
            shown = "\n".join(s.rows)
            for spelled in ["Documents", "Taxes 2025", "Letters", "Music",
                            "node_modules", "Caf\u00e9", "README.d",
                            "Miles Davis", "Jazz Classics", "Jazz Classical",
                            "\u0424\u043e\u0442\u043e"]:
                self.assertIn("\u2500" + spelled + "\n", shown + "\n")
            for hidden in [".config", "qv", "notes.txt", "link"]:
                self.assertNotIn("\u2500" + hidden + "\n", shown + "\n")
            self.end_direct(ws)
            saved = read(os.path.join(ws.drive, "TREEBASE.QVD"), "rb")
            self.assertIn(b"\x01\x00\x06Caf\xc3\xa9\x00", saved)
            self.assertIn(b"\x02\x00\x0eJazz Classics\x00", saved)
            self.assertEqual(saved, exp.tree)
            # Walked again: the same names.
            exp = ws.expect(no_tree_file=True)
            start_direct(ws, argv=[QV_BIN, "--rescan"])
            ws.tmux.wait_for("the screen of a second walk", exp.screens[0])
            self.end_direct(ws)
            self.assertEqual(read(os.path.join(ws.drive, "TREEBASE.QVD"), "rb"),
                             saved)

    def test_quick_search_takes_letters_in_either_case(self):
        """Typed letters find a home's names in either case; the search
        field shows them upper-cased. (The paths hold for any order of the
        listing: "M" may find Music or Miles Davis below it.)"""
        steps = [  # key, how the path on the status line begins, the field
            ("d", "C:\\Documents", "D"),
            ("O", "C:\\Documents", "DO"),
            ("Right", "C:\\Documents\\", ""),
            ("m", "C:\\Music", "M"),
            ("U", "C:\\Music", "MU"),
            ("s", "C:\\Music", "MUS"),
            ("Right", "C:\\Music\\Jazz Cl", ""),
            ("c", "C:\\Caf\u00e9", "C"),
            ("A", "C:\\Caf\u00e9", "CA"),
            ("f", "C:\\Caf\u00e9", "CAF"),
            ("x", "C:\\Caf\u00e9", ""),  # continues no name: the bar stays
            ("N", "C:\\node_modules", "N"),
            ("o", "C:\\node_modules", "NO"),
        ]
        with workspace(self, HOME) as ws:
            exp = ws.expect([k for k, _, _ in steps])
            start_direct(ws)
            ws.tmux.wait_for("the first screen", exp.screens[0])
            for n, (key, path, field) in enumerate(steps):
                ws.tmux.send(key)
                s = ws.tmux.wait_for(f"the screen after {key!r}", exp.screens[n + 1])
                status = s.rows[23].rstrip()
                self.assertTrue(status.startswith(path), (key, status))
                self.assertTrue(status.endswith("[" + field.ljust(13) + "]"), (key, status))
            self.end_direct(ws)

def all_tests():
    loader = unittest.TestLoader()
    suite = unittest.TestSuite()
    for cls in (FirstScreen, Moving, TreeFile, HomeNames, ShellWrapper):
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
    for program in (QV_BIN, EXPECT):
        if not os.access(program, os.X_OK):
            print(f"qv_e2e: no program at {program}", file=sys.stderr)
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
