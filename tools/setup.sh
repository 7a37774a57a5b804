#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing qv.
# With "sanitize": also clang and its runtimes (sanitizers, libFuzzer), for
# tools/check-sanitized.sh.
set -eu
need=()
if [ "${1:-}" = sanitize ]; then
  command -v clang++ >/dev/null || need+=(clang)
  runtime=$(clang++ -print-runtime-dir 2>/dev/null || true)
  [ -n "$runtime" ] && [ -e "$runtime/libclang_rt.fuzzer-x86_64.a" ] || need+=(libclang-rt-dev)
fi
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v tmux >/dev/null || need+=(tmux)
command -v python3 >/dev/null || need+=(python3)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/ncursesw/ncurses.h ] || [ -f /usr/include/ncurses.h ] || need+=(libncurses-dev)
# Unicode's case folding, normalization and widths for the Linux target.
[ -f /usr/include/utf8proc.h ] || need+=(libutf8proc-dev)
# The DOS programs are linked with binutils' ld; their tests assemble a
# key-feeding harness with nasm and run in DOSBox.
command -v ld >/dev/null || need+=(binutils)
command -v nasm >/dev/null || need+=(nasm)
command -v dosbox >/dev/null || need+=(dosbox)
# A DOS test makes a FAT image for DOSBox with them.
command -v mkfs.fat >/dev/null || [ -x /usr/sbin/mkfs.fat ] || need+=(dosfstools)
command -v mcopy >/dev/null || need+=(mtools)
# cpack -G DEB finds the package's dependencies with dpkg-shlibdeps.
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
# The package's test runs Debian's checks of it.
command -v lintian >/dev/null || need+=(lintian)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi
