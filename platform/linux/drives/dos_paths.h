// DOS paths resolved inside a drive's root, and names looked up in a
// directory of a drive.
#ifndef QV_LINUX_DOS_PATHS_H
#define QV_LINUX_DOS_PATHS_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "drive_table.h"

// A directory reached by resolving a DOS path: the first `keep` levels of the
// drive's current path, followed by `added` levels opened for it, which are
// closed with it unless commit_dir made them the drive's.
struct Resolved {
    Drive* drive = nullptr;
    size_t keep = 0;
    std::vector<Level> added;
    Level& top() { return added.empty() ? drive->levels[keep - 1] : added.back(); }
    Resolved() = default;
    Resolved(const Resolved&) = delete;
    Resolved& operator=(const Resolved&) = delete;
    ~Resolved();
};

// Resolves a DOS directory path ("C:\A\B", "\A", "A\B", "..", "C:", "")
// inside its drive: every component is looked up by name (Listing::find) and
// the directory it stands for opened with
// O_NOFOLLOW | O_DIRECTORY, ".." stops at the root, and the drive-qualified
// result must fit DOS_PATH_MAX. False with nothing opened on failure.
bool resolve_dir(const char* path, size_t len, Resolved* out);
// Makes a resolved directory its drive's current directory.
void commit_dir(Resolved* r);
// Closes what a resolution opened.
void discard_dir(Resolved* r);

// Splits path into its directory part and its last component. False when
// there is no last component ("C:", "\", "A\").
bool split_last(const char* path, size_t* dir_len, const char** last);

// Looks a name up in the directory at level (Listing::find), using a running
// search's listing of it when there is one. Fills host with the host name,
// attr with the DOS attribute. False when the name stands for no entry.
bool lookup_name(Level& level, const char* name, std::string* host, uint8_t* attr);
// Looks up the entry whose host name is name byte for byte, no other
// spelling standing for it (the entries of the file services: the program's
// own files), in the same listing. Fills attr. False when there is none.
bool lookup_exact(Level& level, const char* name, uint8_t* attr);

#endif
