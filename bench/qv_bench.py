#!/usr/bin/env python3
"""Benchmark of qv on the Linux target: prints figures, tests nothing.

Measures the real program, build/qv, in an 80 x 25 pseudo-terminal (or one
of --screen COLSxROWS), on
generated trees of three shapes: "bushy" (fan-out 5..20, depth up to 12, a
few files in each directory), "onetop" (the same tree under one directory of
the root, beside two small ones) and "long" (the bushy shape with names as a
home has them: a third longer than 12 bytes, a tenth in Cyrillic or CJK, some
with spaces). Five figures, medians of interleaved runs:

  walk    qv's whole run with no tree file (walk, save, first screen, Esc as
          the first key) against `find DIR -type d`, and beside it bfs and fd
          when they are installed; at two walk threads and at qv's default;
  start   the whole run with the tree file present, above the run on a drive
          of the root alone, per 100,000 entries;
  memory  the peak resident memory (VmHWM) at the first screen, above the
          one-entry drive, per directory, for the walk and the file run;
  busy    the walk at the default thread count against one thread, on the
          idle machine and with one busy loop on every processor;
  keys    every key turn on big tree files (the directories need not exist),
          from the key's byte to the last byte of the redraw; for the final
          Esc and Enter, to the last byte the program writes.

    bench/qv_bench.py                          # everything, trees in a temporary directory
    bench/qv_bench.py --work /var/tmp/qvb      # keep the trees there for the next run
    bench/qv_bench.py --parts keys --key-sizes 1000000
    bench/qv_bench.py --parts keys --key-sizes 1000000 --screen 200x60

Making the 1,000,000-directory tree takes about two minutes and 10 GB of
disk; the 10,000,000-entry tree file about a minute.
"""

import argparse
import array
import fcntl
import os
import pty
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

TREE_FILE = "TREEBASE.QVD"
# The pseudo-terminal's columns and rows (--screen).
SCREEN = [80, 25]
NAME_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789_-"
SHAPES = ("bushy", "onetop", "long")

# Words of the long shape's names beyond Latin: Cyrillic and CJK.
OTHER_WORDS = ["\u0424\u043e\u0442\u043e", "\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b",
               "\u041c\u0443\u0437\u044b\u043a\u0430", "\u5199\u771f", "\u6587\u66f8",
               "\u97f3\u697d", "\u30d7\u30ed\u30b8\u30a7\u30af\u30c8"]


def long_shape_name(rng, short):
    """A name of the long shape: a tenth in Cyrillic or CJK, a third of the
    rest longer than 12 bytes (words, spaces and dashes), else short."""
    r = rng.random()
    if r < 0.1:
        return rng.choice(OTHER_WORDS) + " " + str(rng.randint(1, 999))
    if r < 0.1 + 0.9 / 3:
        words = ["".join(rng.choice(NAME_CHARS[:26]) for _ in range(rng.randint(3, 9)))
                 for _ in range(rng.randint(2, 4))]
        name = rng.choice((" ", "-", "_")).join(words)
        return name if len(name.encode()) > 12 else name + "-project"
    return short

# ------------------------------------------------------------ trees on disk --


def make_name(rng, taken, long_names=False):
    while True:
        name = "".join(rng.choice(NAME_CHARS) for _ in range(rng.randint(1, 8)))
        if rng.random() < 0.3:
            name += "." + "".join(rng.choice(NAME_CHARS)
                                  for _ in range(rng.randint(1, 3)))
        if long_names:
            name = long_shape_name(rng, name)
        if name not in taken:
            taken.add(name)
            return name


def make_dir_tree(root, dirs, seed, long_names=False):
    """Makes dirs directories below root (the root not counted), each with
    0..3 files. Directories are expanded in random order, each either a leaf
    or a parent of 5..20 subdirectories, so that depths spread up to 12;
    with long_names, the directories have the long shape's names."""
    rng = random.Random(seed)
    os.makedirs(root)
    pending = [(root, 0)]          # directories that may still get children
    leaves = []
    made = 0
    while made < dirs:
        if not pending:            # every branch ended early: reopen one
            pending.append(leaves.pop(rng.randrange(len(leaves))))
        i = rng.randrange(len(pending))
        pending[i], pending[-1] = pending[-1], pending[i]
        path, depth = pending.pop()
        taken = set(os.listdir(path))  # a reopened leaf has its files
        for _ in range(rng.randint(0, 3)):
            with open(os.path.join(path, make_name(rng, taken)), "w") as f:
                f.write("x" * rng.randint(0, 200))
        if depth >= 12:
            continue
        if made and rng.random() > 0.13:
            leaves.append((path, depth))
            continue
        for _ in range(min(rng.randint(5, 20), dirs - made)):
            child = os.path.join(path, make_name(rng, taken, long_names))
            os.mkdir(child)
            made += 1
            pending.append((child, depth + 1))


