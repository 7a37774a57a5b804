// Internal interface of the host drives: directory listings with their DOS
// names, the drive table with each drive's current directory, the mount
// table of each drive, the resolution of DOS paths inside a drive's root and
// the hand-off of the current directory.
#ifndef QV_LINUX_DRIVES_H
#define QV_LINUX_DRIVES_H

#include <sys/types.h>
#include <time.h>

#include <stdint.h>
#include <string>
#include <vector>

#include "dos_names.h"

// ------------------------------------------------------------ listings ----

struct ListEntry {
    uint32_t host_at;  // offset of the zero-terminated host name in names
    uint32_t host_len;
    uint8_t attr;      // DOS attribute bits
    char dos[DOS_NAME_SIZE];  // its name in the DOS services (dos_names.h)
};

// The entries of one directory in the order the host gives them, without
// "." and "..", each with its name in the DOS services.
struct Listing {
    std::vector<ListEntry> entries;
    std::string names;
    const char* host(const ListEntry& e) const { return names.data() + e.host_at; }
    // Index of the entry a name stands for: the entry of that very name;
    // else, for a name not of the shortened form, the one entry of a spelled
    // name equal to it but for case. -1 for none, or several. The entry at
    // hint is tried first (the walk enters the entry just found).
    long find(const char* name, long hint = -1) const;
};

struct Level;
struct Drive;
// Reads the directory of a level, from its start, into out. A directory on
// another file system than its drive's root (foreign) reads as empty.
// False when the directory cannot be read.
bool read_listing(Level& level, Listing* out);
// Reads the open directory fd, from where it stands to its end, into out;
// from any thread. False (errno set, ENOMEM when memory ran out) when it
// cannot.
bool read_entries(int fd, Listing* out);
// Opens the subdirectory host of the open directory parent_fd, never through
// a symbolic link, from any thread; -1 (errno set) when it cannot.
int open_subdir(int parent_fd, const char* host);

// Whether a directory entry is a directory: d_type when the file system
// gives it, else an lstat of the entry. A symbolic link never is.
bool host_entry_is_dir(int dir_fd, const char* name, unsigned char d_type);

// ----------------------------------------------------------- DOS errors ----

// The DOS error code for a host errno: path not found (ENOENT, ENOTDIR,
// ELOOP, ENAMETOOLONG), access denied (EACCES, EPERM), too many open files
// (EMFILE, ENFILE), not enough memory (ENOMEM), else general failure.
uint16_t dos_error_for(int host_errno);
// Notes code as the error dos_extended_error gives this thread; returns 0,
// a failing service's result.
int dos_failed(uint16_t code);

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
    uint64_t mnt_id = 0;  // mount of the root (see mount_id); 0: not known
    std::vector<Level> levels;
    // How a directory on another file system or another mount (a bind
    // mount) is told: from the mount table read when the drive was mapped
    // (the host paths below the root where something is mounted) and, where
    // that table cannot be trusted to tell every change of device (a file
    // system with volumes of their own devices, no table), by a look at
    // every directory entered as well.
    bool check_each = true;
    std::vector<std::string> foreign_mounts;
};

extern Drive drive_table[26];
extern int current_drive;  // 0 for A:

// The drive of a drive letter, either case: 0 for A:, -1 for no letter.
int drive_of_letter(char l);
// Opens the child directory host of parent, named dos on the drive; without
// a free descriptor, once more after the read-ahead gave back what it held.
// False (errno set) when it cannot.
bool open_level(const Level& parent, const char* host, const char* dos, const Drive& d, Level* out);
// Closes a level's directory.
void close_level(const Level& level);
// Closes the levels from the index from on and drops them.
void close_levels(std::vector<Level>& levels, size_t from);
// The DOS path of a drive's current directory, without drive and leading
// backslash ("" for the root).
std::string dos_dir_text(const Drive& d);

// ---------------------------------------------------------- mount table ----

// Reads the mount table for the drive, whose root is open as root_fd: sets
// mnt_id, foreign_mounts and check_each.
void learn_mounts(Drive& d, int root_fd);
// Whether the directory out (host name set, opened as fd) below parent lies
// on another file system or mount than the drive's root, and whether one is
// mounted below it. False when that cannot be told.
bool on_other_file_system(const Drive& d, const Level& parent, int fd, Level* out);
// The mount the open file fd lies on, by the number the mount table gives
// it, from statx (Linux 5.8 on); 0 where it is not told.
uint64_t mount_id(int fd);
// Whether the open directory fd lies on the mount whose device is dev and
// whose mount is mnt_id (0: not known, then the device alone tells), from
// any thread. A folder bind-mounted from the same file system has the
// device and not the mount. False when fd cannot be looked at.
bool on_mount(int fd, dev_t dev, uint64_t mnt_id, bool* on);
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
// attr with the DOS attribute and, when given, own with the entry's own name.
// False when the name stands for no entry.
bool lookup_name(Level& level, const char* name, std::string* host, uint8_t* attr,
                 char own[DOS_NAME_SIZE] = nullptr);

// --------------------------------------------------- directory hand-off ----

