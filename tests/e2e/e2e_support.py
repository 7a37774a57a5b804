"""Support for the end-to-end tests of qv: a private tmux server per test,
the screen as text and cell colours, and a model of the tree that qv shows
for a host directory, from which the expected screens and tree file follow.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

QV_BIN = os.environ.get("QV_E2E_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "qv")
SHELL_DIR = os.environ.get("QV_E2E_SHELL_DIR") or os.path.join(
    os.path.dirname(__file__), "..", "..", "shell")

TITLE_ROW = "[-] QV Change Directory Manager V1.5"
KEY_BAR = (" F1 Help│F2 Rescan│F3 DRIVE│F4 Move│F5 Copy│F6 Ren│F7 Make"
           "│F8 Del│F9 Size│FA QCD")
WINDOW_ROWS = 22          # rows 2..23
POLL = 0.01               # seconds between two looks at the screen
TIMEOUT = 10.0            # the longest wait for one expected screen


class Timeout(AssertionError):
    pass


def wait_until(what, probe, timeout=TIMEOUT):
    """Calls probe() until it returns a true value, which is returned; on
    timeout raises with what and the last value probe gave."""
    end = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last and not isinstance(last, Miss):
            return last
        if time.monotonic() > end:
            detail = last.text if isinstance(last, Miss) else repr(last)
            raise Timeout(f"timed out waiting for {what}\n{detail}")
        time.sleep(POLL)


class Miss:
    """A false probe result that carries what was seen instead."""

    def __init__(self, text):
        self.text = text

    def __bool__(self):
        return False


# ------------------------------------------------------------ host tree ----

# The tag of a shortened name: "~", a letter, three letters or digits.
TAG = "~[a-hjkmnp-tv-z][0-9a-hjkmnp-tv-z]{3}"
SHORTENED = re.compile(f".*{TAG}$")


def name_cell(ch):
    """Whether a name may hold the character as it is: one with a code page
    437 cell, and none of the control characters, separators, the drive
    colon and the wildcards."""
    if ord(ch) < 0x20 or ch in "\x7f\\/:*?":
        return False
    try:
        ch.encode("cp437")
        return True
    except UnicodeEncodeError:
        return False


def shown_name(host_name):
    """(name, prefix): the name qv shows for a host name (bytes or str) that
    it keeps as spelled, else None and the characters its shortened form
    begins with, before "~" and the tag."""
    try:
        text = (host_name.decode("utf-8") if isinstance(host_name, bytes)
                else host_name)
        text.encode("utf-8")  # a str that os.scandir made of stray bytes fails
    except UnicodeError:
        text = None
    if (text is not None and 0 < len(text) <= 12
            and all(name_cell(c) for c in text) and not SHORTENED.match(text)):
        return text, None
    raw = host_name if isinstance(host_name, bytes) else os.fsencode(host_name)
    prefix = ""
    for ch in raw.decode("utf-8", "replace"):
        if len(prefix) == 7 or ch == "\ufffd" or not name_cell(ch):
            break
        prefix += ch
    return None, prefix


class Entry:
    def __init__(self, level, host_name, host):
        self.level = level
        # The name as shown; None for a shortened name until it is seen,
        # with the characters it begins with in prefix.
        self.name, self.prefix = shown_name(host_name)
        self.host = host      # real host path
        self.last = False


class Tree:
    """The tree list qv builds for a drive root: pre-order, each directory's
    subdirectories in the order the host lists them (as readdir gives them),
    dot names, files and symbolic links left out."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.entries = [Entry(0, "", self.root)]
        self.entries[0].name = "\\"
        self._walk(self.root, 1)
        for i, e in enumerate(self.entries):
            e.last = True
            for later in self.entries[i + 1:]:
                if later.level < e.level:
                    break
                if later.level == e.level:
                    e.last = False
                    break

    def _walk(self, path, level):
        with os.scandir(path) as it:
            found = [d for d in it
                     if not d.name.startswith(".")
                     and d.is_dir(follow_symlinks=False)]
        for d in found:
            self.entries.append(Entry(level, d.name, d.path))
            self._walk(d.path, level + 1)

    def __len__(self):
        return len(self.entries)

    def index_of_host(self, host):
        host = os.path.realpath(host)
        for i, e in enumerate(self.entries):
            if e.host == host:
                return i
        raise KeyError(host)

    def parent(self, i):
        for j in range(i - 1, -1, -1):
            if self.entries[j].level < self.entries[i].level:
                return j
        return None

    def path(self, i, drive="C"):
        """The DOS path of entry i as the status line shows it: whole up to
        63 characters, else the first four names, "\\..." and the last."""
        names = []
        j = i
        while j:
            names.append(self.entries[j].name)
            j = self.parent(j)
        names.reverse()
        full = f"{drive}:\\" + "\\".join(names)
        if len(full) < 64:
            return full
        return f"{drive}:\\" + "\\".join(names[:4] + ["...", names[-1]])

    def file_bytes(self):
        """\\TREEBASE.QVD as qv writes it for this tree."""
        out = bytearray(b"Q2")
        for e in self.entries:
            name = e.name.encode("cp437")
            out += e.level.to_bytes(2, "little") + bytes([len(name) + 1])
            out += name + b"\0"
        return bytes(out)

    def window(self, top):
        """The 22 text rows of the tree window drawn from entry top with the
        first level shown being 0, trailing blanks stripped. A shortened name
        not seen yet is its first characters and "?*" where its tag goes:
        compare with rows_match."""
        open_levels = set()
        rows = []
        for i, e in enumerate(self.entries):
            if e.last:
                open_levels.discard(e.level)
            elif e.level:
                open_levels.add(e.level)
            if i < top:
                continue
            if len(rows) == WINDOW_ROWS:
                break
            row = [" "] * 80
            for level in open_levels:
                if level <= 15:
                    row[4 * level + 1] = "│"
            x = 4 * e.level + 1
            if e.level:
                row[x:x + 4] = "└───" if e.last else "├───"
            text = "".join(row[:x + 4]) + (e.name if e.name else e.prefix + "?*")
            rows.append(text.rstrip())
        rows += [""] * (WINDOW_ROWS - len(rows))
        return rows


