#!/usr/bin/env bash
# Checks that the program code (base/, browser/, treestore/, screen/, namesplit/)
# includes nothing from the toolchain but <stdint.h> and <stddef.h>. That it
# compiles as real-mode 16-bit freestanding code the DOS build shows: it
# compiles every file of it that way.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
count=0
for f in "$root"/base/*.[ch]* "$root"/browser/*.[ch]* "$root"/treestore/*.[ch]* "$root"/screen/*.[ch]* "$root"/namesplit/*.[ch]*; do
  [ -e "$f" ] || continue
  count=$((count + 1))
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
echo "checked the includes of $count files"
exit $status