class DiskTrees:
    """The trees on disk: the one-entry drive, and per size one bushy tree
    that the onetop shape borrows by moving it under its top directory."""

    def __init__(self, work):
        self.work = work
        self.one = os.path.join(work, "one")
        os.makedirs(self.one, exist_ok=True)

    def bushy(self, n):
        root = os.path.join(self.work, f"bushy-{n}")
        done = root + ".done"
        # A run stopped while the onetop shape had borrowed the tree left it
        # under TOP: take it back.
        borrowed = os.path.join(self.work, f"onetop-{n}", "TOP")
        if not os.path.exists(root) and os.path.exists(done) and os.path.isdir(borrowed):
            os.rename(borrowed, root)
        if not os.path.exists(done):
            shutil.rmtree(root, ignore_errors=True)
            t = time.perf_counter()
            make_dir_tree(root, n, seed=n)
            open(done, "w").close()
            print(f"made a tree of {n} directories in "
                  f"{time.perf_counter() - t:.0f} s", flush=True)
        return root

    def long(self, n):
        root = os.path.join(self.work, f"long-{n}")
        done = root + ".done"
        if not os.path.exists(done):
            shutil.rmtree(root, ignore_errors=True)
            t = time.perf_counter()
            make_dir_tree(root, n, seed=n, long_names=True)
            open(done, "w").close()
            print(f"made a tree of {n} directories of long names in "
                  f"{time.perf_counter() - t:.0f} s", flush=True)
        return root

    def drive(self, shape, n):
        """The drive root of the shape; for onetop, the bushy tree is moved
        under TOP until put_back."""
        if shape == "long":
            return self.long(n)
        bushy = self.bushy(n)
        if shape == "bushy":
            return bushy
        root = os.path.join(self.work, f"onetop-{n}")
        for d in ("TOP", "A", "B"):
            os.makedirs(os.path.join(root, d), exist_ok=True)
        os.rmdir(os.path.join(root, "TOP"))
        os.rename(bushy, os.path.join(root, "TOP"))
        return root

    def put_back(self, shape, n):
        if shape == "onetop":
            os.rename(os.path.join(self.work, f"onetop-{n}", "TOP"),
                      os.path.join(self.work, f"bushy-{n}"))


# --------------------------------------------------------- tree files ------


def tree_levels(n, seed):
    """Levels of n entries in depth-first order, of the shape make_dir_tree
    gives: directories expanded in random order, each a leaf or (with
    chance 0.13) a parent of 5..20, up to level 12."""
    rng = random.Random(seed)
    first = array.array("l", [0])      # first child's index, by creation
    count = array.array("l", [0])
    depth = array.array("b", [0])
    pending = [0]
    leaves = []
    made = 1
    while made < n:
        if not pending:
            pending.append(leaves.pop(rng.randrange(len(leaves))))
        i = rng.randrange(len(pending))
        pending[i], pending[-1] = pending[-1], pending[i]
        node = pending.pop()
        d = depth[node]
        if d >= 12 or count[node]:
            continue
        if made > 1 and rng.random() > 0.13:
            leaves.append(node)
            continue
        k = min(rng.randint(5, 20), n - made)
        first[node], count[node] = made, k
        first.extend([0] * k)
        count.extend([0] * k)
        depth.extend([d + 1] * k)
        pending.extend(range(made, made + k))
        made += k
    levels = array.array("H")
    stack = [0]
    while stack:
        i = stack.pop()
        levels.append(depth[i])
        c = count[i]
        if c:
            stack.extend(range(first[i] + c - 1, first[i] - 1, -1))
    return levels


NAME_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"


def random_names(rng, n, long_names=False):
    out = []
    for _ in range(n):
        name = "".join(rng.choices(NAME_LETTERS, k=rng.randint(1, 8)))
        if rng.random() < 0.25:
            name += "." + "".join(rng.choices(NAME_LETTERS[:26], k=rng.randint(1, 3)))
        out.append(long_shape_name(rng, name) if long_names else name)
    return out


