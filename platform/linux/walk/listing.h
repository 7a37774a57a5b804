// Directory listings: the entries of a host directory in the order the host
// gives them, each with its name in the DOS services, read by the walk and
// by the find services, from any thread.
#ifndef QV_LINUX_LISTING_H
#define QV_LINUX_LISTING_H

#include <stdint.h>
#include <string>
#include <vector>

#include "../drives/dos_names.h"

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

#endif