def row_pattern(want, ascii_only=False):
    """The regular expression a screen row must match: want literally, a
    tag where want ends in "?*", and, on a terminal without Unicode, any
    printable ASCII character in place of each line-drawing one."""
    tagged = want.endswith("?*")
    if tagged:
        want = want[:-2]
    out = "".join("[!-~]" if ascii_only and ord(c) > 126 else re.escape(c)
                  for c in want)
    if tagged:
        out += TAG
    return out


def rows_match(expected, seen, ascii_only=False):
    """Returns the first row number (0-based) where seen does not show what
    expected describes, or None when all rows match."""
    for n, (want, got) in enumerate(zip(expected, seen)):
        if isinstance(want, re.Pattern):
            if not want.fullmatch(got.ljust(80)):
                return n
        elif not re.fullmatch(row_pattern(want, ascii_only), got.rstrip()):
            return n
    return None


# ------------------------------------------------------------- browsing ----

class View:
    """Where the highlight stands: entry cur on screen row row (2..23), and
    the quick-search text. Moves follow the keys' rules."""

    def __init__(self, tree, cur=0, row=2):
        self.tree, self.cur, self.row, self.search = tree, cur, row, ""
        self.drive = "C"
        # Row 24 as the drawing order leaves it: the search frame drawn once
        # at start, the status written from column 1 at the start of every
        # turn (a shortened path of up to 71 characters reaches over the
        # frame), columns 66..78 redrawn with the search text at its end.
        self.row24 = list(" " * 64 + "[" + " " * 13 + "] ")

    def _status_over(self, row):
        status = self.tree.path(self.cur, self.drive)
        row[0:64] = " " * 64
        row[0:len(status)] = status
        return row

    def _end_turn(self):
        self.row24[65:78] = self.search.ljust(13)

    @classmethod
    def at(cls, tree, cur):
        """The view qv opens with on the working directory's entry cur: on
        its own row when that is row 12 or above, else on row 12."""
        return cls(tree, cur, cur + 2 if cur <= 10 else 12)

    def keys_to(self, goal):
        """Moves to entry goal: PgUp up to the root, then Space; returns the
        keys used."""
        keys = []
        while self.cur:
            keys.append("PPage")
            self.key("PPage")
        while self.cur < goal:
            keys.append("Space")
            self.key("Space")
        return keys

    @property
    def top(self):
        return self.cur - (self.row - 2)

    def _move(self, n):
        self.cur += n
        self.row = min(23, self.row + n) if n > 0 else max(2, self.row + n)

    def _same_level(self, step):
        level = self.tree.entries[self.cur].level
        j = self.cur + step
        while 0 <= j < len(self.tree):
            if self.tree.entries[j].level == level:
                return abs(j - self.cur)
            j += step
        return 1

    def key(self, key):
        """A key by its tmux name. Backspace is a character that continues
        no name; function keys only empty the search text."""
        if key == "BSpace":
            self.type("\x08")
            return
        self._status_over(self.row24)
        self._key(key)
        self._end_turn()

    def _key(self, key):
        last = len(self.tree) - 1
        self.search = ""
        if re.fullmatch(r"F([1-9]|10)", key):
            pass
        elif key in ("Space", "Right"):
            if self.cur < last:
                self._move(1)
        elif key == "Down":
            if self.cur < last:
                self._move(self._same_level(1))
        elif key == "Up":
            if self.cur > 0:
                self._move(-self._same_level(-1))
        elif key == "Left":
            if self.cur > 0:
                self._move(self.tree.parent(self.cur) - self.cur)
        elif key == "NPage":
            if self.cur < last and self.row == 23:
                self.cur = min(last, self.cur + 23)
            elif self.cur < last:
                n = min(23 - self.row, last - self.cur)
                self.cur += n
                self.row += n
        elif key == "PPage":
            if self.cur > 0 and self.row == 2:
                self.cur = max(0, self.cur - 23)
            elif self.cur > 0:
                self.cur -= self.row - 2
                self.row = 2
        else:
            raise ValueError(key)

    def type(self, ch):
        """A typed character: the nearest entry at or below the highlight
        whose name begins with the search text, else the nearest above it
        (the root only when highlighted); no match empties the text."""
        self._status_over(self.row24)
        self._type(ch)
        self._end_turn()

    def _type(self, ch):
        # Only a..z are made upper case.
        text = self.search + (ch.upper() if "a" <= ch <= "z" else ch)
        names = [e.name or "" for e in self.tree.entries]
        found = next((j for j in range(self.cur, len(names))
                      if names[j].startswith(text)), None)
        if found is None:
            found = next((j for j in range(self.cur - 1, 0, -1)
                          if names[j].startswith(text)), None)
        if found is None:
            self.search = ""
            return
        self.search = text
        if found != self.cur:
            self._move(found - self.cur)

    def learn_aliases(self, rows):
        """Takes the shortened names of the entries shown from the window rows
        of a screen that matched, so that later screens are known exactly."""
        for n, e in enumerate(self.tree.entries[self.top:self.top + 22]):
            if e.name is None:
                e.name = rows[n + 1][4 * e.level + 5:].rstrip()

    def screen(self):
        """The 25 expected text rows."""
        return ([TITLE_ROW] + self.tree.window(self.top)
                + [self.status_row()] + [KEY_BAR])

    def status_row(self):
        """Row 24 as a pattern of 80 columns: the path in columns 1..64, then
        the search field. Where a long path reaches over the field, each of
        those columns may show what the drawing order leaves there or the
        field itself (a path held to its 64 columns)."""
        status = self.tree.path(self.cur, self.drive)
        drawn = self._status_over(list(self.row24))
        held = status[:64].ljust(64) + "[" + self.search.ljust(13) + "] "
        return re.compile("".join(
            re.escape(a) if a == b else f"[{re.escape(a)}{re.escape(b)}]"
            for a, b in zip(drawn, held)))

    def bar(self):
        """(row, first column) of the highlight bar, 1-based."""
        return self.row, 4 * self.tree.entries[self.cur].level + 6


# ---------------------------------------------------------------- tmux ----

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


class Screen:
    """One capture of the pane: 25 text rows and, per cell, the effective
    background (reverse video taken into account), None where tmux printed
    nothing (blank cells at a row's end)."""

    def __init__(self, text, styled, cursor):
        self.rows = (text.split("\n") + [""] * 25)[:25]
        self.cursor = cursor            # (column, row, visible), 1-based
        self.bg = self._backgrounds(styled)

    @staticmethod
    def _backgrounds(styled):
        fg, bg, rev = "d", "d", False
        grid = []
        for line in (styled.split("\n") + [""] * 25)[:25]:
            cells = []
            pos = 0
            for m in list(SGR.finditer(line)) + [None]:
                chunk = line[pos:m.start() if m else len(line)]
                cells += [("reverse", fg) if rev else bg] * len(chunk)
                if m is None:
                    break
                pos = m.end()
                params = [p for p in re.split("[;:]", m.group(1))] or ["0"]
                k = 0
                while k < len(params):
                    p = int(params[k] or 0)
                    if p == 0:
                        fg, bg, rev = "d", "d", False
                    elif p == 7:
                        rev = True
                    elif p == 27:
                        rev = False
                    elif 30 <= p <= 37 or 90 <= p <= 97:
                        fg = str(p)
                    elif p == 39:
                        fg = "d"
                    elif 40 <= p <= 47 or 100 <= p <= 107:
                        bg = str(p)
                    elif p == 49:
                        bg = "d"
                    elif p in (38, 48):
                        n = 3 if params[k + 1:k + 2] == ["5"] else 5
                        value = ":".join(params[k:k + n])
                        if p == 38:
                            fg = value
                        else:
                            bg = value
                        k += n - 1
                    k += 1
            grid.append(cells[:80] + [None] * (80 - len(cells[:80])))
        return grid

    def text(self):
        return "\n".join(f"{n + 1:2}|{r}" for n, r in enumerate(self.rows))

    def marked_cells(self):
        """{row: [columns]} of the tree-window cells whose background differs
        from the window's own (the cell at column 1, row 2), 1-based."""
        window_bg = self.bg[1][0]
        marked = {}
        for y in range(1, 23):
            cols = [x + 1 for x, b in enumerate(self.bg[y])
                    if b is not None and b != window_bg]
            if cols:
                marked[y + 1] = cols
        return marked