class KeyTree:
    """A tree file of one shape with marked entries to jump to: names that
    begin with characters no other name has, so that typing them moves the
    bar there."""

    def __init__(self, path, shape, n, marks):
        self.path, self.shape, self.n, self.marks = path, shape, n, marks


def make_key_tree(work, shape, n):
    folder = os.path.join(work, f"keys-{shape}-{n}")
    path = os.path.join(folder, TREE_FILE)
    marks_path = os.path.join(folder, "marks")
    if os.path.exists(marks_path):
        with open(marks_path) as f:
            marks = dict(line.split() for line in f)
        return KeyTree(folder, shape, n, marks)
    t = time.perf_counter()
    os.makedirs(folder, exist_ok=True)
    levels = tree_levels(n if shape != "onetop" else n - 3, seed=n)
    if shape == "onetop":
        # TOP holds the tree below the root; A and B follow it.
        levels = array.array("H", [0, 1]) + array.array(
            "H", (l + 1 for l in levels[1:])) + array.array("H", [1, 1])
    total = len(levels)
    rng = random.Random(7)
    names = random_names(rng, total, long_names=shape == "long")
    names[0] = "\\"
    if shape == "onetop":
        names[1], names[-2], names[-1] = "TOP", "A", "B"

    # Marked entries. The sibling and parent ones are the entries whose next
    # entry of the same level, and whose parent, lie farthest away.
    mid, low, high, end = total // 2, total * 3 // 4, total * 45 // 100, total * 98 // 100
    begin = 3
    deep = mid + 1
    while levels[deep] < 9:
        deep += 1
    next_same = {}
    far_sib, far_sib_gap = 1, 0
    last_at = {}
    for i in range(total - 1, 0, -1):
        l = levels[i]
        j = last_at.get(l)
        if j is not None and j - i > far_sib_gap:
            far_sib, far_sib_gap = i, j - i
        last_at[l] = i
        for d in [k for k in last_at if k > l]:
            del last_at[d]
    stack, far_par, far_par_gap = [], 1, 0
    for i in range(total):
        while stack and levels[stack[-1]] >= levels[i]:
            stack.pop()
        if stack and levels[i] >= 2 and i - stack[-1] > far_par_gap:
            far_par, far_par_gap = i, i - stack[-1]
        stack.append(i)
    marks = {"begin": begin, "mid": mid, "low": low, "high": high, "end": end, "deep": deep,
             "sibling": far_sib, "parent": far_par}
    texts = {"begin": "!BEG", "mid": "~MID", "low": "~LOW", "high": "^HIGH", "end": "%END",
             "deep": "|DEEP", "sibling": "{SIB", "parent": "}PAR"}
    for k, i in marks.items():
        names[i] = texts[k]
    with open(path, "wb") as f:
        out = bytearray(b"Q2")
        for i in range(total):
            b = names[i].encode()
            out += struct.pack("<HB", levels[i], len(b) + 1) + b + b"\0"
            if len(out) > 1 << 20:
                f.write(out)
                out = bytearray()
        f.write(out)
    with open(marks_path, "w") as f:
        for k in marks:
            f.write(f"{texts[k]} {marks[k]}\n")
    print(f"made a {shape} tree file of {total} entries in "
          f"{time.perf_counter() - t:.0f} s", flush=True)
    return KeyTree(folder, shape, n, {texts[k]: marks[k] for k in marks})


# --------------------------------------------------------------- running ---


def peak_kib(pid):
    """VmHWM of the running program: the high-water mark of its own address
    space (the max RSS of wait4 would also count the forking parent's pages
    from before exec)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class Qv:
    """qv running in a pseudo-terminal of SCREEN's size on drive C: = root."""

    def __init__(self, qv, root, extra_env=None):
        # No refresh after a run: one from an old tree file would walk the
        # drive while the next run is measured, and on the key trees, whose
        # directories do not exist, save a tree of the root alone.
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": root,
               "PATH": "/usr/bin:/bin", "QV_DRIVES": f"C={root}",
               "QV_REFRESH_AGE": "0"}
        env.update(extra_env or {})
        self.started = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(root)
                os.execve(qv, [qv], env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", SCREEN[1], SCREEN[0], 0, 0))
        self.ended = False

    def read_until(self, marker, timeout=600):
        """Reads output until marker has been seen; the time it was."""
        seen = b""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 1.0)
            if not ready:
                continue
            data = self.read()
            if data is None:
                break
            seen = seen[-16:] + data
            if marker in seen:
                return time.perf_counter()
        self.kill()
        sys.exit(f"qv did not show {marker!r}")

    def read(self):
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:            # the child has closed the terminal
            data = b""
        if not data:
            self.ended = True
            return None
        return data

    def settle(self, quiet=0.05, first=30.0):
        """Reads until the output has been quiet for `quiet` seconds after at
        least one byte (or `first` seconds without any); the time of the last
        byte, None when none came. At the end of the program, the last byte
        before it closed the terminal."""
        last = None
        wait = first
        while True:
            ready, _, _ = select.select([self.fd], [], [], wait)
            if not ready:
                return last
            t = time.perf_counter()
            if self.read() is None:
                return last
            last = t
            wait = quiet

    def key(self, data):
        """Sends one key; the seconds to the last byte of the redraw."""
        t = time.perf_counter()
        os.write(self.fd, data)
        last = self.settle()
        return None if last is None else last - t

    def last_key(self, data):
        """Sends the key that ends the run; the seconds to the last byte the
        program writes (the terminal given back), which may come well before
        it has ended."""
        t = time.perf_counter()
        os.write(self.fd, data)
        last = None
        while True:
            ready, _, _ = select.select([self.fd], [], [], 60.0)
            if not ready:
                return None
            now = time.perf_counter()
            if self.read() is None:
                return None if last is None else last - t
            last = now

    def keys(self, data):
        """Sends keys one by one, each once the one before has been drawn."""
        for k in data:
            os.write(self.fd, k)
            self.settle(first=2.0)

    def wait(self):
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return status

    def kill(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass


def run_qv(qv, root, env=None):
    """One whole run: until the first screen's status line shows, then Esc,
    then the end. Seconds of the whole run and up to the first screen, peak
    memory in KiB at the first screen."""
    p = Qv(qv, root, env)
    screen = p.read_until(b"C:\\") - p.started
    peak = peak_kib(p.pid)
    os.write(p.fd, b"\x1b")
    while p.read() is not None:
        pass
    status = p.wait()
    elapsed = time.perf_counter() - p.started
    if status:
        sys.exit(f"qv ended with status {status:#x} on {root}")
    return {"time": elapsed, "screen": screen, "kib": peak}


def run_tool(cmd):
    t = time.perf_counter()
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - t
    if r.returncode:
        sys.exit(f"{cmd[0]} failed")
    return {"time": elapsed}


def floor_command(qv, root, threads):
    """The floor of a walk at qv's thread count (default: qv's own, as many
    as the processors, at most 4), from the floor_walk program built beside
    qv; None when it is not there."""
    prog = os.path.join(os.path.dirname(qv), "floor_walk")
    if not os.access(prog, os.X_OK):
        return None
    if threads == "default":
        threads = min(len(os.sched_getaffinity(0)), 4)
    return [prog, root, str(threads)]


def peers(root):
    """The other directory walkers, each listing every directory."""
    tools = {"find": ["find", root, "-type", "d"]}
    if shutil.which("bfs"):
        tools["bfs"] = ["bfs", root, "-type", "d"]
    fd = shutil.which("fdfind") or shutil.which("fd")
    if fd:
        tools["fd"] = [fd, "--unrestricted", "--type", "d", ".", root]
    return tools


# ------------------------------------------------------------- the figures --


def med(xs, key):
    return statistics.median(x[key] for x in xs)


def measure_disk(qv, trees, shape, n, runs, threads, walks_only=False):
    """Interleaved runs on one tree: the peers, the walk at each thread
    count, the file run (only the walks with walks_only). Medians."""
    root = trees.drive(shape, n) if n else trees.one
    tree_file = os.path.join(root, TREE_FILE)
    found = {}
    try:
        for r in range(runs + 1):
            row = {}
            for name, cmd in ({} if walks_only else peers(root)).items():
                row[name] = run_tool(cmd)
            for t in threads:
                floor = floor_command(qv, root, t)
                if floor and not walks_only:
                    row[f"floor {t}"] = run_tool(floor)
                if os.path.exists(tree_file):
                    os.unlink(tree_file)
                env = {} if t == "default" else {"QV_WALK_THREADS": str(t)}
                row[f"walk {t}"] = run_qv(qv, root, env)
                if not os.path.exists(tree_file):
                    sys.exit(f"qv wrote no tree file in {root}")
            if not walks_only:
                stamp = os.stat(tree_file).st_mtime_ns
                row["file"] = run_qv(qv, root)
                if os.stat(tree_file).st_mtime_ns != stamp:
                    sys.exit(f"qv walked {root} although its tree file was there")
            if r:                  # run 0 warms the caches for all
                for k, v in row.items():
                    found.setdefault(k, []).append(v)
    finally:
        if n:
            trees.put_back(shape, n)
    return {k: {m: med(v, m) for m in v[0]} for k, v in found.items()}


class BusyLoops:
    """One busy loop for each processor the benchmark may use, as other
    work keeps a machine busy; stopped when the block ends."""

    def __enter__(self):
        self.loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                      for _ in os.sched_getaffinity(0)]
        time.sleep(0.5)            # all of them running
        return self

    def __exit__(self, *exc):
        for p in self.loops:
            p.kill()
        for p in self.loops:
            p.wait()


