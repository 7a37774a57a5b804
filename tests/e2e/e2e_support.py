"""Support for the end-to-end tests of qv: a private tmux server per test,
the pane's screen as characters and cell colours, and the screens qv must
show there, which qv itself gives when run on the test machine over the same
folder and keys (e2e_expect).
"""

import os
import re
import unicodedata
import shutil
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
QV_BIN = os.environ.get("QV_E2E_BIN") or os.path.join(HERE, "..", "..", "build", "qv")
EXPECT = os.environ.get("QV_E2E_EXPECT") or os.path.join(
    HERE, "..", "..", "build", "e2e_expect")
SHELL_DIR = os.environ.get("QV_E2E_SHELL_DIR") or os.path.join(HERE, "..", "..", "shell")

TITLE = "QV Change Directory Manager V1.5"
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


# --------------------------------------------------------------- oracle ----

class Expected:
    """What qv on the test machine showed and left for a folder and keys:
    screens[n] is the screen after n keys (screens[0] the first screen);
    tree the tree file it left (None: none); cwd and cwd_host the drive's
    current directory at the end and its host folder; entries the host
    folder of each entry of the tree list ("" for one without)."""

    def __init__(self, screens, tree, lines):
        self.screens = screens
        self.tree = tree
        self.cwd, self.cwd_host = lines[0], lines[1]
        self.entries = lines[2:]


def expect(folder, keys=(), cwd=None, drive="C", no_tree_file=False, size=(80, 25)):
    """Runs e2e_expect over the folder as it is now, from the host directory
    cwd (the folder's root by default), on a terminal of size (columns,
    rows), with the keys (one character typed, a tmux key name, or
    resize(cols, rows))."""
    with tempfile.TemporaryDirectory(prefix="qv-e2e-expect-") as tmp:
        screens = os.path.join(tmp, "screens")
        tree = os.path.join(tmp, "tree")
        cmd = [EXPECT, "--folder", folder, "--drive", drive, "--cwd", cwd or folder,
               "--size", "%dx%d" % size, "--screens", screens, "--tree", tree]
        if no_tree_file:
            cmd.append("--no-tree-file")
        r = subprocess.run(cmd + ["--"] + list(keys), capture_output=True, check=False)
        if r.returncode:
            raise AssertionError(f"e2e_expect failed: {r.stderr.decode(errors='replace')}")
        data = read(screens, "rb")
        shown, at = [], 0
        while at < len(data):
            screen = ExpectedScreen(data[at:])
            assert len(data) - at >= screen.size, "a cut screen from e2e_expect"
            shown.append(screen)
            at += screen.size
        saved = read(tree, "rb") if os.path.exists(tree) else None
        lines = [os.fsdecode(line) for line in r.stdout.split(b"\n")[:-1]]
        return Expected(shown, saved, lines)


# Code page 437 below 20h, as the PC shows those bytes (0 is a blank).
_LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
# The bytes shown as a blank.
BLANKS = (0x00, 0x20, 0xFF)


def glyph(byte):
    """The character a code page 437 byte stands for."""
    if byte < 0x20:
        return _LOW_GLYPHS[byte]
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


# The ANSI colour of each PC colour 0..7: the PC counts blue, green, red,
# ANSI red, green, blue; the bright colours 8..15 follow in the same order.
_ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def ansi(pc):
    return _ANSI_OF_PC[pc & 7] + (pc & 8)


def resize(cols, rows):
    """The key that stands for a resize of the terminal in expect's keys."""
    return f"resize:{cols}x{rows}"


class ExpectedScreen:
    """One screen of e2e_expect: its columns and rows, its cells of a code
    page 437 byte and an attribute, the cursor's column and row (1-based),
    and the text of each cell that shows more than a byte (a name's
    character beyond ASCII; "" for the second cell of a wide one). size is
    the bytes it took."""

    def __init__(self, data):
        self.cols, self.rows = data[0], data[1]
        cells = self.cols * self.rows * 2
        self.chars = data[2:2 + cells:2]
        self.attrs = data[3:2 + cells:2]
        self.cursor = (data[2 + cells], data[3 + cells])
        at = 4 + cells
        count = data[at] | data[at + 1] << 8
        at += 2
        self.texts = {}
        for _ in range(count):
            cell, wide_rest, length = data[at] | data[at + 1] << 8, data[at + 2], data[at + 3]
            self.texts[cell] = "" if wide_rest else data[at + 4:at + 4 + length].decode()
            at += 4 + length
        self.size = at

    def char(self, x, y):
        return self.chars[(y - 1) * self.cols + x - 1]

    def attr(self, x, y):
        return self.attrs[(y - 1) * self.cols + x - 1]

    def shows(self, x, y):
        """What the cell shows: its text, or the glyph of its byte."""
        cell = (y - 1) * self.cols + x - 1
        return self.texts[cell] if cell in self.texts else glyph(self.chars[cell])

    def row(self, y):
        return "".join(self.shows(x, y) for x in range(1, self.cols + 1))

    def text(self):
        return "\n".join(f"{y:2}|{self.row(y).rstrip(' ')}" for y in range(1, self.rows + 1))


