#!/usr/bin/env bash
# Starts qv from the home directory, so that it opens on its default drive C:
# (the home directory) wherever it is called from. Once qv ends, says which
# directory it chose and which line of the user's shell start-up file lets
# qv change the shell's directory itself.
#
# Usage: start-qv.sh QV_PROGRAM [ARGUMENT...]; exits with qv's status.
set -u
qv=$(realpath "$1")
shift
cd "$HOME" || exit 1
# The directory qv hands over, in a file of the user's own cache folder, so
# that nothing is written outside the home directory and the cache.
cache=${XDG_CACHE_HOME:-$HOME/.cache}
mkdir -p "$cache" || exit 1
handoff=$(mktemp "$cache/qv-start.XXXXXX") || exit 1
trap 'rm -f "$handoff"' EXIT
QV_CWD_FILE=$handoff "$qv" "$@"
status=$?

if [ "$status" -eq 0 ] && [ -s "$handoff" ]; then
  printf 'qv chose %s\n' "$(cat "$handoff")"
fi
case ${SHELL##*/} in
  zsh) rc='~/.zshrc' line="eval \"\$($(printf '%q' "$qv") --init zsh)\"" ;;
  fish) rc='~/.config/fish/config.fish' line="$(printf '%q' "$qv") --init fish | source" ;;
  *) rc='~/.bashrc' line="eval \"\$($(printf '%q' "$qv") --init bash)\"" ;;
esac
printf 'A program cannot change the directory of the shell that started it.\n'
printf 'To let qv change yours, put this line into %s:\n    %s\n' "$rc" "$line"
exit "$status"