def measure_busy(qv, trees, sizes, shapes, runs):
    """The walk at qv's default thread count and with one thread, on the
    idle machine and then with every processor kept busy. Medians by
    (shape, size), then "idle" or "busy"."""
    found = {}
    for n in sizes:
        for shape in shapes:
            found[(shape, n)] = {"idle": measure_disk(qv, trees, shape, n, runs, [1, "default"],
                                                      walks_only=True)}
            with BusyLoops():
                found[(shape, n)]["busy"] = measure_disk(qv, trees, shape, n, runs,
                                                         [1, "default"], walks_only=True)
            print(f"measured the {shape} tree of {n}, idle and busy", flush=True)
    return found


def busy_report(results):
    ms = lambda x: f"{x * 1e3:.1f}"
    cpus = len(os.sched_getaffinity(0))
    print(f"\nbusy: the walk's whole run (ms) with one thread and at the default, "
          f"on the idle machine and with {cpus} busy loops on {cpus} processors")
    head = ["shape", "dirs", "idle 1", "idle dflt", "dflt/1", "busy 1", "busy dflt", "dflt/1"]
    print("".join(f"{h:>12}" for h in head))
    for (shape, n), m in results.items():
        row = [shape, n]
        for load in ("idle", "busy"):
            one, dflt = m[load]["walk 1"]["time"], m[load]["walk default"]["time"]
            row += [ms(one), ms(dflt), f"{dflt / one:.2f}"]
        print("".join(f"{c:>12}" for c in row))


def ensure_tree_file(qv, trees, shape, n):
    """The drive root of a tree, with its tree file: walked once when it has
    none. The directories are given back to the bushy tree after the walk;
    the start needs only the file."""
    root = trees.drive(shape, n)
    try:
        if not os.path.exists(os.path.join(root, TREE_FILE)):
            run_qv(qv, root)
    finally:
        trees.put_back(shape, n)
    return root


def measure_start(qv, trees, roots, runs):
    """The start from the tree file, the whole run and up to the first
    screen: many runs, each tree's in turn with the one-entry drive's, as a
    difference of a few milliseconds needs. The tree files are there from
    the walks; the directories need not be."""
    found = {key: [] for key in ["one"] + list(roots)}
    for r in range(runs + 1):
        for key in found:
            root = trees.one if key == "one" else roots[key]
            row = run_qv(qv, root)
            if r:                  # run 0 warms the caches for all
                found[key].append(row)
    return {k: {m: statistics.median(x[m] for x in v) for m in ("time", "screen")}
            for k, v in found.items()}


def page_floor(qv, sizes):
    """The floor of a start from the tree file on this machine, in ms per
    100,000 entries by size, from the page_floor program built beside qv;
    empty when it is not there."""
    prog = os.path.join(os.path.dirname(qv), "page_floor")
    if not os.access(prog, os.X_OK):
        return {}
    out = subprocess.run([prog] + [str(n) for n in sizes], capture_output=True,
                         text=True, check=True).stdout
    floors = {}
    for line in out.splitlines():
        # "N entries: T ms, F ms per 100,000"
        n, rest = line.split(" entries: ")
        floors[int(n)] = float(rest.split(", ")[1].split()[0])
    return floors


