#!/usr/bin/env python3
"""Walk benchmark of qv on the Linux target: prints figures, tests nothing.

Makes directory trees of the sizes asked for (fan-out 5..20, depth up to 12,
a few files in each directory, names of 1..8 characters, some with an
extension) and a tree of the root alone, then times, with medians over
several runs taken in turn:

  find    `find DIR -type d` on the tree, output thrown away;
  walk    qv's whole run with no tree file: walk, save, first screen, Esc as
          the first key, in a pseudo-terminal of 80 x 25;
  file    the same run with the tree file present (no walk).

It reports walk / find, the file run's time above the one-entry tree per
100,000 entries, and the peak memory (max RSS) of each run and its bytes per
directory above the one-entry tree.

    bench/walk_bench.py [--qv build/qv] [--sizes 10000,100000] [--runs 5]
"""

import argparse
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
ESCDELAY = None            # qv's wait after a lone Esc, in ms: --escdelay
NAME_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789_-"


def make_name(rng, taken):
    while True:
        name = "".join(rng.choice(NAME_CHARS) for _ in range(rng.randint(1, 8)))
        if rng.random() < 0.3:
            name += "." + "".join(rng.choice(NAME_CHARS)
                                  for _ in range(rng.randint(1, 3)))
        if name not in taken:
            taken.add(name)
            return name


def make_tree(root, dirs, seed=1):
    """Makes dirs directories below root (the root not counted). Directories
    are expanded in random order, each either a leaf or a parent of 5..20
    subdirectories, so that depths spread up to 12."""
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
            child = os.path.join(path, make_name(rng, taken))
            os.mkdir(child)
            made += 1
            pending.append((child, depth + 1))


def tree_depth(root):
    deepest = 0
    base = root.count(os.sep)
    for path, _, _ in os.walk(root):
        deepest = max(deepest, path.count(os.sep) - base)
    return deepest