// Records where the process started: its host working directory, and the
// current drive and directory it was put on.
void remember_start_dir(const std::string& host_dir);
void forget_start_dir();

// ------------------------------------------------------ walk read-ahead ----
// Helper threads that read the directories a disk walk is about to enter
// (walk_ahead.cpp), so that the walk finds each one open and read. The walk
// itself sees the same services give the same entries in the same order.

// After find first has read the listing of level, the current directory of
// drive d: lets the helpers open and read its subdirectories (and theirs).
void ahead_schedule(const Drive& d, const Level& level, const Listing& listing);
// For open_level, before it opens host in parent: the descriptor a helper
// opened for it, which the new level (that will have this serial) then owns;
// *listed tells whether the helper also read it (to its end). -1: none, the
// caller opens it.
int ahead_open(uint64_t parent_serial, const char* host, uint64_t serial, bool* listed);
// For read_listing: the listing a helper read for the level with this serial.
bool ahead_take_listing(uint64_t serial, Listing* out);
// The level with this serial has been closed: what was read ahead below it
// is dropped.
void ahead_closed(uint64_t serial);
// Closes a directory descriptor the walk has done with: while the helpers
// read ahead, one of them closes it soon; else at once.
void ahead_close(int fd);
// For a walk that found no descriptor free: closes every descriptor the
// read-ahead holds, once the helpers' reads under way are done, and has it
// hold fewer from then on. False when it held none (trying again is of no
// use).
bool ahead_give_back();
// Drops everything read ahead, waits for the helpers' reads under way, and
// takes the thread count from QV_WALK_THREADS again (the threads that read
// directories, the walk's own included: 1 for none; unset or not a whole
// number from 1 on, up to 4 as the machine has processors; at most 64) and
// the read-ahead's share of descriptors from the process's limit.
void ahead_reset();
// The thread count now in force: fewer than asked for once a helper could
// not be started.
int ahead_threads();
// Directories the walk took from a helper since the last reset.
size_t ahead_helped();
// Whether the helpers have nothing to do (none reads, none could start).
bool ahead_idle();

// ----------------------------------------------------------- tree files ----
// The tree store's own files in a drive's root: the tree file TREEBASE.QVD
// and the save's temporary files QVSAVE00.TMP ... QVSAVEZZ.TMP. Where the
// root takes no new file they lie in the user's cache folder instead, under
// names made from the root's host path (tree_files.cpp); a tree file in the
// root still loads, and of two copies the newer does.

// A file of the file services as the host has it: the directory it lies in,
// the host name of its entry (the entry there is, or else the name a new
// file gets: "" when none may be made) and whether there is one now.
struct HostFile {
    int dir_fd = -1;
    std::string host;
    bool exists = false;
    uint8_t attr = 0;  // DOS attribute bits of the entry there is
    int own_fd = -1;   // a directory opened for this file alone, closed with it

    HostFile() = default;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    HostFile& operator=(HostFile&& o);
    ~HostFile();
};

enum FileUse { FOR_READING, FOR_WRITING };

// The entry of a DOS name in the directory at level (for the file services).
void host_entry(Level& level, const char* dos_name, HostFile* out);
// For a DOS name in a resolved directory that is one of the tree store's
// files in a drive's root: where the file services find or make it. A
// reading of the tree file takes the newer copy; everything else takes the
// drive's place for them. False for any other name (out untouched).
bool tree_store_file(Resolved& dir, const char* dos_name, FileUse use, HostFile* out);
// Whether a DOS name in a resolved directory is the drive's tree file.
bool is_tree_file(const Resolved& dir, const char* dos_name);
// Deletes every copy of the drive's tree file. A copy in a root that takes
// no change is not deleted but set aside: this process loads it no more,
// and its next save, kept in the cache, is the newer copy. True when no copy
// is left to load and one was there; false when none was there, or one
// could not be deleted.
bool delete_tree_file(Resolved& dir);
// The copy of the current drive's tree file that a load takes now: its host
// path and modification time. False when there is none.
bool current_tree_file(std::string* host_path, struct timespec* mtime);
// The user's cache folder of tree files: $XDG_CACHE_HOME/qv, else
// $HOME/.cache/qv; "" when neither is known.
std::string tree_cache_dir();
// Opens the cache folder, making what is missing of it (mode 0700) when
// make is set; -1 when it cannot.
int open_tree_cache(bool make);
// The start of the names of a drive root's files in the cache folder: the
// root's host path with every byte but letters, digits, ".", "_" and "-" as
// %XX ("/srv/data" is "%2Fsrv%2Fdata"); a long path keeps its first part and
// a hash of the whole.
std::string tree_cache_stem(const std::string& root);
// Forgets every drive's place for its tree files and every copy set aside.
void tree_files_reset();

// The home directory: $HOME, else the user's entry in the password file; ""
// when neither is known.
std::string home_dir();

// -------------------------------------------------------- file services ----

// Provided by the find services: the listing of a running search of the
// directory with this serial, and the index of the entry it delivered last.
const Listing* running_listing(uint64_t serial, long* last);
// Ends every running search and closes the handles of the file services.
void dos_files_reset();

#endif
