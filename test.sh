#!/usr/bin/env bash
# Builds everything and runs every test: unit tests on the test machine,
# the 16-bit freestanding compile check, and the end-to-end tests in tmux.
set -eu
cd "$(dirname "$0")"
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