def run_find(root):
    t = time.perf_counter()
    r = subprocess.run(["find", root, "-type", "d"], stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - t
    if r.returncode:
        sys.exit(f"find failed on {root}")
    return {"time": elapsed}


def peak_kib(pid):
    """Peak resident memory of the running program pid in KiB (the high-water
    mark of its own address space: unlike the max RSS of wait4 it does not
    count the memory of the forked parent before exec)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run_qv(qv, root):
    """One whole run of qv on the drive root in a pseudo-terminal: until the
    status line of the first screen shows, then Esc, then its end. Gives
    the seconds of the whole run and up to the first screen, and the peak
    memory in KiB, taken while the first screen waits for its key (the walk,
    the save and the drawing done)."""
    env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": root,
           "PATH": "/usr/bin:/bin", "QV_DRIVES": f"C={root}"}
    if ESCDELAY is not None:
        env["ESCDELAY"] = ESCDELAY
    t = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(root)
            os.execve(qv, [qv], env)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen = b""
    sent = False
    deadline = time.monotonic() + 120
    while True:
        ready, _, _ = select.select([fd], [], [], 1.0)
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            sys.exit("qv did not show its first screen in time")
        if not ready:
            continue
        try:
            data = os.read(fd, 1 << 16)
        except OSError:            # the child has closed the terminal
            break
        if not data:
            break
        if not sent:
            seen = seen[-8:] + data
            # The status line of the root is drawn after the walk, on the
            # first screen only.
            if b"C:\\" in seen:
                screen = time.perf_counter() - t
                peak = peak_kib(pid)
                os.write(fd, b"\x1b")
                sent = True
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - t
    os.close(fd)
    if status:
        sys.exit(f"qv ended with status {status:#x} on {root}")
    return {"time": elapsed, "screen": screen, "kib": peak}


def records(path):
    """Number of records in a tree file."""
    with open(path, "rb") as f:
        data = f.read()
    n, at = 0, 2
    while at + 3 <= len(data):
        at += 3 + data[at + 2]
        n += 1
    return n


def measure(qv, root, runs):
    """Median figures of the three runs on one tree, taken in turn after
    one warm-up of each."""
    tree_file = os.path.join(root, TREE_FILE)
    found = {"find": [], "walk": [], "file": []}
    for r in range(runs + 1):
        f = run_find(root)
        if os.path.exists(tree_file):
            os.unlink(tree_file)
        w = run_qv(qv, root)
        if not os.path.exists(tree_file):
            sys.exit(f"qv wrote no tree file in {root}")
        stamp = os.stat(tree_file).st_mtime_ns
        l = run_qv(qv, root)
        if os.stat(tree_file).st_mtime_ns != stamp:
            sys.exit(f"qv walked {root} although its tree file was there")
        if r:                      # run 0 warms the caches for all three
            found["find"].append(f)
            found["walk"].append(w)
            found["file"].append(l)
    return records(tree_file), {
        run: {k: statistics.median(x[k] for x in xs) for k in xs[0]}
        for run, xs in found.items()}


def table(title, head, rows):
    print(f"\n{title}")
    print("".join(f"{h:>13}" for h in head))
    for row in rows:
        print("".join(f"{c:>13}" for c in row))


def report(results):
    """results: (directories, entries, medians) with the one-entry tree
    first."""
    base = results[0][2]
    ms = lambda x: f"{x * 1e3:.1f}"

    def above(run, key, n, scale):
        return "-" if not n else f"{(run[key] - base[run['name']][key]) * scale / n:.2f}"

    times, memory = [], []
    for n, entries, med in results:
        for name in med:
            med[name]["name"] = name
        f, w, l = med["find"], med["walk"], med["file"]
        times.append([entries, ms(f["time"]), ms(w["time"]),
                      f"{w['time'] / f['time']:.2f}x", ms(w["screen"]),
                      ms(l["time"]), above(l, "time", n, 1e8), ms(l["screen"]),
                      above(l, "screen", n, 1e8)])
        memory.append([entries, int(w["kib"]), int(l["kib"]), above(w, "kib", n, 1024),
                       above(l, "kib", n, 1024)])
    table("times in ms (walk: no tree file; file: tree file present; "
          "screen: up to the first screen; +/100k: above the one-entry tree, "
          "per 100,000 entries)",
          ["entries", "find", "walk", "walk/find", "walk screen", "file",
           "file +/100k", "file screen", "screen+/100k"], times)
    table("peak memory (KiB; B/dir: bytes per directory above the one-entry "
          "tree)", ["entries", "walk KiB", "file KiB", "walk B/dir",
                    "file B/dir"], memory)
    print("\ngoals: walk/find at most 0.75x; file +/100k at most 6 ms; "
          "B/dir at most 48")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--qv", default=os.path.join(here, "..", "build", "qv"))
    ap.add_argument("--sizes", default="10000,100000")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--tmp", default=None, help="where the trees are made")
    ap.add_argument("--escdelay", default=None,
                    help="ESCDELAY for qv (ms it waits after a lone Esc)")
    args = ap.parse_args()
    global ESCDELAY
    ESCDELAY = args.escdelay
    qv = os.path.abspath(args.qv)
    if not os.access(qv, os.X_OK):
        sys.exit(f"no qv program at {qv}")
    sizes = [int(s) for s in args.sizes.split(",")]

    work = tempfile.mkdtemp(prefix="qv-walk-bench-", dir=args.tmp)
    try:
        trees = [(0, os.path.join(work, "one"))]
        os.makedirs(trees[0][1])
        for n in sizes:
            t = time.perf_counter()
            root = os.path.join(work, f"t{n}")
            make_tree(root, n, seed=n)
            print(f"made a tree of {n} directories, depth {tree_depth(root)}, "
                  f"in {time.perf_counter() - t:.1f} s", flush=True)
            trees.append((n, root))
        results = []
        for n, root in trees:
            entries, med = measure(qv, root, args.runs)
            if entries != n + 1:
                print(f"warning: the tree file of {root} holds {entries} "
                      f"entries, not {n + 1}")
            results.append((n, entries, med))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"\nqv {qv}; medians of {args.runs} runs; "
          f"ESCDELAY {ESCDELAY or 'unset'}")
    report(results)


if __name__ == "__main__":
    main()