def differences(want, seen, ascii_only=False, colours=True, size=None):
    """Where the pane's screen seen does not show want, as a list of texts
    (empty when it does), within the pane's size (columns, rows; want's own
    by default):
    - each cell's glyph: the character its byte stands for or, on a terminal
      without Unicode, a printable ASCII stand-in for each byte outside ASCII;
    - with colours, the colours of each cell the pane reports: the
      attribute's foreground (but on a blank) and background, PC colours in
      ANSI order, 8..15 bright; without, no colour at all, and in the tree
      window reverse video exactly on the cells whose attribute differs
      from the window's (the bar);
    - at want's size, the cursor where want has it, and shown."""
    full = (want.cols, want.rows)
    cols, rows = size or full
    found = []
    for y in range(1, rows + 1):
        got = seen.cells[y - 1] + [" "] * max(0, cols - len(seen.cells[y - 1]))
        for x in range(1, cols + 1):
            byte, ch = want.char(x, y), got[x - 1]
            if not ascii_only or 0x20 <= byte < 0x7F:
                ok = ch == want.shows(x, y)
            else:
                ok = "!" <= ch <= "~" or (ch == " " and byte in BLANKS) or (ch == "" and want.shows(x, y) == "")
            if not ok:
                found.append(f"({x},{y}) shows {ch!r} for {want.shows(x, y)!r}, byte {byte:02X}")
                break
        for x in range(1, cols + 1):
            look = seen.cell_looks[y - 1][x - 1] if x - 1 < len(seen.cell_looks[y - 1]) else None
            if look is None:        # a blank tmux does not report
                continue
            fg, bg, reverse = look
            attr = want.attr(x, y)
            if colours:
                shown = (bg, fg) if reverse else (fg, bg)
                wanted = (ansi(attr & 15), ansi(attr >> 4))
                if want.char(x, y) in BLANKS:   # its foreground is not seen
                    shown, wanted = shown[1], wanted[1]
                if shown != wanted:
                    found.append(f"({x},{y}) in colours {shown} for attribute {attr:02X}")
                    break
            else:
                in_window = 2 <= y <= want.rows - 2
                stands_out = in_window and attr != want.attr(1, 2)
                if fg is not None or bg is not None or (in_window and reverse != stands_out):
                    found.append(f"({x},{y}) seen as {look} for attribute {attr:02X}")
                    break
    if (cols, rows) == full and seen.cursor != want.cursor + (True,):
        found.append(f"cursor {seen.cursor}, expected {want.cursor} and shown")
    return found


# ---------------------------------------------------------------- tmux ----

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


# The largest pane a capture is read for.
MAX_COLS, MAX_ROWS = 255, 255


class Screen:
    """One capture of the pane: its text rows and, per cell, its look as
    (foreground, background, reverse video), the colours as numbers 0..15
    (or what else tmux reports) and None for the terminal's own; a cell's
    look is None where tmux printed nothing (blanks at a row's end)."""

    def __init__(self, text, styled, cursor):
        self.rows = (text.split("\n") + [""] * MAX_ROWS)[:MAX_ROWS]
        self.cursor = cursor            # (column, row, visible), 1-based
        self.looks = self._looks(styled)
        # Each row by the terminal's columns: a mark joins the character
        # before it, and a wide character's second column is "".
        self.cells, self.cell_looks = [], []
        for row, looks in zip(self.rows, self.looks):
            cells, cell_looks = [], []
            for ch, look in zip(row, looks + [None] * len(row)):
                if cells and unicodedata.category(ch) in ("Mn", "Me"):
                    cells[-1] += ch
                    continue
                cells.append(ch)
                cell_looks.append(look)
                if unicodedata.east_asian_width(ch) in ("W", "F"):
                    cells.append("")
                    cell_looks.append(look)
            self.cells.append(cells)
            self.cell_looks.append(cell_looks + [None] * MAX_COLS)

    @staticmethod
    def _colour(params, k):
        """The colour the SGR parameters give at k, and how many they take."""
        p = int(params[k] or 0)
        if p in (38, 48):
            if params[k + 1:k + 2] == ["5"]:
                return int(params[k + 2]), 3
            return ":".join(params[k:k + 5]), 5
        if p in (39, 49):
            return None, 1
        base = p % 10 + (8 if p >= 90 else 0)
        return base, 1

    @classmethod
    def _looks(cls, styled):
        fg, bg, rev = None, None, False
        grid = []
        for line in (styled.split("\n") + [""] * MAX_ROWS)[:MAX_ROWS]:
            cells = []
            pos = 0
            for m in list(SGR.finditer(line)) + [None]:
                chunk = line[pos:m.start() if m else len(line)]
                cells += [(fg, bg, rev)] * len(chunk)
                if m is None:
                    break
                pos = m.end()
                params = re.split("[;:]", m.group(1)) if m.group(1) else ["0"]
                k = 0
                while k < len(params):
                    p = int(params[k] or 0)
                    n = 1
                    if p == 0:
                        fg, bg, rev = None, None, False
                    elif p == 7:
                        rev = True
                    elif p == 27:
                        rev = False
                    elif 30 <= p <= 39 or 90 <= p <= 97:
                        fg, n = cls._colour(params, k)
                    elif 40 <= p <= 49 or 100 <= p <= 107:
                        bg, n = cls._colour(params, k)
                    k += n
            grid.append(cells[:MAX_COLS] + [None] * (MAX_COLS - len(cells[:MAX_COLS])))
        return grid

    def text(self):
        shown = list(self.rows)
        while shown and not shown[-1]:
            shown.pop()
        return "\n".join(f"{n + 1:2}|{r}" for n, r in enumerate(shown))


