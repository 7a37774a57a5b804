// Internal interface of the host drives: the drive table with each drive's
// current directory, the mount table of each drive, the DOS error codes, the
// resolution of DOS paths inside a drive's root, the hand-off of the current
// directory and what the file services share with the rest.
#ifndef QV_LINUX_DRIVES_H
#define QV_LINUX_DRIVES_H

#include <sys/types.h>

#include <stdint.h>
#include <new>
#include <string>
#include <vector>

#include "../../common/dos_services.h"
#include "../../platform.h"
#include "../walk/listing.h"
#include "dos_names.h"

// ------------------------------------------------------------ start-up ----

// Reads QV_DRIVES (or the default C: = $HOME, D: = /) and the process's
// working directory, and makes the drive that holds it current. False with a
// one-line message when the table is unusable.
bool drives_init(std::string* error);
// Maps the one drive letter (0 for A:) to root and makes its root the
// current directory, as drives_init does for a whole table.
bool drives_init_drive(int letter, const std::string& root, std::string* error);
// What drives_init chose that the user may want to know ("" when nothing):
// the working directory lay on no drive, or could not be reached on its drive,
// and the run starts elsewhere.
std::string drives_notice();
// Host path of the current directory of the current drive.
std::string current_host_dir();
// Writes the host path of the current directory of the current drive into
// the file at path: the plain path, no newline. Where the last change of
// directory asked for failed, or the run ends where it started, the
// directory the process started in instead, and nothing when that is not
// known, so that the shell stays put. False on any failure, leaving the file
// empty where it could.
bool write_cwd_file(const char* path);
// Called now and then while the drive services are busy (a disk walk), so
// the terminal can show progress; null when nobody listens.
extern void (*drive_busy_hook)(void);
// The home directory: $HOME, else the user's entry in the password file; ""
// when neither is known.
std::string home_dir();
// A message as one line of text: control characters, which a drive table or
// a host path may hold, are shown escaped (\n, \x1B) and never reach the
// terminal as they are.
std::string one_line(const std::string& s);

// --------------------------------------------------------------- drives ----

// One directory of a drive's current path: levels[0] is the root.
struct Level {
    int fd;            // open O_DIRECTORY, owned
    bool foreign;      // on another file system than the root
    bool at_start;     // fd not read yet: no rewind needed
    uint16_t path_len; // length of the drive-qualified DOS path down to here
    uint32_t host_len; // length of the host path below the drive's root
    uint64_t serial;   // unique for every directory opened, never reused
    std::string host;  // host name in its parent ("" for the root)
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

// Opens the child directory host of parent; without
// a free descriptor, once more after the read-ahead gave back what it held.
// False (errno set) when it cannot; ENAMETOOLONG, without a look at the
// disk, when its DOS path or its host path, with a zero byte, would not fit
// DOS_PATH_MAX (the host's PATH_MAX).
bool open_level(const Level& parent, const char* host, const Drive& d, Level* out);
// Closes a level's directory.
void close_level(const Level& level);
// Closes the levels from the index from on and drops them.
void close_levels(std::vector<Level>& levels, size_t from);
// The DOS path of a drive's current directory, without drive and leading
// backslash ("" for the root).
std::string dos_dir_text(const Drive& d);

// ----------------------------------------------------------- DOS errors ----

// The DOS error code for a host errno: path not found (ENOENT, ENOTDIR,
// ELOOP, ENAMETOOLONG), access denied (EACCES, EPERM), too many open files
// (EMFILE, ENFILE), not enough memory (ENOMEM), else general failure.
uint16_t dos_error_for(int host_errno);
// Notes code as the error dos_extended_error gives this thread; returns 0,
// a failing service's result.
int dos_failed(uint16_t code);
// The DOS error code for a host errno of a file's own service (open,
// create, delete, rename): as dos_error_for, but a missing file (ENOENT) is
// "file not found" and a name taken (EEXIST) "file exists".
uint16_t dos_file_error_for(int host_errno);

// Runs the body of a DOS service that allocates (resolving a path does). The
// program is built without exceptions, so nothing may be thrown into it: a
// want of memory ends the service as failed, with "not enough memory" as its
// DOS error, and what the body had opened is closed as it unwinds. failed is
// the service's result for a failure.
template <typename Result, typename Body>
Result dos_service(Result failed, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        dos_failed(DOS_ERROR_NOT_ENOUGH_MEMORY);
        return failed;
    }
}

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

// --------------------------------------------------- directory hand-off ----

// Records where the process started: its host working directory ("" when
// it could not be learnt), and the current drive and directory it was put
// on.
void remember_start_dir(const std::string& host_dir);
void forget_start_dir();
// Told of each change of directory asked of the drives, whether it was done.
void note_dir_change(bool done);

// -------------------------------------------------------- file services ----

// Provided by the find services: the listing of a running search of the
// directory with this serial, and the index of the entry it delivered last.
const Listing* running_listing(uint64_t serial, long* last);
// Ends every running search and closes the handles of the file services.
void dos_files_reset();

#endif
