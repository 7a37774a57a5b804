#!/usr/bin/env bash
# Compiles every source of the program code (browser/, treestore/, screen/,
# namesplit/) as real-mode 16-bit freestanding code with the DOS target's
# limits, and checks that nothing but <stdint.h> and <stddef.h> comes from
# the toolchain.
set -u
cxx=${1:-g++}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
count=0
for src in "$root"/browser/*.cpp "$root"/treestore/*.cpp "$root"/screen/*.cpp "$root"/namesplit/*.cpp; do
  [ -e "$src" ] || continue
  count=$((count + 1))
  if ! "$cxx" -m16 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -Wall -I "$root/platform/dos" -c "$src" \
       -o "$out/$(basename "$src").o"; then
    echo "FAIL: $src does not compile for the 16-bit target"
    status=1
  fi
done
for f in "$root"/browser/*.[ch]* "$root"/treestore/*.[ch]* "$root"/screen/*.[ch]* "$root"/namesplit/*.[ch]*; do
  [ -e "$f" ] || continue
  bad=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "$f" | grep -vE '<(stdint|stddef)\.h>')
  if [ -n "$bad" ]; then
    echo "FAIL: $f includes from the toolchain: $bad"
    status=1
  fi
done
if [ "$count" -eq 0 ]; then
  echo "FAIL: no sources found"
  exit 1
fi
echo "checked $count sources for the 16-bit freestanding target"
exit $status
