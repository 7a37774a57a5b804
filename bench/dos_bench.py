#!/usr/bin/env python3
"""Figures of the DOS programs: their sizes, QV.COM's heap, and the walk of
2,000 directories in DOSBox against loading their tree file.

    bench/dos_bench.py                 # cycles=fixed 6000, 3 rounds
    bench/dos_bench.py --cycles 3000,20000 --rounds 5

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
    """Medians of the walk run and the file run, in seconds, and the stack the
    walk took."""
    walks, loads, stack = [], [], 0
    for _ in range(rounds):
        with tempfile.TemporaryDirectory(prefix="qv-dos-bench-") as tmp:
            s = dt.Session(tmp, cycles="fixed %d" % cycles)
            dt.make_tree(s.folder, dt.wide_tree(40, 49))     # 2,000 directories
            walk = s.qv([dt.ESC], stack_from=dt.stack_room_start())
            load = s.qv([dt.ESC])
            s.run_dosbox()
            if walk.tree is None or len(dt.tree_records(walk.tree)) != 2001:
                sys.exit("the walk did not save the tree of 2,000 directories")
            if load.tree != walk.tree:
                sys.exit("the second run did not load the tree file unchanged")
            walks.append(walk.report["ticks_to_first_key"] * TICK)
            loads.append(load.report["ticks_to_first_key"] * TICK)
            stack = max(stack, dt.dos_layout()["__stack_top"][0] - walk.report["stack_low"])
    return statistics.median(walks), statistics.median(loads), stack


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cycles", default="6000", help="DOSBox cycles=fixed settings, comma-separated")
    ap.add_argument("--rounds", type=int, default=3)
    args = ap.parse_args()
    if not dt.DOSBOX:
        sys.exit("dosbox is not installed")

    for name in ("QV.COM", "NAMESPLI.COM"):
        print("%-13s %6d bytes" % (name, os.path.getsize(os.path.join(dt.DOS_DIR, name))))
    room = os.path.join(os.path.dirname(dt.EXPECT), "dos_heap_room")
    out = subprocess.run([room, os.path.join(dt.DOS_DIR, "QV.SYM")], capture_output=True, text=True)
    print(out.stdout, end="")

    print("\n2,000 directories (40 in the root, 49 in each), DOSBox 0.74 core=normal,"
          " cputype=386, medians of %d rounds:" % args.rounds)
    print("%-14s %12s %12s %8s %12s" % ("cycles", "walk+save s", "load s", "ratio", "stack bytes"))
    for cycles in (int(c) for c in args.cycles.split(",")):
        walk, load, stack = walk_and_load(cycles, args.rounds)
        ratio = walk / load if load else float("inf")
        print("%-14s %12.2f %12.2f %8.1f %12d" % ("fixed %d" % cycles, walk, load, ratio, stack))
    return 0


if __name__ == "__main__":
    sys.exit(main())
