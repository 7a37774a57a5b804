"""The DOS tests: NAMESPLI.COM and QV.COM in DOSBox, headless.

QV.COM runs under KEYFEED.COM, which feeds it scripted keys through int 16h
and appends the 4000 bytes of screen memory to a file before each key (and,
when a test asks, at each search the program makes through int 21h). The
same tree and keys are run through qv on the test machine (dos_expect), and
each screen must match cell for cell, characters and attributes; so must
the tree file QV.COM writes and the directory it leaves current.

Each test runs in its own temporary folder: the drive qv works on is a
folder mounted as C: (or A:), the programs and the files the tests read
back lie in a second folder mounted as T:.

    dos_tests.py --list     names of the tests
    dos_tests.py NAME       runs one; exit status 77 when DOSBox is missing
"""

import ast
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "..", "build")
DOS_DIR = os.environ.get("QV_DOS_DIR") or os.path.join(BUILD, "dos")
EXPECT = os.environ.get("QV_DOS_EXPECT") or os.path.join(BUILD, "dos_expect")
DOSBOX = os.environ.get("QV_DOSBOX") or shutil.which("dosbox")
SKIPPED = 77
DOSBOX_TIMEOUT = 240

# ------------------------------------------------------------------ keys ----

ESC = (0x01, 0x1B)
ENTER = (0x1C, 0x0D)
SPACE = (0x39, 0x20)
UP = (0x48, 0x00)
DOWN = (0x50, 0x00)
LEFT = (0x4B, 0x00)
RIGHT = (0x4D, 0x00)
PGUP = (0x49, 0x00)
PGDN = (0x51, 0x00)
GREY_DOWN = (0x50, 0xE0)     # the separate cursor block
CTRL_C = (0x2E, 0x03)
F1 = (0x3B, 0x00)

def _us_key_rows():
    """The rows of keys of a US keyboard, as (first scan code, unshifted,
    shifted), from the table the test machine and the Linux target use."""
    path = os.path.join(HERE, "..", "..", "platform", "common", "us_keys.h")
    with open(path) as f:
        text = f.read()
    string = r'"((?:[^"\\]|\\.)*)"'
    rows = [(int(scan, 16), ast.literal_eval('"%s"' % plain), ast.literal_eval('"%s"' % shifted))
            for scan, plain, shifted in
            re.findall(r"\{(0x[0-9A-Fa-f]+),\s*" + string + r",\s*" + string + r"\}", text)]
    if not rows:
        raise RuntimeError("no rows of keys in " + path)
    return rows


_US_KEY_ROWS = _us_key_rows()


def typed(text):
    """The key presses that type text on a US keyboard."""
    keys = []
    for ch in text:
        for first, plain, shifted in _US_KEY_ROWS:
            row = plain if ch in plain else shifted
            if ch in row:
                keys.append((first + row.index(ch), ord(ch)))
                break
        else:
            raise ValueError("no key types %r" % ch)
    return keys


def key_script(keys, mode=0xFF, font=0, checks=0, stack_from=0, searches=0):
    data = b"KF" + bytes([mode, font, checks, searches]) + struct.pack("<HH", stack_from, len(keys))
    return data + b"".join(struct.pack("<BB", ch, scan) for scan, ch in keys)


REPORT = struct.Struct("<2sBBHHBBBBBBBBBBBBHHHBBBBHH")
REPORT_FIELDS = ("magic exit_code exit_type keys_read keys_total ran_dry mode rows "
                 "int23_back int24_back break_back int24_fail int24_no_fail int23_iret "
                 "int23_own int24_own break_during screens stack_low exec_error "
                 "mode_during page_during rows_during spare ticks_to_first_key ticks_to_end").split()


def read_report(path):
    with open(path, "rb") as f:
        data = f.read(REPORT.size)
    assert len(data) == REPORT.size, "a short report from KEYFEED: the run did not end"
    values = REPORT.unpack(data)
    report = dict(zip(REPORT_FIELDS, values))
    assert report["magic"] == b"KR", "no report from KEYFEED"
    return report


# ---------------------------------------------------------------- layout ----

def dos_layout():
    """Symbols of the linked QV.COM: value and size by name."""
    symbols = {}
    with open(os.path.join(DOS_DIR, "QV.SYM")) as f:
        for line in f:
            w = line.split()
            if len(w) == 4:
                symbols[w[3]] = (int(w[0], 16), int(w[1], 16))
            elif len(w) == 3:
                symbols[w[2]] = (int(w[0], 16), 0)
    return symbols


def stack_room_start():
    return dos_layout()["__heap_end"][0]


# --------------------------------------------------------------- screens ----

def screen_text(screen, size=(80, 25)):
    cols, rows = size
    lines = []
    for y in range(rows):
        row = screen[y * cols * 2:(y + 1) * cols * 2:2]
        lines.append("".join(chr(c) if 32 <= c < 127 else "." for c in row))
    return "\n".join(lines)


