// The exit statuses of qv on Linux, each named once; qv.1 lists them under
// EXIT STATUS, and the fault sweep holds every run to that list.
#ifndef QV_LINUX_EXIT_STATUS_H
#define QV_LINUX_EXIT_STATUS_H

enum ExitStatus {
    // After Esc or Enter, and after --help, --version or --init.
    kExitDone = 0,
    // No usable terminal; no directory name begins with TEXT; what --help,
    // --version or --init print could not be written.
    kExitNoTerminal = 1,
    kExitNoMatch = 1,
    kExitNotPrinted = 1,
    // The drive table (QV_DRIVES, or the home directory) cannot be used.
    kExitBadDrives = 2,
    // The directory could not be handed over in QV_CWD_FILE.
    kExitNotHandedOver = 3,
    // --rescan could not delete a tree file that would load again.
    kExitTreeFileKept = 4,
    // A command line that cannot be run: EX_USAGE of sysexits.h.
    kExitUsage = 64,
    // Ended by SIGHUP, SIGINT or SIGTERM: this plus the signal's number.
    kExitSignalBase = 128
};

#endif
