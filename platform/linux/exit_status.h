// The exit statuses of qv on Linux, each named once; qv.1 lists them under
// EXIT STATUS, and the fault sweep holds every run to that list.
#ifndef QV_LINUX_EXIT_STATUS_H
#define QV_LINUX_EXIT_STATUS_H

enum ExitStatus {
    // After Esc or Enter, and after --help, --version or --init.
    EXIT_DONE = 0,
    // No usable terminal; no directory name begins with TEXT; what --help,
    // --version or --init print could not be written.
    EXIT_NO_TERMINAL = 1,
    EXIT_NO_MATCH = 1,
    EXIT_NOT_PRINTED = 1,
    // The drive table (QV_DRIVES, or the home directory) cannot be used.
    EXIT_BAD_DRIVES = 2,
    // The directory could not be handed over in QV_CWD_FILE.
    EXIT_NOT_HANDED_OVER = 3,
    // --rescan could not delete a tree file that would load again.
    EXIT_TREE_FILE_KEPT = 4,
    // A command line that cannot be run: EX_USAGE of sysexits.h.
    EXIT_USAGE = 64,
    // Ended by SIGHUP, SIGINT or SIGTERM: this plus the signal's number.
    EXIT_SIGNAL_BASE = 128
};

#endif
