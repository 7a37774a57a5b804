#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, the libFuzzer targets included, in
# build-sanitize, and runs every test there: the unit and end-to-end tests
# under the sanitizers, then each fuzz target for a short fixed number of runs
# from its seed corpus (QV_FUZZ_RUNS, 20000 by default). Then the tests of
# the walk's read-ahead threads under ThreadSanitizer, in build-tsan.
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh sanitize
cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_SANITIZE=address,undefined -DQV_FUZZ=ON >/dev/null
cmake --build build-sanitize -j "$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"

# The walk's helper threads under ThreadSanitizer: its own build, as TSan
# cannot be mixed with ASan.
cmake -S . -B build-tsan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$(nproc)" --target linux_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/linux_tests --gtest_filter='WalkAhead.*:DirectoryReads.*'