class Tmux:
    """A tmux server of its own, one window (80 x 25 unless asked) whose
    pane runs a command once the window has its size."""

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

    def start(self, argv, env, cwd, life=90, size=(80, 25)):
        """Runs argv in the pane with exactly env, from cwd. The command
        starts only when the window is of size (columns, rows), 80 x 25 by
        default, so that its first screen is drawn at that size; it is
        killed after life seconds whatever happens."""
        self.server_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                           "HOME": env.get("HOME", self.work),
                           "LANG": "C.UTF-8", "TERM": "xterm-256color"}
        gate = os.path.join(self.work, "gate")
        os.mkfifo(gate)
        script = 'read go < "$1"; cd "$2" || exit 1; shift 2; exec "$@"'
        cmd = ["timeout", "-s", "KILL", str(life), "sh", "-c", script, "sh",
               gate, cwd, "env", "-i"] + [f"{k}={v}" for k, v in env.items()]
        self.tmux("new-session", "-d", "-x", str(size[0]), "-y", str(size[1]), "-s", "e2e",
                  "--", *cmd + list(argv))
        self.started = True
        wait_until("the %d x %d window" % size,
                   lambda: self.tmux("display", "-p", "-t", "e2e",
                                     "#{window_width}x#{window_height}")
                   .strip() == "%dx%d" % size)
        fd = wait_until("the pane to wait at its gate",
                        lambda: _open_gate(gate))
        os.write(fd, b"go\n")
        os.close(fd)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "e2e", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "e2e", "-l", text)

    def send(self, key):
        """A character, typed, or a key by its tmux name."""
        if len(key) == 1:
            self.type(key)
        else:
            self.keys(key)

    def resize(self, cols, rows):
        self.tmux("resize-window", "-t", "e2e", "-x", str(cols), "-y", str(rows))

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

    def wait_for(self, what, want, **how):
        """Waits until the pane shows the expected screen want, as
        differences tells (how: its options); returns that screen."""
        def probe():
            s = self.capture()
            found = differences(want, s, **how)
            if not found:
                return s
            return Miss("; ".join(found[:8]) + "\n--- seen\n" + s.text()
                        + "\n--- expected\n" + want.text())
        return wait_until(what, probe)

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

    def expect(self, keys=(), cwd="", **how):
        """The oracle's run over the drive as it is now, from cwd (relative
        to the drive); how: the other options of expect."""
        return expect(self.drive, keys, os.path.join(self.drive, cwd), **how)

    def start(self, argv, env, cwd, size=(80, 25)):
        """Starts argv in a new tmux server, its window of size (columns,
        rows); env gets W, the run's folder."""
        if self.tmux:
            self.tmux.close()
        self.runs += 1
        self.run = self.mkdir(f"run{self.runs}")
        self.tmux = Tmux(self.run)
        env = dict(env)
        env["W"] = self.run
        self.tmux.start(argv, env, cwd, size=size)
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


def start_direct(ws, cwd=None, env=None, argv=None, size=(80, 25)):
    return ws.start(["sh", "-c", DIRECT, "sh"] + (argv or [QV_BIN]),
                    env or ws.env(), cwd or ws.drive, size=size)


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


