#!/bin/sh
# Installs the build into a scratch prefix and checks what a user gets: the
# program, the shell functions, the package's documents and a manual page that renders without
# warnings and covers the options, keys, environment, tree file and exit
# statuses. Exits 77 (skipped) without groff.
#
# Usage: install_check.sh CMAKE BUILD_DIR
set -u
cmake=$1
build=$2
command -v groff >/dev/null 2>&1 || { echo "groff is not installed"; exit 77; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
for f in bin/qv share/qv/qv.bash share/qv/qv.zsh share/qv/qv.fish share/man/man1/qv.1.gz \
         share/doc/qv/copyright share/doc/qv/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/qv" ] || fail "bin/qv is not executable"

page=$prefix/qv.1
gzip -dc "$prefix/share/man/man1/qv.1.gz" >"$page" || fail "the manual page is not gzip"
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
for want in --rescan --help --version --init TEXT Up Down Left Right Space PgUp PgDn Enter Esc \
            QV_DRIVES QV_CWD_FILE NO_COLOR ESCDELAY TREEBASE.QVD QVSAVE00.TMP "EXIT STATUS" qv.bash; do
  printf '%s\n' "$text" | grep -qF -- "$want" || fail "the manual page does not mention $want"
done
# Every exit status the program has.
for code in 0 1 2 3 4 64 "128 \\+ n"; do
  printf '%s\n' "$text" | grep -qE "^ +$code( |\$)" || fail "the manual page lists no exit status $code"
done
# The installed program answers as the page says.
[ "$("$prefix/bin/qv" --version)" = "qv 1.5" ] || fail "bin/qv --version"
"$prefix/bin/qv" --help | grep -qF "qv(1)" || fail "the help does not point to the manual page"

[ $status -eq 0 ] && echo "installed and checked in a scratch prefix"
exit $status