def compare_screens(actual, expected, what, size=(80, 25)):
    """Raises with the first screen and cells that differ; screens of size
    (columns, rows)."""
    cols, rows = size
    nbytes = cols * rows * 2
    if len(actual) % nbytes or len(expected) % nbytes:
        raise AssertionError("%s: screen files of %d and %d bytes" % (what, len(actual), len(expected)))
    n_act, n_exp = len(actual) // nbytes, len(expected) // nbytes
    for i in range(min(n_act, n_exp)):
        a = actual[i * nbytes:(i + 1) * nbytes]
        e = expected[i * nbytes:(i + 1) * nbytes]
        if a == e:
            continue
        cells = []
        for c in range(cols * rows):
            if a[2 * c:2 * c + 2] != e[2 * c:2 * c + 2]:
                cells.append("(%d,%d) DOS %02X/%02X, expected %02X/%02X" % (
                    c % cols + 1, c // cols + 1, a[2 * c], a[2 * c + 1], e[2 * c], e[2 * c + 1]))
        raise AssertionError("%s: screen %d of %d differs in %d cells: %s\n--- DOS\n%s\n--- expected\n%s"
                             % (what, i + 1, n_exp, len(cells), "; ".join(cells[:12]),
                                screen_text(a, size), screen_text(e, size)))
    if n_act != n_exp:
        raise AssertionError("%s: %d screens, expected %d" % (what, n_act, n_exp))


# -------------------------------------------------------------- fixtures ----

def make_tree(root, dirs=(), files=None):
    """Directories given as paths with "/" (parents made on the way), and
    files as {path: bytes}."""
    for d in dirs:
        os.makedirs(os.path.join(root, *d.split("/")), exist_ok=True)
    for path, content in (files or {}).items():
        full = os.path.join(root, *path.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content)


def tree_file(entries):
    """Tree file bytes for [(level, name)]."""
    data = b"Q2"
    for level, name in entries:
        raw = name.encode("ascii")
        data += struct.pack("<HB", level, len(raw) + 1) + raw + b"\0"
    return data


def tree_records(data):
    """[(level, name)] of tree file bytes."""
    assert data[:2] == b"Q2", "no tree file magic"
    out, at = [], 2
    while at + 3 <= len(data):
        level, length = struct.unpack_from("<HB", data, at)
        out.append((level, data[at + 3:at + 2 + length].decode("ascii")))
        at += 3 + length
    return out


def wide_tree(tops, subs):
    """tops directories in the root, each with subs subdirectories."""
    return ["D%03d/S%03d" % (t, s) for t in range(tops) for s in range(subs)] + \
        ["D%03d" % t for t in range(tops)]


def read(path, default=None):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


def copy_folder(src, dst):
    shutil.copytree(src, dst, symlinks=False)


# ------------------------------------------------------------- FAT image ----

class FatKind:
    """A FAT disk image as DOSBox mounts it: a hard disk of the geometry
    (bytes a sector, sectors, heads, cylinders) with its file system 63
    sectors in and no partition table, or, without a geometry, a 1.44 MB
    floppy."""

    def __init__(self, name, bits, root_entries, geometry=None, cluster_sectors=None):
        self.name = name
        self.bits = bits
        self.root_entries = root_entries
        self.geometry = geometry
        self.cluster_sectors = cluster_sectors
        self.offset = geometry[1] * geometry[0] if geometry else 0

    def at(self, image):
        """The image as mtools names it."""
        return "%s@@%d" % (image, self.offset) if self.offset else image


# A 16 MB hard disk of 32 cylinders, 16 heads and 63 sectors, and a floppy
# with its 224 root entries and clusters of one sector. DOSBox looks for the
# file system of a hard disk image without a partition table 63 sectors in.
FAT16_DISK = FatKind("FAT16", 16, 512, (512, 63, 16, 32))
FAT16_SMALL_CLUSTERS = FatKind("FAT16", 16, 512, (512, 63, 16, 32), cluster_sectors=1)
FAT12_FLOPPY = FatKind("FAT12", 12, 224)
FAT16_ROOT_ENTRIES = FAT16_DISK.root_entries
FAT_TOOLS = ("mkfs.fat", "mmd", "mcopy", "mdir", "mattrib", "minfo", "fsck.fat")


def mtools(*args):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")
    out = subprocess.run(list(args), env=env, capture_output=True, text=True, check=False)
    if out.returncode != 0:
        raise AssertionError("%s failed: %s" % (" ".join(args[:2]), out.stderr))
    return out.stdout


def fat_image(image, folder, kind):
    """A FAT image that holds the folder, each directory's entries in the
    order dos_expect lists them (directories by name, then files by name),
    so that its disk order is the test machine's."""
    options = ["-F", str(kind.bits), "-r", str(kind.root_entries)]
    if kind.cluster_sectors:
        options += ["-s", str(kind.cluster_sectors)]
    if kind.geometry:
        bytes_, sectors, heads, cylinders = kind.geometry
        total = sectors * heads * cylinders
        with open(image, "wb") as f:
            f.truncate(total * bytes_)
        mtools("mkfs.fat", *options, "--offset", str(sectors), "-h", str(sectors), "-S", str(bytes_),
               image, str((total - sectors) * bytes_ // 1024))
    else:
        mtools("mkfs.fat", "-C", *options, image, "1440")
    at = kind.at(image)

    def fill(host, dos):
        names = sorted(os.listdir(host))
        dirs = [n for n in names if os.path.isdir(os.path.join(host, n))]
        files = [n for n in names if n not in dirs]
        if dirs:
            mtools("mmd", "-i", at, *["%s/%s" % (dos, d) for d in dirs])
        for d in dirs:
            fill(os.path.join(host, d), "%s/%s" % (dos, d))
        if files:
            mtools("mcopy", "-i", at, *[os.path.join(host, n) for n in files], dos + "/")
    fill(folder, "::")


def image_entries(image, dos_dir="::", kind=FAT16_DISK):
    """Names in a directory of the image, in disk order."""
    lines = mtools("mdir", "-b", "-i", kind.at(image), dos_dir).split()
    return [line.rstrip("/").rsplit("/", 1)[1] for line in lines]


def image_space(image, kind):
    """(free clusters, bytes of a cluster) of the image."""
    info = mtools("minfo", "-i", kind.at(image))
    cluster = int(re.search(r"cluster size: (\d+) sectors", info).group(1)) * \
        int(re.search(r"sector size: (\d+)", info).group(1))
    free = mtools("mdir", "-i", kind.at(image), "::").strip().split("\n")[-1]
    return int(re.sub(r"[^0-9]", "", free.split("bytes free")[0])) // cluster, cluster


def image_files(image, kind, out):
    """Every file of the image, copied out into the folder out, as
    {path with "/": bytes}; directories as None."""
    os.makedirs(out)
    mtools("mcopy", "-s", "-n", "-m", "-i", kind.at(image), "::*", out)
    found = {}
    for top, dirs, files in os.walk(out):
        rel = os.path.relpath(top, out)
        for d in dirs:
            found[os.path.normpath(os.path.join(rel, d)).replace(os.sep, "/")] = None
        for name in files:
            found[os.path.normpath(os.path.join(rel, name)).replace(os.sep, "/")] = \
                read(os.path.join(top, name))
    return found


def fsck_report(image, kind, tmp):
    """What fsck.fat finds wrong with the image's file system: "" when
    nothing."""
    fs_only = os.path.join(tmp, "fs.img")
    with open(image, "rb") as f, open(fs_only, "wb") as g:
        f.seek(kind.offset)
        g.write(f.read())
    out = subprocess.run(["fsck.fat", "-n", fs_only], capture_output=True, text=True, check=False)
    return "" if out.returncode == 0 else out.stdout + out.stderr


# --------------------------------------------------------------- session ----

class QvRun:
    """One run of QV.COM in a session, and what the test machine expects."""

    def __init__(self, number, keys, start, files, screen, script_options):
        self.number = number
        self.keys = keys
        self.start = start
        self.files = files
        self.screen = screen        # (columns, rows) of the video mode
        self.script_options = script_options
        self.report = None
        self.screens = b""
        self.tree = None            # the tree file after the run, None: none
        self.cwd = None
        self.expected_screens = b""
        self.expected_tree = None
        self.expected_cwd = None
        self.expected_entries = None
        self.expected_scrolls = None    # (up, down) BIOS scrolls


class Session:
    """One DOSBox session over a drive folder: a list of commands, among them
    runs of QV.COM, executed by one DOSBox start; then the test machine runs
    the same QV.COM runs one after the other on a copy of the drive."""

    def __init__(self, tmp, drive="C", machine="svga_s3", cycles="max", mount_options="",
                 fat=None):
        self.tmp = tmp
        # The drive as a FAT image of that kind made from the folder, instead
        # of the folder itself; then, before DOSBox starts, prepare_image
        # (given the image) may change it.
        self.fat = fat
        self.image = os.path.join(tmp, "disk.img") if fat else None
        self.prepare_image = None
        self.drive = drive
        self.machine = machine
        self.cycles = cycles
        self.mount_options = mount_options
        self.folder = os.path.join(tmp, "drive")
        self.tools = os.path.join(tmp, "tools")
        os.makedirs(self.folder)
        os.makedirs(self.tools)
        for name in ("QV.COM", "NAMESPLI.COM", "KEYFEED.COM"):
            shutil.copy(os.path.join(DOS_DIR, name), self.tools)
        self.commands = []
        self.runs = []
        self.initial = None

    def command(self, line):
        self.commands.append(line)

    def qv(self, keys, start="\\", files=None, screen=(80, 25), **script_options):
        """A run of QV.COM from directory start of the drive, after the files
        ({name in the root: bytes}) have been put there, on a screen of
        (columns, rows), which the script's video mode and font make."""
        if self.initial is None:
            self.initial = os.path.join(self.tmp, "initial")
            copy_folder(self.folder, self.initial)
        run = QvRun(len(self.runs) + 1, keys, start, files or {}, screen, script_options)
        n = run.number
        with open(os.path.join(self.tools, "K%d.BIN" % n), "wb") as f:
            f.write(key_script(keys, **script_options))
        for i, (name, content) in enumerate(sorted(run.files.items())):
            with open(os.path.join(self.tools, "P%d_%d.BIN" % (n, i)), "wb") as f:
                f.write(content)
            self.command("COPY T:\\P%d_%d.BIN %s:\\%s > NUL" % (n, i, self.drive, name))
        # DOSBox takes at most 79 characters after the drive in one path, its
        # leading backslash counted, but keeps a current directory of 79
        # characters: the deepest ones are reached from the root.
        self.command("CD \\")
        if start.strip("\\"):
            self.command("CD %s" % start.strip("\\"))
        self.command("T:\\KEYFEED.COM T:\\K%d.BIN T:\\S%d.BIN T:\\R%d.BIN T:\\QV.COM" % (n, n, n))
        self.command("CD > T:\\C%d.TXT" % n)
        self.command("IF EXIST %s:\\TREEBASE.QVD COPY %s:\\TREEBASE.QVD T:\\T%d.QVD > NUL"
                     % (self.drive, self.drive, n))
        self.runs.append(run)
        return run

    def mount_command(self):
        """The mount of the drive; makes the image from the drive's folder."""
        if self.image is None:
            return "mount %s %s %s" % (self.drive, self.folder, self.mount_options)
        fat_image(self.image, self.initial, self.fat)
        if self.prepare_image:
            self.prepare_image(self.image)
        if not self.fat.geometry:
            return "imgmount %s %s -t floppy" % (self.drive, self.image)
        return "imgmount %s %s -size %s -t hdd" % (self.drive, self.image,
                                                   ",".join(str(n) for n in self.fat.geometry))

    def run_dosbox(self):
        conf = os.path.join(self.tmp, "dosbox.conf")
        lines = [
            "[sdl]", "output=surface", "[dosbox]", "machine=%s" % self.machine, "memsize=16",
            "[cpu]", "core=normal", "cputype=386", "cycles=%s" % self.cycles,
            "[mixer]", "nosound=true", "[speaker]", "pcspeaker=false", "[dos]", "xms=false",
            "ems=false", "umb=false", "[autoexec]",
            self.mount_command(),
            "mount T %s" % self.tools,
            "%s:" % self.drive,
        ] + self.commands + ["exit"]
        with open(conf, "w") as f:
            f.write("\n".join(lines) + "\n")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   HOME=self.tmp)
        subprocess.run([DOSBOX, "-conf", conf, "-noconsole", "-exit"], env=env, cwd=self.tmp,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=DOSBOX_TIMEOUT, check=False)
        for run in self.runs:
            n = run.number
            report = os.path.join(self.tools, "R%d.BIN" % n)
            if not os.path.exists(report):
                raise AssertionError("run %d of QV.COM left no report" % n)
            run.report = read_report(report)
            run.screens = read(os.path.join(self.tools, "S%d.BIN" % n), b"")
            run.tree = read(os.path.join(self.tools, "T%d.QVD" % n))
            run.cwd = read(os.path.join(self.tools, "C%d.TXT" % n), b"").decode("ascii").strip()

    def run_expected(self, mono=False, read_only=False):
        folder = os.path.join(self.tmp, "expect0")
        copy_folder(self.initial, folder)
        for run in self.runs:
            n = run.number
            for name, content in run.files.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(content)
            screens = os.path.join(self.tmp, "E%d.BIN" % n)
            tree = os.path.join(self.tmp, "E%d.QVD" % n)
            start = "%s:%s" % (self.drive, run.start if run.start.startswith("\\") else "\\" + run.start)
            cmd = [EXPECT, "--folder", folder, "--drive", self.drive, "--cwd", start,
                   "--keys", os.path.join(self.tools, "K%d.BIN" % n), "--screens", screens,
                   "--tree", tree, "--sym", os.path.join(DOS_DIR, "QV.SYM"),
                   "--size", "%dx%d" % run.screen]
            if mono:
                cmd.append("--mono")
            if read_only:
                cmd.append("--read-only")
            if self.image is not None:
                cmd += ["--root-entries", str(self.fat.root_entries)]
            out = subprocess.run(cmd, capture_output=True, text=True, check=False)
            if out.returncode != 0:
                raise AssertionError("dos_expect failed: %s" % out.stderr)
            lines = out.stdout.split("\n")
            run.expected_cwd = lines[0]
            run.expected_entries = int(lines[1])
            run.expected_scrolls = tuple(int(n) for n in lines[2].split())
            run.expected_screens = read(screens, b"")
            run.expected_tree = read(tree)
            # The next run starts from the drive as this one left it.
            target = os.path.join(folder, "TREEBASE.QVD")
            if run.expected_tree is None:
                if os.path.exists(target):
                    os.remove(target)
            else:
                with open(target, "wb") as f:
                    f.write(run.expected_tree)

    def run(self, mono=False, read_only=False):
        self.run_dosbox()
        self.run_expected(mono=mono, read_only=read_only)

    def check_runs(self, what):
        """Every run: ended normally with every key read, the same screens, tree
        file and current directory as on the test machine."""
        for run in self.runs:
            label = "%s, run %d" % (what, run.number)
            r = run.report
            assert r["exec_error"] == 0, "%s: EXEC failed with %d" % (label, r["exec_error"])
            assert r["exit_type"] == 0 and r["exit_code"] == 0, \
                "%s: ended with type %d code %d" % (label, r["exit_type"], r["exit_code"])
            assert r["keys_read"] == r["keys_total"] == len(run.keys) and not r["ran_dry"], \
                "%s: %d of %d keys read, ran dry %d" % (label, r["keys_read"], len(run.keys), r["ran_dry"])
            compare_screens(run.screens, run.expected_screens, label, run.screen)
            assert run.tree == run.expected_tree, "%s: tree file %s, expected %s" % (
                label, describe_tree(run.tree), describe_tree(run.expected_tree))
            assert run.cwd == run.expected_cwd, "%s: current directory %r, expected %r" % (
                label, run.cwd, run.expected_cwd)


def describe_tree(data):
    if data is None:
        return "none"
    try:
        records = tree_records(data)
    except AssertionError:
        return "%d bytes without magic" % len(data)
    return "%d bytes, %d records, first %s" % (len(data), len(records), records[:4])


def listing(folder):
    return sorted(os.listdir(folder))


# ----------------------------------------------------------------- tests ----

TESTS = {}


class Skipped(Exception):
    """A test that cannot run here."""


def test(fn):
    TESTS[fn.__name__] = fn
    return fn


@test
def namesplit_prints_its_report(tmp):
    s = Session(tmp)
    s.command("T:\\NAMESPLI.COM > T:\\OUT.TXT")
    s.run_dosbox()
    out = read(os.path.join(s.tools, "OUT.TXT"))
    assert out == b"F :TULO.EXE\r\n FN:qv \r\n FE:exe \r\n", "NAMESPLI.COM printed %r" % out


SAMPLE_DIRS = ["ZETA/Z2/DEEP/DEEPER.X", "ZETA/Z1", "ZETA/Z2/EMPTY", "ALPHA", "MIDDLE/M1",
               "MIDDLE/M2.EXT/INNER", "SYS_DIR", "0NUM", "LONGNAME.ABC/X"]
SAMPLE_FILES = {"COMMAND.COM": b"x" * 100, "ZETA/ZFILE.TXT": b"", "ALPHA/A.TXT": b"a"}


@test
def walk_writes_the_tree_file_of_the_test_machine(tmp):
    s = Session(tmp)
    make_tree(s.folder, SAMPLE_DIRS, SAMPLE_FILES)
    s.qv([ESC])
    s.run()
    s.check_runs("walk")
    records = tree_records(s.runs[0].tree)
    assert records[0] == (0, "\\") and len(records) == 16, records


@test
def screens_of_a_window_scrolled_and_shifted_by_fifteen_levels(tmp):
    s = Session(tmp)
    deep = "/".join("ABCDEFGHIJKLMNOPQRST")          # 20 levels, 40 characters of path
    make_tree(s.folder, [deep, "ABC/X"] + ["W%02d" % i for i in range(30)])
    # Down the chain to level 20 (the window shifts by 15 levels at level 16)
    # and back up to level 1; then down the 32 entries of level 1 (the window
    # scrolls a line at a time at row 23) and up again (at row 2), and pages.
    keys = [RIGHT] * 20 + [LEFT] * 19 + [DOWN] * 32 + [UP] * 32
    keys += [PGDN, PGDN, PGUP, GREY_DOWN, F1, SPACE, ESC]
    s.qv(keys)
    s.run()
    s.check_runs("scroll and shift")
    up, down = s.runs[0].expected_scrolls
    assert up > 0 and down > 0, "the window never scrolled: %d up, %d down" % (up, down)
    # The mark of a shifted window: the entry of the first level shown, with
    # its parent off the window to the left, gets a "\x11" in column 1.
    screens = s.runs[0].screens
    shifted = [i for i in range(len(keys)) for y in range(2, 24)
               if screens[i * 4000 + (y - 1) * 160] == 0x11]
    assert shifted, "no screen shows the window shifted"



@test
def the_walk_shows_the_main_screen_at_once_and_each_name_as_it_is_found(tmp):
    s = Session(tmp)
    make_tree(s.folder, SAMPLE_DIRS, SAMPLE_FILES)
    s.qv([ESC], searches=1)      # a screen at each search, and one before the key
    s.run()
    s.check_runs("walk screens")
    run = s.runs[0]
    names = [name for _, name in tree_records(run.tree)[1:]]
    screens = [run.screens[i:i + 4000] for i in range(0, len(run.screens), 4000)]
    assert len(screens) == 1 + len(names) + 1, len(screens)

    def text(screen, x, y, n):
        at = (y - 1) * 160 + (x - 1) * 2
        return bytes(screen[at:at + 2 * n:2]).decode("ascii")
    # Before the root is searched: the main screen and the box, empty.
    assert text(screens[0], 5, 1, 32) == "QV Change Directory Manager V1.5", screen_text(screens[0])
    assert text(screens[0], 30, 11, 21) == " DISK EXPLORE        ", screen_text(screens[0])
    assert text(screens[0], 34, 13, 14) == " " * 14, screen_text(screens[0])
    # Each directory is searched with its name in the box.
    for screen, name in zip(screens[1:], names):
        assert text(screen, 34, 13, 14) == name.ljust(14), (name, screen_text(screen))


@test
def quick_search_screens(tmp):
    s = Session(tmp)
    make_tree(s.folder, ["APPLE", "APRICOT/BANANA", "BAND/APEX", "BANANA.OLD", "CHERRY", "B_SIDE"])
    keys = [DOWN, DOWN] + typed("ban") + typed("d") + typed("x") + typed("ap") + [DOWN] + \
        typed("b") + typed("\\") + [ESC]
    s.qv(keys)
    s.run()
    s.check_runs("quick search")


@test
def status_line_shortened_and_enter_on_the_full_path(tmp):
    s = Session(tmp)
    path = "PROJECTS.OLD/ARCHIVE1.991/SOURCES0.ASM/LIBRARY1.SUB/BACKUP.BAK"
    make_tree(s.folder, [path, "PROJECTS.OLD/ARCHIVE1.991/SOURCES0.ASM/LIB2"])
    s.qv([RIGHT] * 4 + [DOWN, RIGHT, ENTER])
    s.run()
    s.check_runs("shortened status")
    assert s.runs[0].cwd == "C:\\" + path.replace("/", "\\"), s.runs[0].cwd
    last = s.runs[0].screens[-4000:]
    status = bytes(last[23 * 160:24 * 160:2]).decode("ascii")
    assert status.startswith("C:\\PROJECTS.OLD\\ARCHIVE1.991\\SOURCES0.ASM\\LIBRARY1.SUB\\...\\BACKUP.BAK"), status


@test
def monochrome_mode_7(tmp):
    s = Session(tmp, machine="hercules")
    make_tree(s.folder, SAMPLE_DIRS)
    s.qv([DOWN, RIGHT, RIGHT] + typed("m") + [PGDN, ESC])
    s.run(mono=True)
    s.check_runs("mode 7")
    r = s.runs[0].report
    assert r["mode_during"] == 7 and r["mode"] == 7, r


@test
def enter_leaves_the_highlighted_directory_current(tmp):
    s = Session(tmp)
    make_tree(s.folder, ["GAMES/ARCADE", "DOS", "TOOLS/BIN"])
    s.qv([RIGHT, DOWN, RIGHT, ENTER])
    s.run()
    s.check_runs("enter")
    assert s.runs[0].cwd == "C:\\GAMES\\ARCADE", s.runs[0].cwd


@test
def esc_goes_back_to_the_start_directory_below_the_root(tmp):
    s = Session(tmp)
    make_tree(s.folder, ["GAMES/ARCADE/OLD", "DOS", "TOOLS/BIN"])
    s.qv([DOWN, DOWN, ESC], start="\\GAMES\\ARCADE")      # walks: the walk ends in the root
    s.qv([UP, ESC], start="\\TOOLS\\BIN")                  # loads the tree file
    s.run()
    s.check_runs("esc")
    assert [r.cwd for r in s.runs] == ["C:\\GAMES\\ARCADE", "C:\\TOOLS\\BIN"], [r.cwd for r in s.runs]
    assert s.runs[0].tree is not None


# Start directories of 74, 80 and 82 characters, drive-qualified: DOSBox
# keeps up to 79 after "C:\\", and searches a directory of up to 75 only, so
# the two deepest lie in one of 75.
DEEP_PARENT = "/".join("DIRECTRY.%03d" % i for i in range(1, 6)) + "/LONGNAM.XY"
DEEP_STARTS = ["/".join("LEVEL%03d" % i for i in range(1, 9)), DEEP_PARENT + "/A",
               DEEP_PARENT + "/ABC"]


@test
def a_start_directory_of_up_to_79_characters_is_found_and_kept(tmp):
    s = Session(tmp)
    make_tree(s.folder, DEEP_STARTS + ["LEVEL001/OTHER", "DIRECTRY.001/OTHER"])
    starts = ["\\" + d.replace("/", "\\") for d in DEEP_STARTS]
    for start in starts:
        s.command("IF EXIST C:\\TREEBASE.QVD DEL C:\\TREEBASE.QVD")
        s.qv([UP, DOWN, ESC], start=start)       # walks: the walk ends in the root
        s.qv([UP, DOWN, ESC], start=start)       # loads the tree file
    # Enter on the deepest directory, from the root.
    s.qv([RIGHT] * 8 + [ENTER])
    # Enter on a directory of 79 characters that a stale tree file names and
    # the disk lacks: the directory stays the start.
    stale = [(level, name) for level, name in enumerate(["\\"] + DEEP_PARENT.split("/"))]
    stale += [(7, "A"), (7, "ABD")]
    s.qv([DOWN, ENTER], start=starts[1], files={"TREEBASE.QVD": tree_file(stale)})
    s.run()
    s.check_runs("deep start")
    assert [len(s.runs[2 * i].start) + 2 for i in range(3)] == [74, 80, 82]
    for run in s.runs[:6]:
        assert run.cwd == "C:" + run.start, (run.cwd, run.start)
        # The bar is on the start directory: its name ends the status line.
        status = bytes(run.screens[23 * 160:24 * 160:2]).decode("ascii")
        assert status[:64].rstrip().endswith("\\" + run.start.rsplit("\\", 1)[1]), status
    assert [r.cwd for r in s.runs[6:]] == ["C:" + starts[2], "C:" + starts[1]], [r.cwd for r in s.runs[6:]]


@test
def drive_a_is_walked_every_time_and_keeps_no_tree_file(tmp):
    s = Session(tmp, drive="A")
    # A tree file that would load is there, and is never read.
    decoy = tree_file([(0, "\\"), (1, "DECOY")])
    make_tree(s.folder, ["GAMES/ARCADE", "DOS"], {"TREEBASE.QVD": decoy})
    s.qv([DOWN, ENTER])
    s.qv([DOWN, DOWN, ENTER])
    s.run()
    s.check_runs("drive A:")
    assert [r.cwd for r in s.runs] == ["A:\\DOS", "A:\\GAMES"], [r.cwd for r in s.runs]
    assert read(os.path.join(s.folder, "TREEBASE.QVD")) == decoy
    assert listing(s.folder) == ["DOS", "GAMES", "TREEBASE.QVD"], listing(s.folder)


@test
def a_tree_file_that_loads_is_used_unchanged(tmp):
    s = Session(tmp)
    stored = tree_file([(0, "\\"), (1, "STORED"), (2, "INNER"), (1, "OTHER")])
    make_tree(s.folder, ["ONDISK/NOTSHOWN"], {"TREEBASE.QVD": stored})
    s.qv([DOWN, RIGHT, ENTER])
    s.run()
    s.check_runs("tree file used")
    assert read(os.path.join(s.folder, "TREEBASE.QVD")) == stored
    assert listing(s.folder) == ["ONDISK", "TREEBASE.QVD"], listing(s.folder)
    # The stored tree names a directory the disk lacks: the change fails and
    # the directory stays the start.
    assert s.runs[0].cwd == "C:\\", s.runs[0].cwd


@test
def a_bad_tree_file_leads_to_a_walk_and_a_new_file(tmp):
    s = Session(tmp)
    make_tree(s.folder, ["GAMES/ARCADE", "DOS"])
    root_alone = tree_file([(0, "\\")])
    for bad in (b"", b"Q", b"Q3" + root_alone[2:], b"X2" + root_alone[2:], b"Q2",
                b"Q2\x01\0\x02\\\0"):
        s.qv([DOWN, ESC], files={"TREEBASE.QVD": bad})
    s.run()
    s.check_runs("bad tree file")
    for run in s.runs:
        assert tree_records(run.tree) == [(0, "\\"), (1, "DOS"), (1, "GAMES"), (2, "ARCADE")]


@test
def a_tree_file_with_names_dos_cannot_have_leads_to_a_walk_and_a_new_file(tmp):
    # Tree files as the Linux build writes them: names longer than 8.3 (DOS
    # would cut TWELVECHARSX to TWELVECH), lower case (Proj, PROJ and proj
    # would all lead to PROJ), bytes DOS forbids in a name.
    s = Session(tmp)
    make_tree(s.folder, ["PROJ/SRC", "TWELVECH"])
    for names in (["TWELVECHARSX"], ["Proj", "PROJ", "proj"], ["NAME.LONG"], ["A+B"], ["A B "]):
        linux = tree_file([(0, "\\")] + [(1, n) for n in names])
        s.qv([DOWN, ENTER], files={"TREEBASE.QVD": linux})
    s.run()
    s.check_runs("names DOS cannot have")
    walked = [(0, "\\"), (1, "PROJ"), (2, "SRC"), (1, "TWELVECH")]
    for run in s.runs:
        assert tree_records(run.tree) == walked, tree_records(run.tree)
        assert run.cwd == "C:\\PROJ", run.cwd


@test
def two_thousand_directories_are_held_whole(tmp):
    s = Session(tmp)
    make_tree(s.folder, wide_tree(40, 49))                 # 40 + 40 * 49 = 2000
    s.qv([PGDN] * 3 + [DOWN] * 39 + [ESC])                  # walks
    s.qv([PGDN] * 2 + [DOWN] * 39 + [ESC])                  # loads
    s.run()
    s.check_runs("2000 directories")
    assert len(tree_records(s.runs[0].tree)) == 2001
    assert s.runs[0].expected_entries == s.runs[1].expected_entries == 2001


@test
def a_drive_too_big_for_memory_is_shown_as_far_as_it_fits_and_leaves_no_tree_file(tmp):
    s = Session(tmp)
    make_tree(s.folder, wide_tree(60, 49))                 # 3000 directories
    s.qv([PGDN] * 100 + [DOWN, ESC])
    s.qv([PGDN] * 100 + [DOWN, ESC])
    s.run()
    s.check_runs("too big")
    entries = [r.expected_entries for r in s.runs]
    assert 2000 < entries[0] < 3001 and entries[0] == entries[1], entries
    assert all(r.tree is None for r in s.runs)
    assert listing(s.folder) == ["D%03d" % t for t in range(60)], listing(s.folder)[-3:]


# A drive for the heap's limit: a chain of HEAP_CHAIN levels first, so that
# the deepest entry is in every tree the heap holds, then directories in the
# root with 49 subdirectories each. All its directories in walk order (by
# name, parents before children); any start of the list is a tree.
HEAP_CHAIN = 10
HEAP_DRIVE_MAX = 4000       # more than QV.COM's heap could ever hold


def heap_limit_dirs(count):
    chain = ["A000"]
    for level in range(2, HEAP_CHAIN + 1):
        chain.append(chain[-1] + "/L%02d" % level)
    dirs = list(chain)
    top = 0
    while len(dirs) < count:
        dirs.append("D%03d" % top)
        dirs += ["D%03d/S%03d" % (top, sub) for sub in range(49)]
        top += 1
    return dirs[:count]


def dos_path(directory):
    return "C:\\" + directory.replace("/", "\\")


def status_text(screen):
    return bytes(screen[23 * 160:23 * 160 + 128:2]).decode("ascii").rstrip()


def directories_that_fit(tmp):
    """The most directories of the heap-limit drive that the test machine,
    held to QV.COM's heap, keeps whole: its walk of a drive larger than any
    heap holds stops there."""
    probe = Session(os.path.join(tmp, "probe"))
    make_tree(probe.folder, heap_limit_dirs(HEAP_DRIVE_MAX))
    probe.qv([ESC])
    probe.run_expected()
    return probe.runs[0].expected_entries - 1        # the root is an entry too


def heap_limit_test(extra):
    """A drive of `extra` directories more than the heap holds whole: the
    tree shown is whole and saved when extra is 0, else the start of the
    drive's that fits, not saved, from the walk and from a whole tree file
    alike. Enter on the deepest and on the last entry shown lands there, and
    the status line before it shows that entry's whole path."""
    def run(tmp):
        fit = directories_that_fit(tmp)
        dirs = heap_limit_dirs(fit + extra)
        assert len(dirs) == fit + extra and fit + extra < HEAP_DRIVE_MAX, (fit, extra)
        deepest, last = dos_path(dirs[HEAP_CHAIN - 1]), dos_path(dirs[fit - 1])
        to_last = [PGDN] * (fit // 23 + 2) + [ENTER]
        s = Session(os.path.join(tmp, "limit"))
        make_tree(s.folder, dirs)
        s.qv([RIGHT] * HEAP_CHAIN + [ENTER])        # walks
        s.qv(to_last)                                # loads the tree file, or walks again
        whole = tree_file([(0, "\\")] + [(d.count("/") + 1, d.rsplit("/", 1)[-1]) for d in dirs])
        if extra:
            s.qv(to_last, files={"TREEBASE.QVD": whole})
        s.run()
        s.check_runs("%d directories more than fit" % extra)
        print("QV.COM holds %d directories and the root whole (a chain of %d levels, then "
              "directories of 49)" % (fit, HEAP_CHAIN))
        entries = [r.expected_entries for r in s.runs]
        assert entries == [fit + 1] * len(s.runs), (fit, entries)
        assert [r.cwd for r in s.runs] == [deepest] + [last] * (len(s.runs) - 1), [r.cwd for r in s.runs]
        for r in s.runs:
            assert status_text(r.screens[-4000:]) == r.cwd, (status_text(r.screens[-4000:]), r.cwd)
        if extra == 0:
            assert tree_records(s.runs[0].tree) == tree_records(whole), describe_tree(s.runs[0].tree)
        else:
            assert s.runs[0].tree is None and s.runs[1].tree is None, describe_tree(s.runs[0].tree)
            assert s.runs[2].tree == whole, describe_tree(s.runs[2].tree)
    return run


for _extra, _name in ((0, "the_most_directories_the_heap_holds_are_whole_saved_and_each_reached"),
                      (1, "one_directory_more_than_fits_is_cut_and_each_entry_shown_reached"),
                      (5, "five_directories_more_than_fit_are_cut_and_each_entry_shown_reached"),
                      (500, "500_directories_more_than_fit_are_cut_and_each_entry_shown_reached")):
    TESTS[_name] = heap_limit_test(_extra)


@test
def a_read_only_drive_is_walked_at_every_start(tmp):
    s = Session(tmp, mount_options="-t cdrom")
    make_tree(s.folder, SAMPLE_DIRS, SAMPLE_FILES)
    before = listing(s.folder)
    s.qv([DOWN, RIGHT, ENTER])
    s.qv([DOWN, ESC], start="\\ZETA")
    s.run(read_only=True)
    s.check_runs("read-only drive")
    assert all(r.tree is None for r in s.runs)
    assert listing(s.folder) == before, listing(s.folder)


@test
def a_full_fat_root_gets_a_new_tree_file_in_place_of_a_bad_one(tmp):
    missing = [t for t in FAT_TOOLS if shutil.which(t) is None]
    if missing:
        raise Skipped("%s not installed (tools/setup.sh installs them)" % ", ".join(missing))
    s = Session(tmp, fat=FAT16_DISK)
    # Two directories, a bad tree file and 509 files: all 512 root entries.
    files = {"F%03d.TXT" % i: b"file %d" % i for i in range(509)}
    files.update({"TREEBASE.QVD": b"Q3\0\0\2\\\0", "DOS/COMMAND.COM": b"mine"})
    make_tree(s.folder, ["GAMES/ARCADE", "DOS"], files)
    s.qv([DOWN, ESC])                 # walks and saves
    s.qv([DOWN, ESC])                 # loads what the first run saved
    s.run()
    s.check_runs("full FAT root")
    walked = tree_file([(0, "\\"), (1, "DOS"), (1, "GAMES"), (2, "ARCADE")])
    assert s.runs[0].tree == walked, describe_tree(s.runs[0].tree)
    root = image_entries(s.image)
    assert len(root) == FAT16_ROOT_ENTRIES and sorted(root) == sorted(listing(s.folder)), root[:4]
    # The temporary file went to the first directory, and is gone.
    assert image_entries(s.image, "::/DOS") == ["COMMAND.COM"], image_entries(s.image, "::/DOS")


# A save on a disk too full for the whole tree file is not tried, so that
# nothing of the user's is harmed (DOSBox, out of clusters, writes a file's
# data over the root directory and reports it written); one that fits is
# made. On a full root the temporary file goes to the first directory that
# takes one (DOSBox takes none in a hidden or system directory), with a
# cluster spare for its entry there, which a full directory needs. Each case
# runs QV.COM twice on a FAT12 floppy and on a FAT16 disk of 512-byte
# clusters; the disk is then read from outside: every file of the user's as
# it was, the tree file the old one or the whole new tree, no temporary
# file, and fsck.fat finds nothing wrong.
# - tree: the clusters its tree file takes, "3 whole" when its last one is
#   full;
# - first: the first directory's attributes, or "full" when its one cluster
#   of entries holds no more;
# - free: the free clusters, as the tree file needs them: "none", "short"
#   (one fewer), "file" (just the file's) or "spare" (one more).
FULL_DISK_CASES = [
    # name, tree, old tree file, full root, first, free, saved
    ("no_free_cluster", "3", True, False, "", "none", False),
    ("no_free_cluster_no_tree_file", "3", False, False, "", "none", False),
    ("one_cluster_short", "3", True, False, "", "short", False),
    ("one_cluster_short_no_tree_file", "3", False, False, "", "short", False),
    ("exactly_enough", "3", True, False, "", "file", True),
    ("exactly_enough_no_tree_file", "3", False, False, "", "file", True),
    ("exactly_enough_the_file_ends_with_its_last_cluster", "3 whole", True, False, "", "file", True),
    ("full_root_no_free_cluster", "3", True, True, "", "none", False),
    ("full_root_exactly_enough", "3", True, True, "", "spare", True),
    ("full_root_no_tree_file", "3", False, True, "", "spare", False),
    ("full_root_hidden_first_directory", "3", True, True, "+h", "spare", True),
    ("full_root_system_first_directory", "3", True, True, "+s", "spare", True),
    ("full_root_read_only_first_directory", "3", True, True, "+r", "spare", True),
    ("full_root_full_first_directory_room_for_the_file_alone", "1", True, True, "full", "file", False),
    ("full_root_full_first_directory_exactly_enough", "1", True, True, "full", "spare", True),
]
BAD_TREE_FILE = b"Q3\0\0\2\\\0"


def full_disk_tree(tree):
    """The directories of a full-disk case, A_FIRST, B_NEXT and WORK with
    subdirectories, as paths, and the tree file of their walk: of 3 clusters
    of 512 bytes, its last one full or not, or of 1."""
    subs = ["S%03d" % i for i in range(186 if tree != "1" else 20)]
    subs.append("PADDINGS" if tree == "3 whole" else "PAD")
    dirs = ["A_FIRST", "B_NEXT", "WORK"] + ["WORK/" + d for d in subs]
    walked = tree_file([(0, "\\"), (1, "A_FIRST"), (1, "B_NEXT"), (1, "WORK")] +
                       [(2, d) for d in sorted(subs)])
    assert (len(walked) + 511) // 512 == int(tree[0]) and (len(walked) % 512 == 0) == tree.endswith("whole")
    return dirs, walked


def a_full_disk_case(kind, name, tree, old, full_root, first, free, saved):
    def run(tmp):
        missing = [t for t in FAT_TOOLS if shutil.which(t) is None]
        if missing:
            raise Skipped("%s not installed (tools/setup.sh installs them)" % ", ".join(missing))
        s = Session(tmp, fat=kind)
        dirs, walked = full_disk_tree(tree)
        files = {"WORK/S000/NOTES.TXT": b"notes\r\n", "B_NEXT/KEEP.DAT": bytes(range(256)) * 3}
        if first == "full":
            # "." and ".." and 14 files: the 16 entries of one cluster.
            files.update({"A_FIRST/A%02d.TXT" % i: b"a %d" % i for i in range(14)})
        if old:
            files["TREEBASE.QVD"] = BAD_TREE_FILE
        root_taken = 3 + (1 if old else 0) + 1          # directories, tree file, FILLER.BIN
        root_files = kind.root_entries - root_taken if full_root else 4
        files.update({"F%03d.TXT" % i: b"file %d\r\n" % i for i in range(root_files)})
        make_tree(s.folder, dirs, files)
        need = (len(walked) + 511) // 512
        wanted = {"none": 0, "short": need - 1, "file": need, "spare": need + 1}[free]
        filler = {}

        def prepare(image):
            if first.startswith("+"):
                mtools("mattrib", "-i", kind.at(image), first, "::/A_FIRST")
            have, cluster = image_space(image, kind)
            assert cluster == 512 and have >= wanted, (have, cluster)
            filler["FILLER.BIN"] = bytes(i * 7 % 251 for i in range((have - wanted) * cluster))
            path = os.path.join(tmp, "FILLER.BIN")
            with open(path, "wb") as f:
                f.write(filler["FILLER.BIN"])
            mtools("mcopy", "-i", kind.at(image), path, "::/")
            assert image_space(image, kind)[0] == wanted
        s.prepare_image = prepare
        s.qv([ESC])
        s.qv([ESC])
        s.run_dosbox()
        for run in s.runs:
            r = run.report
            assert r["exec_error"] == 0 and r["exit_type"] == 0 and r["exit_code"] == 0 and \
                r["keys_read"] == 1, "run %d: %r" % (run.number, r)

        problems = fsck_report(s.image, kind, tmp)
        assert not problems, "fsck.fat: %s" % "\n".join(problems.split("\n")[:12])
        expected = {d: None for d in dirs}
        expected.update(files)
        expected.update(filler)
        if saved:
            expected["TREEBASE.QVD"] = walked
        found = image_files(s.image, kind, os.path.join(tmp, "out"))
        tree_now = found.get("TREEBASE.QVD")
        assert tree_now == expected.get("TREEBASE.QVD"), "tree file %s, expected %s" % (
            describe_tree(tree_now), describe_tree(expected.get("TREEBASE.QVD")))
        assert sorted(found) == sorted(expected), "entries added %s, gone %s" % (
            sorted(set(found) - set(expected))[:8], sorted(set(expected) - set(found))[:8])
        changed = [p for p in expected if found[p] != expected[p]]
        assert not changed, "files changed: %s" % changed[:8]
    return run


for _kind, _label in ((FAT12_FLOPPY, "fat12_floppy"), (FAT16_SMALL_CLUSTERS, "fat16_disk")):
    for _case in FULL_DISK_CASES:
        TESTS["a_full_disk_keeps_every_file__%s__%s" % (_label, _case[0])] = a_full_disk_case(_kind, *_case)


@test
def ctrl_c_is_read_as_an_ordinary_key(tmp):
    s = Session(tmp)
    make_tree(s.folder, ["GAMES/ARCADE", "DOS"])
    s.qv([CTRL_C, DOWN, CTRL_C, DOWN, ENTER], checks=1)
    s.run()
    s.check_runs("Ctrl-C")
    assert s.runs[0].cwd == "C:\\GAMES", s.runs[0].cwd


@test
def break_and_critical_error_handlers_while_qv_runs(tmp):
    s = Session(tmp)
    make_tree(s.folder, ["DOS"])
    s.qv([ESC], checks=1)
    s.run()
    s.check_runs("handlers")
    r = s.runs[0].report
    # Called as DOS calls them: int 24h answers "fail" (3), or "ignore" (0)
    # where fail is not allowed; int 23h returns with IRET (go on).
    assert r["int23_own"] == 1 and r["int24_own"] == 1, r
    assert r["int24_fail"] == 3 and r["int24_no_fail"] == 0, r
    assert r["int23_iret"] == 1, r
    # DOS's own Ctrl-C check is off during the run and back on after it.
    assert r["break_during"] == 0 and r["break_back"] == 1, r
    assert r["int23_back"] == 1 and r["int24_back"] == 1, r


@test
def text_modes_are_used_at_their_size_and_graphics_is_replaced(tmp):
    s = Session(tmp)
    make_tree(s.folder, ["GAMES/ARCADE", "DOS"])
    s.qv([DOWN, ESC], mode=1, screen=(40, 25))
    s.qv([DOWN, ESC], mode=3, font=1, screen=(80, 50))
    s.qv([DOWN, ESC], mode=3)
    s.qv([DOWN, ESC], mode=0x13)                # graphics: 80 x 25 text for the run
    s.run()
    s.check_runs("video modes")
    seen = [(r.report["mode_during"], r.report["rows_during"], r.report["mode"], r.report["rows"])
            for r in s.runs]
    assert seen == [(1, 25, 1, 25), (3, 50, 3, 50), (3, 25, 3, 25), (3, 25, 0x13, 25)], seen


@test
def screens_at_80_by_50(tmp):
    s = Session(tmp)
    deep = "/".join("ABCDEFGHIJKLMNOPQRST")          # 20 levels
    make_tree(s.folder, [deep] + ["W%02d" % i for i in range(100)])
    # The window of 47 rows pages by 48 entries and scrolls at row 48; the
    # chain shifts the window by 15 levels as at 25 rows.
    keys = [PGDN, PGDN, PGDN] + [DOWN] * 3 + [UP] * 50 + [PGUP, PGUP] + [RIGHT] * 17
    keys += typed("w3") + [PGDN, SPACE, ESC]
    s.qv(keys, mode=3, font=1, screen=(80, 50))
    s.run()
    s.check_runs("80 x 50")
    up, down = s.runs[0].expected_scrolls
    assert up > 0 and down > 0, "the window never scrolled: %d up, %d down" % (up, down)
    rows = screen_text(s.runs[0].screens[-8000:], (80, 50)).split("\n")
    assert rows[49].startswith(" F1 Help"), "\n".join(rows)


@test
def too_little_memory_is_refused_with_a_message(tmp):
    s = Session(tmp)
    make_tree(s.folder, ["DOS"])
    # DOSBox leaves some 630 KB free; LOADFIX takes 560 of them, and QV.COM
    # needs about 81 KB (its code and a 64 KB data segment).
    s.command("LOADFIX -560 T:\\QV.COM > T:\\OUT.TXT")
    s.run_dosbox()
    out = read(os.path.join(s.tools, "OUT.TXT")).split(b"\r\n")
    # LOADFIX's own lines around it.
    assert out[1:] == [b"Not enough memory.", b"560 kb freed.", b""], "printed %r" % out
    assert listing(s.folder) == ["DOS"], listing(s.folder)


@test
def a_walk_of_the_deepest_tree_stays_within_the_stack(tmp):
    s = Session(tmp)
    # 79 characters of path, the most DOSBox keeps (MS-DOS keeps 63). DOSBox
    # searches a directory of at most 75, so the walk finds 39 levels: the
    # start directory is not in the tree, the bar starts on the root, and
    # Esc still goes back to it.
    deepest = "\\".join(["A"] * 40)
    make_tree(s.folder, [deepest.replace("\\", "/"), "A/A/A/B"])
    s.qv([RIGHT] * 39 + [ESC], start="\\" + deepest, stack_from=stack_room_start())
    s.run()
    s.check_runs("deepest walk")
    assert len(tree_records(s.runs[0].tree)) == 41
    assert s.runs[0].cwd == "C:\\" + deepest, s.runs[0].cwd
    layout = dos_layout()
    room_start, top = layout["__heap_end"][0], layout["__stack_top"][0]
    low = s.runs[0].report["stack_low"]
    used = top - low
    print("stack used by the deepest walk: %d of %d bytes" % (used, top - room_start))
    # Interrupt handlers of the BIOS and of resident programs run on this
    # stack too: a quarter of it stays for them.
    assert low >= room_start + (top - room_start) // 4, "the stack went down to %04X" % low


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(TESTS))
        return 0
    if len(argv) != 2 or argv[1] not in TESTS:
        print("usage: dos_tests.py --list | NAME", file=sys.stderr)
        return 2
    if not DOSBOX or not os.path.exists(DOSBOX):
        print("SKIPPED: dosbox is not installed (tools/setup.sh installs it)")
        return SKIPPED
    if not os.path.exists(os.path.join(DOS_DIR, "KEYFEED.COM")):
        print("SKIPPED: KEYFEED.COM was not built (nasm is not installed)")
        return SKIPPED
    tmp = tempfile.mkdtemp(prefix="qv-dos-")
    try:
        TESTS[argv[1]](tmp)
    except Skipped as e:
        shutil.rmtree(tmp, ignore_errors=True)
        print("SKIPPED: %s" % e)
        return SKIPPED
    except AssertionError as e:
        print("FAIL: %s" % e)
        print("(files kept in %s)" % tmp)
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