class Tmux:
    """A tmux server of its own, one 80 x 25 window whose pane runs a command
    once the window has its size."""

    def __init__(self, work):
        self.work = work
        # A socket inside the run's folder: private, and gone with it.
        self.socket = os.path.join(work, "tmux.sock")
        self.conf = os.path.join(work, "tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g default-terminal xterm-256color\n"
                    "set -g history-limit 100\n"
                    "set -g status off\n")
        self.started = False

    def tmux(self, *args, check=True):
        r = subprocess.run(["tmux", "-S", self.socket, "-f", self.conf, *args],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True, env=self.server_env)
        if check and r.returncode:
            raise AssertionError(f"tmux {args[0]} failed: {r.stderr.strip()}")
        return r.stdout

    def start(self, argv, env, cwd, life=90):
        """Runs argv in the pane with exactly env, from cwd. The command
        starts only when the window is 80 x 25, so that its first screen is
        drawn at that size; it is killed after life seconds whatever
        happens."""
        self.server_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                           "HOME": env.get("HOME", self.work),
                           "LANG": "C.UTF-8", "TERM": "xterm-256color"}
        gate = os.path.join(self.work, "gate")
        os.mkfifo(gate)
        script = 'read go < "$1"; cd "$2" || exit 1; shift 2; exec "$@"'
        cmd = ["timeout", "-s", "KILL", str(life), "sh", "-c", script, "sh",
               gate, cwd, "env", "-i"] + [f"{k}={v}" for k, v in env.items()]
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "e2e",
                  "--", *cmd + list(argv))
        self.started = True
        wait_until("the 80 x 25 window",
                   lambda: self.tmux("display", "-p", "-t", "e2e",
                                     "#{window_width}x#{window_height}")
                   .strip() == "80x25")
        fd = wait_until("the pane to wait at its gate",
                        lambda: _open_gate(gate))
        os.write(fd, b"go\n")
        os.close(fd)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "e2e", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "e2e", "-l", text)

    def capture(self):
        text = self.tmux("capture-pane", "-p", "-t", "e2e")
        styled = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "e2e")
        x, y, flag = self.tmux("display", "-p", "-t", "e2e",
                               "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return Screen(text.rstrip("\n"), styled.rstrip("\n"),
                      (int(x) + 1, int(y) + 1, flag == "1"))

    def wait_screen(self, what, check, timeout=TIMEOUT):
        """Waits until check(screen) is true; returns that screen."""
        def probe():
            s = self.capture()
            return s if check(s) else Miss(s.text())
        return wait_until(what, probe, timeout)

    def pane_pid(self):
        return int(self.tmux("display", "-p", "-t", "e2e", "#{pane_pid}"))

    def close(self):
        if self.started:
            self.tmux("kill-server", check=False)
            self.started = False


