# qv for fish: source this file ("source /usr/local/share/qv/qv.fish") to get
# a `qv` function that leaves the shell in the directory chosen with Enter.
#
# The program run is $QV_BIN when that is set, else the `qv` found on PATH.
# It writes the chosen directory into a private temporary file named by
# QV_CWD_FILE; the function changes to it when it names a directory other
# than the current one, then removes the file. qv's exit status is returned.
function qv --description 'Browse the directory tree and change to the directory chosen'
    set -l qv_tmp /tmp
    set -q TMPDIR; and test -n "$TMPDIR"; and set qv_tmp $TMPDIR
    set -l qv_file (mktemp $qv_tmp/qv-cwd.XXXXXXXX)
    or return 1
    set -lx QV_CWD_FILE $qv_file
    if set -q QV_BIN; and test -n "$QV_BIN"
        $QV_BIN $argv
    else
        command qv $argv
    end
    set -l qv_status $status
    set -e QV_CWD_FILE
    # Up to the end of the file: a path can hold any byte but NUL, newlines
    # at its end included.
    set -l qv_dir ''
    read -z qv_dir <$qv_file
    rm -f -- $qv_file
    if test -n "$qv_dir"; and test -d "$qv_dir"; and not test "$qv_dir" -ef .
        cd $qv_dir
        or return
    end
    return $qv_status
end
