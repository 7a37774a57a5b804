#!/usr/bin/env bash
# Builds qv and starts it on its default drive (C:, your home directory).
set -eu
cd "$(dirname "$0")"
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target qv
exec build/qv "$@"
