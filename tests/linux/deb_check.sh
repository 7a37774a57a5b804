#!/bin/sh
# Makes the Debian package of the build with cpack -G DEB and checks what a
# user gets from it: the program, the manual page and the shell functions,
# dependencies on the packages of the shared libraries the program links
# (each one this machine has, in a version that satisfies them), and a
# program that runs from the installed package. The package is installed
# with dpkg under a scratch root (as root; else unpacked there with
# dpkg-deb), never on the machine itself; lintian, where installed, finds
# no error in it. Exits 77 (skipped) without dpkg-deb or dpkg-shlibdeps.
#
# Usage: deb_check.sh CPACK BUILD_DIR
set -u
cpack=$1
build=$2
for tool in dpkg dpkg-deb dpkg-shlibdeps readelf ldd; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed (tools/setup.sh installs it)"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
set -- "$scratch"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: cpack made no single .deb: $*"; exit 1; }
deb=$1

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qv ] || fail "the package is named $(field Package)"
version=$("$build/qv" --version)
[ "qv $(field Version)" = "$version" ] || fail "package version $(field Version), program $version"
[ -n "$(field Maintainer)" ] || fail "no maintainer"

# Each library the program links directly comes from a package the
# package depends on.
depends=$(field Depends)
[ -n "$depends" ] || fail "no dependencies"
for lib in $(readelf -d "$build/qv" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(ldd "$build/qv" | awk -v lib="$lib" '$1 == lib { print $3 }')
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null)
  pkg=${owner%%:*}
  [ -n "$pkg" ] || { fail "no package holds $lib ($path)"; continue; }
  printf '%s\n' "$depends" | tr ',' '\n' | awk '{ print $1 }' | grep -qxF "$pkg" ||
    fail "$lib is of $pkg, which Depends lacks: $depends"
done
# This machine satisfies every dependency.
printf '%s\n' "$depends" | tr ',' '\n' | while read -r name rest; do
  want=$(printf '%s' "$rest" | sed -n 's/^(\(.*\) \(.*\))$/\1 \2/p')
  have=$(dpkg-query -W -f '${Version}' "$name" 2>/dev/null) || { echo "FAIL: $name is not installed"; exit 1; }
  if [ -n "$want" ]; then
    set -- $want
    dpkg --compare-versions "$have" "$1" "$2" || { echo "FAIL: $name $have is not $want"; exit 1; }
  fi
done || status=1

root=$scratch/root
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  # The scratch root has none of the libraries' packages.
  dpkg --root="$root" --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "dpkg -i under a scratch root"; }
  dpkg --root="$root" -s qv 2>/dev/null | grep -qx "Status: install ok installed" || fail "qv is not installed"
else
  dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
fi
for f in usr/bin/qv usr/share/man/man1/qv.1.gz usr/share/doc/qv/copyright \
    usr/share/doc/qv/changelog.gz usr/share/qv/qv.bash usr/share/qv/qv.zsh usr/share/qv/qv.fish; do
  [ -f "$root/$f" ] || fail "$f is not in the package"
done
[ "$("$root/usr/bin/qv" --version)" = "$version" ] || fail "the installed qv --version"
"$root/usr/bin/qv" --init bash | cmp -s - "$root/usr/share/qv/qv.bash" ||
  fail "the installed qv --init bash is not the installed qv.bash"

# The manual page the package installs is the one in the sources.
gzip -dc "$root/usr/share/man/man1/qv.1.gz" | cmp -s - "$(dirname "$0")/../../platform/linux/qv.1" ||
  fail "the installed manual page is not platform/linux/qv.1"

# Debian's own checks of a package: no errors.
if command -v lintian >/dev/null 2>&1; then
  lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1
  grep -E '^E: ' "$scratch/lintian.log" && fail "lintian reports errors"
else
  echo "lintian is not installed (tools/setup.sh installs it): its checks are left out"
fi

[ $status -eq 0 ] && echo "$(basename "$deb") made, installed under a scratch root and checked"
exit $status
