#!/usr/bin/env python3
"""Checks that the program's one reset covers every writable global.

Lists the writable data of the built program code (nm of the core library)
and fails for each variable that neither browser/program_state.cpp names nor
a reset_*_state function of the core sets. A new global that the reset
misses would let one test see what the one before it left behind.

Usage: reset-check.py NM CORE_LIBRARY
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORE_DIRS = ("browser", "treestore", "screen")

# Buffers whose contents never outlive the call that fills them: there is no
# state in them to reset.
SCRATCH = {"io_buffer"}


def writable_globals(nm, library):
    out = subprocess.run([nm, "--defined-only", "-C", library], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        # Names with two leading underscores are the compiler's own (the
        # data of sanitizers and coverage), never a global of the program.
        if (len(parts) == 3 and parts[1] in "bBdD" and not parts[2].startswith(".")
                and not parts[2].startswith("__")):
            names.add(parts[2])
    return names


def reset_texts():
    """The reset's own file, and the bodies of the per-file reset hooks."""
    texts = [(ROOT / "browser" / "program_state.cpp").read_text()]
    hook = re.compile(r"\bvoid reset_\w+_state\(void\) \{")
    for folder in CORE_DIRS:
        for src in sorted((ROOT / folder).glob("*.cpp")):
            code = src.read_text()
            for m in hook.finditer(code):
                depth, end = 1, m.end()
                while depth and end < len(code):
                    depth += {"{": 1, "}": -1}.get(code[end], 0)
                    end += 1
                texts.append(code[m.end():end])
    # Only code counts: a global named in a comment is not reset.
    return re.sub(r"//[^\n]*|/\*.*?\*/", "", "\n".join(texts), flags=re.S)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    names = writable_globals(sys.argv[1], sys.argv[2])
    if not names:
        sys.exit("FAIL: no writable globals found in " + sys.argv[2])
    text = reset_texts()
    missed = sorted(n for n in names - SCRATCH
                    if not re.search(r"\b%s\b" % re.escape(n), text))
    for n in missed:
        print("FAIL: the reset does not set %s" % n)
    print("checked %d writable globals" % len(names))
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
