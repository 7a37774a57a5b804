// The drive table of the host drives: the drives mapped at start-up, each
// drive's current path as a chain of open directories, and what the start-up
// tells the user.
#ifndef QV_LINUX_DRIVE_TABLE_H
#define QV_LINUX_DRIVE_TABLE_H

#include <sys/types.h>

#include <stdint.h>
#include <string>
#include <vector>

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

#endif
