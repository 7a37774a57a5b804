// Internal interface of the host drives: directory listings with their DOS
// names, the drive table with each drive's current directory, the mount
// table of each drive, the resolution of DOS paths inside a drive's root and
// the hand-off of the current directory.
#ifndef QV_LINUX_DRIVES_H
#define QV_LINUX_DRIVES_H

#include <sys/types.h>

#include <stdint.h>
#include <string>
#include <vector>

#include "dos_names.h"

// ------------------------------------------------------------ listings ----

struct ListEntry {
    uint32_t host_at;  // offset of the zero-terminated host name in names
    uint32_t host_len;
    uint8_t attr;      // DOS attribute bits
    char dos[DOS_NAME_SIZE];
};

// The entries of one directory in the order the host gives them, without
// "." and "..", each with its DOS name.
struct Listing {
    std::vector<ListEntry> entries;
    std::string names;
    const char* host(const ListEntry& e) const { return names.data() + e.host_at; }
    // Index of the entry whose DOS name is the upper-case name, or -1. The
    // entry at hint is tried first (the walk enters the entry just found).
    long find(const char* dos_upper, long hint = -1) const;
};

struct Level;
// Reads the directory of a level, from its start, into out. A directory on
// another file system than its drive's root (foreign) reads as empty.
// False when the directory cannot be read.
bool read_listing(Level& level, Listing* out);

// Whether a directory entry is a directory: d_type when the file system
// gives it, else an lstat of the entry. A symbolic link never is.
bool host_entry_is_dir(int dir_fd, const char* name, unsigned char d_type);

// --------------------------------------------------------------- drives ----

// One directory of a drive's current path: levels[0] is the root.
struct Level {
    int fd;            // open O_DIRECTORY, owned
    bool foreign;      // on another file system than the root
    bool at_start;     // fd not read yet: no rewind needed
    uint16_t path_len; // length of the drive-qualified DOS path down to here
    uint64_t serial;   // unique for every directory opened, never reused
    std::string host;  // host name in its parent ("" for the root)
    char dos[DOS_NAME_SIZE];
    // Another file system is mounted somewhere below this directory (known
    // from the drive's mount table); only then is rel kept: the host path
    // below the drive's root ("" for the root).
    bool mounts_below;
    std::string rel;
};

struct Drive {
    bool mapped = false;
    std::string root;  // canonical host path of the root
    dev_t dev = 0;     // file system of the root
    std::vector<Level> levels;
    // How a directory on another file system is told: from the mount table
    // read when the drive was mapped (the host paths below the root where
    // another file system is mounted), or, where that table cannot be
    // trusted to tell (a file system with volumes of their own devices, no
    // table), by an fstat of every directory entered.
    bool check_each = true;
    std::vector<std::string> foreign_mounts;
};

extern Drive drive_table[26];
extern int current_drive;  // 0 for A:

// The drive of a drive letter, either case: 0 for A:, -1 for no letter.
int drive_of_letter(char l);
// Opens the child directory host of parent, named dos on the drive.
bool open_level(const Level& parent, const char* host, const char* dos, const Drive& d, Level* out);
// Closes the levels from the index from on and drops them.
void close_levels(std::vector<Level>& levels, size_t from);
// The DOS path of a drive's current directory, without drive and leading
// backslash ("" for the root).
std::string dos_dir_text(const Drive& d);

// ---------------------------------------------------------- mount table ----

// Reads the mount table for the drive: sets foreign_mounts and check_each.
void learn_mounts(Drive& d);
// Whether the directory out (host name set, opened as fd) below parent lies
// on another file system than the drive's root, and whether one is mounted
// below it. False when that cannot be told.
bool on_other_file_system(const Drive& d, const Level& parent, int fd, Level* out);
// True when the canonical host path root holds path; rest gets what lies
// below ("" for root itself).
bool holds(const std::string& root, const std::string& path, std::string* rest);

// ------------------------------------------------------------ DOS paths ----

// A directory reached by resolving a DOS path: the first `keep` levels of the
// drive's current path, followed by `added` levels opened for it.
struct Resolved {
    Drive* drive = nullptr;
    size_t keep = 0;
    std::vector<Level> added;
    Level& top() { return added.empty() ? drive->levels[keep - 1] : added.back(); }
};

// Resolves a DOS directory path ("C:\A\B", "\A", "A\B", "..", "C:", "")
// inside its drive: every component is looked up by DOS name, opened with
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

// Looks a DOS name up in the directory at level, using a running search's
// listing of it when there is one. Fills host with the host name, attr with
// the DOS attribute. False when there is no such entry.
bool lookup_name(Level& level, const char* dos_name, std::string* host, uint8_t* attr);

// --------------------------------------------------- directory hand-off ----

// Records where the process started: its host working directory, and the
// current drive and directory it was put on.
void remember_start_dir(const std::string& host_dir);
void forget_start_dir();

// -------------------------------------------------------- file services ----

// Provided by the find services: the listing of a running search of the
// directory with this serial, and the index of the entry it delivered last.
const Listing* running_listing(uint64_t serial, long* last);
// Ends every running search and closes the handles of the file services.
void dos_files_reset();

#endif
