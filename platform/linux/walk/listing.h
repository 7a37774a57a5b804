// Directory listings: the entries of a host directory in the order the host
// gives them, read by the walk and by the find services, from any thread.
// The DOS services give each entry by its host name, as the file system
// spells it.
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
};

// The entries of one directory in the order the host gives them, without
// "." and "..".
struct Listing {
    std::vector<ListEntry> entries;
    std::string names;
    const char* host(const ListEntry& e) const { return names.data() + e.host_at; }
    // Index of the entry a name stands for: the entry of that very name;
    // else, for an upper-case 8.3 name (a tree file QV.COM wrote), the one
    // entry whose name equals it but for the case of A..Z. -1 for none, or
    // several. The entry at hint is tried first (the walk enters the entry
    // just found).
    long find(const char* name, long hint = -1) const;
    // Index of the entry of that very name, no other spelling standing for
    // it, the entry at hint tried first; -1 for none.
    long find_exact(const char* name, long hint = -1) const;
};

// Reads the open directory fd, from where it stands to its end, into out;
// from any thread. False (errno set, ENOMEM when memory ran out) when it
// cannot.
bool read_entries(int fd, Listing* out);
// Opens the subdirectory host of the open directory parent_fd, never through
// a symbolic link, from any thread; -1 (errno set) when it cannot.
int open_subdir(int parent_fd, const char* host);

#endif
