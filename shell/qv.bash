# qv for bash: source this file (". /usr/local/share/qv/qv.bash") to get a
# `qv` function that leaves the shell in the directory chosen with Enter.
#
# The program run is $QV_BIN when that is set, else the `qv` found on PATH.
# It writes the chosen directory into a private temporary file named by
# QV_CWD_FILE; the function changes to it when it names a directory other
# than the current one, then removes the file. qv's exit status is returned.
qv() {
    local qv_file qv_dir='' qv_status
    qv_file=$(mktemp "${TMPDIR:-/tmp}/qv-cwd.XXXXXXXX") || return 1
    if [ -n "${QV_BIN-}" ]; then
        QV_CWD_FILE=$qv_file "$QV_BIN" "$@"
    else
        QV_CWD_FILE=$qv_file command qv "$@"
    fi
    qv_status=$?
    # Up to the end of the file: a path can hold any byte but NUL, newlines
    # at its end included.
    IFS= read -r -d '' qv_dir <"$qv_file" || :
    rm -f -- "$qv_file"
    if [ -n "$qv_dir" ] && [ -d "$qv_dir" ] && ! [ "$qv_dir" -ef . ]; then
        cd -- "$qv_dir" || return
    fi
    return "$qv_status"
}