def walk_report(results, threads):
    ms = lambda x: f"{x * 1e3:.1f}"
    print("\nwalk: whole run with no tree file, against the peers (ms; ratio "
          "to find, and to the floor walker at the same thread count)")
    floors = all(f"floor {t}" in m for m in results.values() for t in threads)
    head = ["shape", "dirs", "find", "bfs", "fd"] + [f"qv {t}" for t in threads] + \
           [f"/find {t}" for t in threads]
    if floors:
        head += [f"floor {t}" for t in threads] + [f"/floor {t}" for t in threads]
    print("".join(f"{h:>12}" for h in head))
    for (shape, n), med_ in results.items():
        row = [shape, n] + [ms(med_[p]["time"]) if p in med_ else "-"
                            for p in ("find", "bfs", "fd")]
        row += [ms(med_[f"walk {t}"]["time"]) for t in threads]
        row += [f"{med_[f'walk {t}']['time'] / med_['find']['time']:.2f}" for t in threads]
        if floors:
            row += [ms(med_[f"floor {t}"]["time"]) for t in threads]
            row += [f"{med_[f'walk {t}']['time'] / med_[f'floor {t}']['time']:.2f}"
                    for t in threads]
        print("".join(f"{c:>12}" for c in row))


def start_report(start, floors):
    ms = lambda x: f"{x * 1e3:.1f}"
    print("\nstart: whole run with the tree file, and up to the first screen, "
          "above the one-entry drive (ms, and ms per 100,000 entries)")
    if floors:
        print("(floor/100k: page_floor, the least that getting, writing, passing "
              "over and giving back the entries' memory costs here)")
    head = ["shape", "dirs", "file", "+/100k", "screen", "screen/100k"]
    head += ["floor/100k"] if floors else []
    print("".join(f"{h:>12}" for h in head))
    b = start["one"]
    for key, f in start.items():
        if key == "one":
            continue
        shape, n = key
        row = [shape, n, ms(f["time"]), f"{(f['time'] - b['time']) * 1e8 / n:.2f}",
               ms(f["screen"]), f"{(f['screen'] - b['screen']) * 1e8 / n:.2f}"]
        row += [f"{floors[n]:.2f}"] if floors else []
        print("".join(f"{c:>12}" for c in row))


def memory_report(results, base, threads):
    print("\nmemory: VmHWM at the first screen (KiB), and bytes per directory "
          "above the one-entry drive")
    head = ["shape", "dirs"] + [f"walk {t}" for t in threads] + ["file"] + \
           [f"B/dir w{t}" for t in threads] + ["B/dir file"]
    print("".join(f"{h:>12}" for h in head))
    runs = [f"walk {t}" for t in threads] + ["file"]
    print("".join(f"{c:>12}" for c in ["one", 0] + [base[r]["kib"] for r in runs]))
    for (shape, n), med_ in results.items():
        row = [shape, n] + [int(med_[r]["kib"]) for r in runs]
        row += [f"{(med_[r]['kib'] - base[r]['kib']) * 1024 / n:.2f}" for r in runs]
        print("".join(f"{c:>12}" for c in row))


# Keys as an xterm sends them.
KEYS = {"Space": b" ", "Right": b"\x1b[C", "Left": b"\x1b[D", "Up": b"\x1b[A",
        "Down": b"\x1b[B", "PgUp": b"\x1b[5~", "PgDn": b"\x1b[6~", "F1": b"\x1bOP",
        "Esc": b"\x1b", "Enter": b"\r"}


def typed(text):
    return [bytes([c]) for c in text.encode()]


def key_actions(shape):
    """(what, setup keys, timed key). Setups end with F1, which moves
    nothing and empties the search text. A far jump forward puts the bar on
    the window's bottom row (23 of 25), a far jump back on row 2."""
    F1 = [KEYS["F1"]]
    begin = typed("!BEG") + F1                                # near the head
    at_mid_plus = begin + typed("~MID") + F1 + [KEYS["Space"]]
    row2 = begin + typed("%END") + F1 + typed("^HIGH") + F1   # bar on row 2
    row23 = begin + typed("~MID") + F1                        # bar on row 23
    deep2 = begin + typed("%END") + F1 + typed("|DEEP") + F1
    deep23 = begin + typed("|DEEP") + F1
    acts = [
        ("search: match far below", at_mid_plus, typed("~")[0]),
        ("search: match far above", at_mid_plus, typed("^")[0]),
        # A character that matches nothing leaves an empty search field
        # empty, and nothing is drawn; after one that matched, the field is
        # emptied: the same search, seen.
        ("search: no match", begin + typed("~MID") + F1 + typed("~"), typed("`")[0]),
        # The same after a letter that many names begin with: the nearest S
        # name, then a second character no name has.
        ("search: no match after S", at_mid_plus + typed("S"), typed("|")[0]),
        ("Space inside the window", row2, KEYS["Space"]),
        ("Space at the bottom edge", row23, KEYS["Space"]),
        ("Up at the top edge", row2, KEYS["Up"]),
        ("PgDn at the bottom edge", row23, KEYS["PgDn"]),
        ("PgUp at the top edge", row2, KEYS["PgUp"]),
        ("Down to a far sibling", begin + typed("{SIB") + F1, KEYS["Down"]),
        ("Left to a far parent", begin + typed("}PAR") + F1, KEYS["Left"]),
        ("Space deep, bottom edge", deep23, KEYS["Space"]),
        ("PgDn deep, bottom edge", deep23, KEYS["PgDn"]),
        ("Up deep, top edge", deep2, KEYS["Up"]),
        ("PgUp deep, top edge", deep2, KEYS["PgUp"]),
        ("Left deep", deep23, KEYS["Left"]),
    ]
    return acts