def _open_gate(path):
    try:
        return os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return None


def children(pid):
    """Process ids of the children of pid."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


class Workspace:
    """A temporary directory holding HOME, the drive root C: and the files a
    test reads back; removed with its tmux servers at the end. Each run of a
    program gets a tmux server and a folder of its own (self.run)."""

    def __init__(self, name):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix=f"qv-e2e-{name}-"))
        self.home = self.mkdir("home")
        self.drive = self.mkdir("drive")
        self.runs = 0
        self.tmux = None
        self.run = None

    def mkdir(self, rel):
        path = os.path.join(self.dir, rel)
        os.makedirs(path, exist_ok=True)
        return path

    def path(self, rel):
        return os.path.join(self.dir, rel)

    def make_tree(self, layout, base=None):
        """layout: nested dict of host names; a value of None makes a file."""
        base = base or self.drive
        for name, sub in layout.items():
            p = os.path.join(base, name)
            if sub is None:
                with open(p, "w") as f:
                    f.write("x")
            else:
                os.makedirs(p, exist_ok=True)
                self.make_tree(sub, p)

    def env(self, **extra):
        """The environment of a run: HOME, PATH, TERM, LANG and QV_DRIVES
        with C: on the drive root; extra adds to it, None removes."""
        env = {"HOME": self.home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "TERM": "xterm-256color", "LANG": "C.UTF-8",
               "QV_DRIVES": f"C={self.drive}"}
        for k, v in extra.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env

    def start(self, argv, env, cwd):
        """Starts argv in a new tmux server; env gets W, the run's folder."""
        if self.tmux:
            self.tmux.close()
        self.runs += 1
        self.run = self.mkdir(f"run{self.runs}")
        self.tmux = Tmux(self.run)
        env = dict(env)
        env["W"] = self.run
        self.tmux.start(argv, env, cwd)
        return self.tmux

    def in_run(self, rel):
        return os.path.join(self.run, rel)

    def close(self):
        if self.tmux:
            self.tmux.close()
        shutil.rmtree(self.dir, ignore_errors=True)


# A direct run: qv's output goes to files, the terminal state is taken
# before and after, and the exit status is kept; the pane stays open after
# qv ends, so that the restored screen can be looked at.
DIRECT = r'''
printf 'BEFORE-QV\n'
stty -g > "$W/stty.before"
"$@" > "$W/stdout" 2> "$W/stderr"
status=$?
stty -g > "$W/stty.after"
echo $status > "$W/status.tmp" && mv "$W/status.tmp" "$W/status"
printf 'AFTER-QV\n'
exec sleep 120
'''


def start_direct(ws, cwd=None, env=None, argv=None):
    return ws.start(["sh", "-c", DIRECT, "sh"] + (argv or [QV_BIN]),
                    env or ws.env(), cwd or ws.drive)


def wait_direct_end(ws):
    """Waits until a direct run has ended; returns its exit status."""
    status = ws.in_run("status")
    wait_until("qv to end", lambda: os.path.exists(status))
    with open(status) as f:
        return int(f.read())


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def find_descendant(pid, name):
    """The pid of the process running the program name among the
    descendants of pid, or None."""
    todo = children(pid)
    while todo:
        kid = todo.pop(0)
        try:
            if os.path.basename(os.readlink(f"/proc/{kid}/exe")) == name:
                return kid
        except OSError:
            pass
        todo += children(kid)
    return None


