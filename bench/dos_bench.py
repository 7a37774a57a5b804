#!/usr/bin/env python3
"""Figures of the DOS programs: their sizes, QV.COM's heap, and the walk of
2,000 directories in DOSBox against loading their tree file.

    bench/dos_bench.py                 # cycles=fixed 3000 and 6000, 8 runs each
    bench/dos_bench.py --cycles 3000,20000 --rounds 4

DOSBox runs at a fixed cycles= setting, so that emulated time runs at a set
speed; the times are BIOS timer ticks (18.2 a second) counted by KEYFEED.COM
from the start of QV.COM to its first wait for a key: start-up, the tree
(walked and saved, or loaded) and the first screen. Needs a build
(build/dos, build/dos_expect, build/dos_heap_room) and dosbox.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))
import dos_tests as dt  # noqa: E402

TICK = 1 / 18.2065


def walk_and_load(cycles, rounds):
    """Means of the walk runs and of the file runs, in seconds, and the most
    stack a walk took. One DOSBox session: rounds runs without a tree file,
    then rounds runs with the one the last walk wrote. A tick is 55 ms; the
    mean of several runs, each starting at another point of a tick, is
    finer."""
    with tempfile.TemporaryDirectory(prefix="qv-dos-bench-") as tmp:
        s = dt.Session(tmp, cycles="fixed %d" % cycles)
        dt.make_tree(s.folder, dt.wide_tree(40, 49))     # 2,000 directories
        walks, loads = [], []
        for _ in range(rounds):
            s.command("IF EXIST C:\\TREEBASE.QVD DEL C:\\TREEBASE.QVD")
            walks.append(s.qv([dt.ESC], stack_from=dt.stack_room_start()))
        for _ in range(rounds):
            loads.append(s.qv([dt.ESC]))
        s.run_dosbox()
        for run in walks:
            if run.tree is None or len(dt.tree_records(run.tree)) != 2001:
                sys.exit("a walk did not save the tree of 2,000 directories")
        for run in loads:
            if run.tree != walks[-1].tree:
                sys.exit("a run with the tree file did not load it unchanged")
        top = dt.dos_layout()["__stack_top"][0]
        stack = max(top - run.report["stack_low"] for run in walks)
        def mean(runs):
            return statistics.mean(r.report["ticks_to_first_key"] for r in runs) * TICK
        return mean(walks), mean(loads), stack


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cycles", default="3000,6000", help="DOSBox cycles=fixed settings, comma-separated")
    ap.add_argument("--rounds", type=int, default=8)
    args = ap.parse_args()
    if not dt.DOSBOX:
        sys.exit("dosbox is not installed")

    # The programs' sizes, the heap and the directories it holds.
    room = os.path.join(os.path.dirname(dt.EXPECT), "dos_heap_room")
    out = subprocess.run([room, os.path.join(dt.DOS_DIR, "QV.SYM")], capture_output=True, text=True)
    print(out.stdout, end="")

    print("\n2,000 directories (40 in the root, 49 in each), DOSBox 0.74 core=normal,"
          " cputype=386, means of %d runs each:" % args.rounds)
    print("%-14s %12s %12s %8s %12s" % ("cycles", "walk+save s", "load s", "ratio", "stack bytes"))
    for cycles in (int(c) for c in args.cycles.split(",")):
        walk, load, stack = walk_and_load(cycles, args.rounds)
        ratio = walk / load if load else float("inf")
        print("%-14s %12.2f %12.2f %8.1f %12d" % ("fixed %d" % cycles, walk, load, ratio, stack))
    return 0


if __name__ == "__main__":
    sys.exit(main())