def measure_keys(qv, tree, runs):
    env = {"ESCDELAY": "0"}
    found = {}
    p = Qv(qv, tree.path, env)
    p.read_until(b"C:\\")
    p.settle()
    try:
        for what, setup, key in key_actions(tree.shape):
            times = []
            for _ in range(runs):
                p.keys(setup)
                t = p.key(key)
                if t is None:
                    sys.exit(f"no redraw after {what}")
                times.append(t)
            found[what] = statistics.median(times)
    finally:
        p.kill()
        p.wait()
    for last in ("Esc", "Enter"):
        times = []
        for _ in range(max(3, runs // 3)):
            p = Qv(qv, tree.path, env)
            p.read_until(b"C:\\")
            p.settle()
            p.keys(typed("~MID") + [KEYS["F1"]])
            t = p.last_key(KEYS[last])
            if t is None or not p.ended:
                sys.exit(f"qv did not end after {last}")
            p.wait()
            times.append(t)
        found[f"{last}, the last turn"] = statistics.median(times)
    return found


def keys_report(results):
    cols = list(results)
    print("\nkeys: one turn, from the key's byte to the last byte of the redraw "
          "(ms, medians)")
    print(f"{'key':<28}" + "".join(f"{f'{s} {n}':>18}" for s, n in cols))
    for what in results[cols[0]]:
        print(f"{what:<28}" + "".join(f"{results[c][what] * 1e3:>18.3f}" for c in cols))
    print(f"{'slowest':<28}" + "".join(f"{max(results[c].values()) * 1e3:>18.3f}"
                                       for c in cols))


def span(values, digits=2):
    lo, hi = min(values), max(values)
    return f"{lo:.{digits}f}" if f"{lo:.{digits}f}" == f"{hi:.{digits}f}" else \
        f"{lo:.{digits}f}-{hi:.{digits}f}"


def walk_goal(threads):
    """What the walk is to reach against find: 0.45 with 4 or more processors
    at work, and on fewer never worse than before the read-ahead (0.59)."""
    cpus = len(os.sched_getaffinity(0))
    working = cpus if threads == "default" else min(threads, cpus)
    return "<= 0.45 (4+ processors)" if working >= 4 else "<= 0.59 (fewer)"


def summary(disk, base, start, threads, keys, busy):
    """The figures in one table, each as the range over the trees measured,
    beside what qv is to reach."""
    rows = []
    if busy:
        rows.append(("busy machine: walk default / 1 thread",
                     span([m["busy"]["walk default"]["time"] / m["busy"]["walk 1"]["time"]
                           for m in busy.values()]), "<= 1 (within noise)"))
    if disk:
        for t in threads:
            rows.append((f"walk / find, {t} threads" if t != "default" else
                         "walk / find, default threads",
                         span([m[f"walk {t}"]["time"] / m["find"]["time"] for m in disk.values()]),
                         walk_goal(t)))
        for t in threads:
            if all(f"floor {t}" in m for m in disk.values()):
                rows.append((f"walk / floor, {t} threads",
                             span([m[f"walk {t}"]["time"] / m[f"floor {t}"]["time"]
                                   for m in disk.values()]), "<= 1.2"))
    if start:
        rows.append(("start from the file, ms per 100k",
                     span([(m["time"] - start["one"]["time"]) * 1e8 / k[1]
                           for k, m in start.items() if k != "one"]), "<= 2"))
    if disk:
        runs = [f"walk {t}" for t in threads] + ["file"]
        rows.append(("peak memory, B per directory",
                     span([(m[r]["kib"] - base[r]["kib"]) * 1024 / n
                           for (_, n), m in disk.items() for r in runs]), "<= 32"))
    plain = SCREEN == [80, 25]
    for n in sorted({n for _, n in keys}):
        rows.append((f"slowest key turn at {n:,}, {SCREEN[0]}x{SCREEN[1]}, ms",
                     span([max(v.values()) * 1e3 for (_, m), v in keys.items() if m == n], 3),
                     ("<= 1" if plain else "<= 2") if n <= 1000000 else "<= 10"))
    if not rows:
        return
    print("\nsummary: each figure over the trees measured")
    print(f"{'figure':<36}{'measured':>16}{'required':>26}")
    for what, got, want in rows:
        print(f"{what:<36}{got:>16}{want:>26}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--qv", default=os.path.join(here, "..", "build", "qv"))
    ap.add_argument("--sizes", default="100000,1000000",
                    help="directories of the trees on disk")
    ap.add_argument("--key-sizes", default="1000000,10000000",
                    help="entries of the tree files for the key turns")
    ap.add_argument("--shapes", default=",".join(SHAPES))
    ap.add_argument("--threads", default="2,default",
                    help="walk thread counts (QV_WALK_THREADS) to compare")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--start-runs", type=int, default=31,
                    help="runs of the start from the tree file")
    ap.add_argument("--key-runs", type=int, default=15)
    ap.add_argument("--parts", default="start,walk,busy,keys",
                    help="which figures: start (the start from the tree file), "
                         "walk (the walk and peak memory), busy (the walk on a "
                         "busy machine), keys")
    ap.add_argument("--screen", default="80x25",
                    help="the pseudo-terminal's size, COLSxROWS")
    ap.add_argument("--cpus", type=int, default=None,
                    help="run everything on this many processors only, as on "
                         "a smaller machine (qv's default thread count follows)")
    ap.add_argument("--work", default=None,
                    help="where the trees are made and kept (default: a "
                         "temporary directory, removed afterwards)")
    args = ap.parse_args()
    SCREEN[:] = [int(n) for n in args.screen.split("x")]
    qv = os.path.abspath(args.qv)
    if not os.access(qv, os.X_OK):
        sys.exit(f"no qv program at {qv}")
    if args.cpus:
        os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:args.cpus])
    shapes = args.shapes.split(",")
    threads = [t if t == "default" else int(t) for t in args.threads.split(",")]
    parts = args.parts.split(",")
    work = args.work or tempfile.mkdtemp(prefix="qv-bench-")
    os.makedirs(work, exist_ok=True)
    try:
        print(f"qv {qv} at {SCREEN[0]} x {SCREEN[1]}; {len(os.sched_getaffinity(0))} of "
              f"{os.cpu_count()} CPUs; load average "
              f"{os.getloadavg()[0]:.1f}", flush=True)
        disk, base, start, keys = {}, None, {}, {}
        sizes = [int(n) for n in args.sizes.split(",")]
        trees = DiskTrees(work)
        if "start" in parts:
            # Before the walks, whose many runs over big trees leave the
            # machine's memory slower to hand out for a while.
            roots = {}
            for n in sizes:
                for shape in shapes:
                    roots[(shape, n)] = ensure_tree_file(qv, trees, shape, n)
            start = measure_start(qv, trees, roots, args.start_runs)
            print(f"\nmedians of {args.start_runs} runs")
            start_report(start, page_floor(qv, sizes))
        if "walk" in parts:
            base = measure_disk(qv, trees, "bushy", 0, args.runs, threads)
            for n in sizes:
                for shape in shapes:
                    disk[(shape, n)] = measure_disk(qv, trees, shape, n, args.runs, threads)
                    print(f"measured the {shape} tree of {n}", flush=True)
            print(f"\nmedians of {args.runs} runs")
            walk_report(disk, threads)
            memory_report(disk, base, threads)
        busy = {}
        if "busy" in parts:
            busy = measure_busy(qv, trees, sizes, shapes, args.runs)
            print(f"\nmedians of {args.runs} runs")
            busy_report(busy)
        if "keys" in parts:
            for n in [int(k) for k in args.key_sizes.split(",")]:
                for shape in shapes:
                    tree = make_key_tree(work, shape, n)
                    keys[(shape, n)] = measure_keys(qv, tree, args.key_runs)
            keys_report(keys)
        summary(disk, base, start, threads, keys, busy)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
