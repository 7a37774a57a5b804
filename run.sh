#!/usr/bin/env bash
# Builds qv and starts it on its default drive (C:, your home directory),
# from wherever this is run; afterwards it prints the directory chosen and
# the line that lets qv change your shell's directory.
set -eu
cd "$(dirname "$0")"
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target qv
exec tools/start-qv.sh build/qv "$@"
