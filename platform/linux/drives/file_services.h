// The DOS search and file services over the host drives, as the tree cache
// and the read-ahead share them: a file as the host has it, and the
// listings of running searches.
#ifndef QV_LINUX_FILE_SERVICES_H
#define QV_LINUX_FILE_SERVICES_H

#include <sys/types.h>

#include <stdint.h>
#include <string>

#include "../walk/listing.h"
#include "drive_table.h"

// A file of the file services as the host has it: the directory it lies in,
// the host name of its entry (the entry there is, or else the name a new
// file gets: "" when none may be made) and whether there is one now.
struct HostFile {
    int dir_fd = -1;
    std::string host;
    bool exists = false;
    uint8_t attr = 0;  // DOS attribute bits of the entry there is
    int own_fd = -1;   // a directory opened for this file alone, closed with it
    mode_t create_mode = 0666;  // of a new file, before the umask

    HostFile() = default;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    HostFile& operator=(HostFile&& o);
    ~HostFile();
};

enum FileUse { FOR_READING, FOR_WRITING };

// The entry of a DOS name in the directory at level (for the file services).
void host_entry(Level& level, const char* dos_name, HostFile* out);

// Provided by the find services: the listing of a running search of the
// directory with this serial, and the index of the entry it delivered last.
const Listing* running_listing(uint64_t serial, long* last);
// Ends every running search and closes the handles of the file services.
void dos_files_reset();

#endif
