// The DOS search and file services over the host drives: find first / find
// next, open, create, read, write, close, delete and rename.
//
// A search reads its whole directory at find first and names it once; the
// find record's state bytes carry the search's slot, its generation and the
// position, and the listing is freed when the search runs out.
//
// The tree store's own files in a drive's root (the tree file and the save's
// temporary files) are found and made where the drive keeps them, in the
// root or in the user's cache folder (tree_files.cpp).
#include "file_services.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "../../common/dos_services.h"
#include "../../platform.h"
#include "../walk/read_ahead.h"
#include "../write_fully.h"
#include "drive_table.h"
#include "dos_errors.h"
#include "dos_paths.h"
#include "system_calls.h"
#include "../tree_cache/tree_files.h"

namespace {

struct Search {
    bool live = false;
    uint32_t generation = 0;
    uint64_t serial = 0;  // the directory searched
    bool root = false;    // no "." and ".." in a root
    uint8_t mask = 0;
    char pattern[DOS_NAME_SIZE] = {0};
    long last = -1;       // entry delivered last, -1 for "." and ".."
    Listing listing;
};

// Searches nest as deep as the walk goes; records of searches that were
// never run to their end are let go, oldest first, beyond this many.
const size_t max_searches = 1024;

const uint8_t state_magic[2] = {'Q', 'f'};

// Handles the file services opened, so that a stray handle can never close
// or write a descriptor of the terminal or of a drive; a handle written to
// is made to reach the disk before it is closed.
enum HandleState : uint8_t { NOT_OURS, OPENED, WRITTEN };

struct FileServices {
    std::vector<Search> searches;  // by slot
    std::vector<HandleState> own_handles;  // by descriptor
};
FileServices files;

// A number for each search started, never given twice in a process, so that
// a record of an ended search never takes a later one's slot for its own.
uint32_t next_generation() {
    static uint32_t last = 0;
    return ++last;
}

void end_search(Search& s) {
    s.live = false;
    s.listing = Listing();  // gives its memory back
}

size_t take_slot() {
    for (size_t i = 0; i < files.searches.size(); i++)
        if (!files.searches[i].live) return i;
    if (files.searches.size() < max_searches) {
        files.searches.emplace_back();
        return files.searches.size() - 1;
    }
    size_t oldest = 0;
    for (size_t i = 1; i < files.searches.size(); i++)
        if (files.searches[i].generation < files.searches[oldest].generation) oldest = i;
    end_search(files.searches[oldest]);
    return oldest;
}

// Hidden, system and directory entries are found only when the search's
// attribute mask names them.
bool mask_allows(uint8_t mask, uint8_t attr) {
    const uint8_t special = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    return (attr & special & ~mask) == 0;
}

bool wanted(const Search& s, uint8_t attr, const char* name) {
    return mask_allows(s.mask, attr) && dos_pattern_match(s.pattern, name);
}

void fill(DosFindRecord* r, uint8_t attr, const char* name) {
    r->attr = attr;
    std::memset(r->time, 0, sizeof r->time);
    std::memset(r->date, 0, sizeof r->date);
    std::memset(r->size, 0, sizeof r->size);
    std::memset(r->name, 0, sizeof r->name);
    std::memcpy(r->name, name, std::strlen(name));
}

// Delivers the next wanted entry from the record's position on: "." and ".."
// first outside a root, then the listing in host order.
int deliver(size_t slot, DosFindRecord* r) {
    Search& s = files.searches[slot];
    uint32_t pos = get32(r->state + 8);
    size_t dots = s.root ? 0 : 2;
    for (; pos < dots + s.listing.entries.size(); pos++) {
        if (pos < dots) {
            const char* name = pos == 0 ? "." : "..";
            if (!wanted(s, DOS_ATTR_DIRECTORY, name)) continue;
            fill(r, DOS_ATTR_DIRECTORY, name);
            s.last = -1;
        } else {
            const ListEntry& e = s.listing.entries[pos - dots];
            const char* name = s.listing.host(e);
            // A DOS path parts its names at "\": a name holding one could
            // not be given back as itself, and is left out.
            if (!wanted(s, e.attr, name) || std::strchr(name, '\\') != nullptr) continue;
            fill(r, e.attr, name);
            s.last = (long)(pos - dots);
        }
        put32(r->state + 8, pos + 1);
        return 1;
    }
    end_search(s);
    std::memset(r->state, 0, sizeof r->state);
    return dos_failed(DOS_ERROR_NO_MORE_FILES);
}

bool is_own(int handle) {
    return handle >= 0 && (size_t)handle < files.own_handles.size() && files.own_handles[handle] != NOT_OURS;
}

// A failed service of a file, its DOS error from the host's errno: 0, and
// for a service that gives a handle, -1 (none).
int file_failed(int host_errno) { return dos_failed(dos_file_error_for(host_errno)); }
int no_handle(uint16_t code) {
    dos_failed(code);
    return -1;
}

// Takes an opened file on as a handle: only regular files (never a device
// or a pipe that could block the program). -1 for none, with the DOS error
// of the open (fd -1, errno set) or of the file.
int adopt(int fd) {
    if (fd < 0) return no_handle(dos_file_error_for(errno));
    // Closed unless taken on, also when the handles find no room.
    struct Held {
        int fd;
        ~Held() {
            if (fd >= 0) system_calls.close(fd);
        }
    } held = {fd};
    struct stat st;
    if (system_calls.fstat(fd, &st) != 0) return no_handle(dos_file_error_for(errno));
    if (!S_ISREG(st.st_mode)) return no_handle(DOS_ERROR_ACCESS_DENIED);
    if ((size_t)fd >= files.own_handles.size()) files.own_handles.resize((size_t)fd + 1, NOT_OURS);
    files.own_handles[fd] = OPENED;
    held.fd = -1;
    return fd;
}

// The directory of a file path and the upper-case DOS name of the file.
bool resolve_file(const char* path, Resolved* dir, char name[DOS_NAME_SIZE]) {
    if (path == nullptr) return dos_failed(DOS_ERROR_PATH_NOT_FOUND);
    size_t dir_len = 0;
    const char* last = nullptr;
    if (!split_last(path, &dir_len, &last)) return dos_failed(DOS_ERROR_PATH_NOT_FOUND);
    size_t len = std::strlen(last);
    if ((len == 1 && last[0] == '.') || (len == 2 && last[0] == '.' && last[1] == '.'))
        return dos_failed(DOS_ERROR_PATH_NOT_FOUND);
    if (!dos_upper_component(last, len, name)) return dos_failed(DOS_ERROR_PATH_NOT_FOUND);
    return resolve_dir(path, dir_len, dir);
}

// A name a new host file may get: a real 8.3 name, already upper-case.
bool creatable(const char* name) { return dos_is_83_name(name); }

// Makes what was written to fd reach the disk. A file system that has
// nothing to make durable (EINVAL) counts as done.
bool sync_file(int fd) {
    int r;
    do {
        r = system_calls.fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0 || errno == EINVAL;
}

// Where the file of a DOS name in a resolved directory lies on the host: the
// tree store's files of a root where the drive keeps them, any other file in
// the directory itself.
void host_file(Resolved& dir, const char* name, FileUse use, HostFile* out) {
    if (!tree_store_file(dir, name, use, out)) host_entry(dir.top(), name, out);
}

}  // namespace

HostFile& HostFile::operator=(HostFile&& o) {
    if (this != &o) {
        if (own_fd >= 0) system_calls.close(own_fd);
        dir_fd = o.dir_fd;
        host = std::move(o.host);
        exists = o.exists;
        attr = o.attr;
        own_fd = o.own_fd;
        create_mode = o.create_mode;
        o.own_fd = -1;
        o.dir_fd = -1;
        o.exists = false;
    }
    return *this;
}

HostFile::~HostFile() {
    if (own_fd >= 0) system_calls.close(own_fd);
}

// A file is the entry of exactly its name: a user's file spelled alike in
// another case is never taken for it.
void host_entry(Level& level, const char* dos_name, HostFile* out) {
    out->dir_fd = level.fd;
    out->exists = lookup_exact(level, dos_name, &out->attr);
    out->host = out->exists || creatable(dos_name) ? dos_name : "";
}

const Listing* running_listing(uint64_t serial, long* last) {
    for (size_t i = files.searches.size(); i-- > 0;)
        if (files.searches[i].live && files.searches[i].serial == serial) {
            *last = files.searches[i].last;
            return &files.searches[i].listing;
        }
    return nullptr;
}

void dos_files_reset() {
    ahead_reset();
    tree_files_reset();
    for (size_t i = 0; i < files.own_handles.size(); i++)
        if (files.own_handles[i] != NOT_OURS) system_calls.close((int)i);
    files = FileServices();
}

// -------------------------------------------------------------- searches ----

namespace {

int find_first(const char* pattern, uint8_t attr_mask, DosFindRecord* record) {
    // The pattern may name a directory first ("C:\A\*.*").
    Resolved dir;
    char name[DOS_NAME_SIZE];
    if (!resolve_file(pattern, &dir, name)) return 0;
    // The tree store's files are looked for where the drive keeps them.
    HostFile kept;
    if (tree_store_file(dir, name, FOR_READING, &kept)) {
        if (!kept.exists || !mask_allows(attr_mask, kept.attr)) return dos_failed(DOS_ERROR_FILE_NOT_FOUND);
        fill(record, kept.attr, name);  // the only entry: find next ends the search
        return 1;
    }
    size_t slot = take_slot();
    Level& at = dir.top();
    size_t depth = dir.keep + dir.added.size();

    Search& s = files.searches[slot];
    bool ok = read_listing(at, &s.listing);
    uint16_t error = ok ? 0 : dos_error_for(errno);
    s.serial = at.serial;
    // A search of the current directory is how the walk goes: its
    // subdirectories come next.
    if (ok && dir.added.empty()) ahead_schedule(*dir.drive, at, s.listing);
    discard_dir(&dir);
    if (!ok) {
        end_search(s);
        return dos_failed(error);
    }
    s.live = true;
    s.generation = next_generation();
    s.root = depth == 1;
    s.mask = attr_mask;
    std::memcpy(s.pattern, name, DOS_NAME_SIZE);
    s.last = -1;
    record->state[0] = state_magic[0];
    record->state[1] = state_magic[1];
    record->state[2] = (uint8_t)slot;
    record->state[3] = (uint8_t)(slot >> 8);
    put32(record->state + 4, s.generation);
    put32(record->state + 8, 0);
    return deliver(slot, record);
}

}  // namespace

int dos_find_first(const char* pattern, uint8_t attr_mask, DosFindRecord* record) {
    if (drive_busy_hook != nullptr) drive_busy_hook();
    if (pattern == nullptr || record == nullptr) return dos_failed(DOS_ERROR_PATH_NOT_FOUND);
    std::memset(record->state, 0, sizeof record->state);
    return dos_service(0, [&] { return find_first(pattern, attr_mask, record); });
}

int dos_find_next(DosFindRecord* record) {
    if (drive_busy_hook != nullptr) drive_busy_hook();
    if (record == nullptr || record->state[0] != state_magic[0] || record->state[1] != state_magic[1])
        return dos_failed(DOS_ERROR_NO_MORE_FILES);
    size_t slot = record->state[2] | (size_t)record->state[3] << 8;
    if (slot >= files.searches.size() || !files.searches[slot].live ||
        files.searches[slot].generation != get32(record->state + 4))
        return dos_failed(DOS_ERROR_NO_MORE_FILES);
    return deliver(slot, record);
}

// ----------------------------------------------------------------- files ----

namespace {

int open_read(const char* path) {
    Resolved dir;
    char name[DOS_NAME_SIZE];
    if (!resolve_file(path, &dir, name)) return -1;
    HostFile f;
    host_file(dir, name, FOR_READING, &f);
    if (!f.exists) return no_handle(DOS_ERROR_FILE_NOT_FOUND);
    if (f.attr & DOS_ATTR_DIRECTORY) return no_handle(DOS_ERROR_ACCESS_DENIED);
    return adopt(system_calls.openat(f.dir_fd, f.host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
}

// The existing entry of exactly the DOS name is emptied when empty_existing
// is set (create) and refused when not (create new); a new file gets the DOS
// name itself as its host name, created exclusively, so two runs never both
// get the same new file.
int create_file(const char* path, bool empty_existing) {
    Resolved dir;
    char name[DOS_NAME_SIZE];
    if (!resolve_file(path, &dir, name)) return -1;
    HostFile f;
    host_file(dir, name, FOR_WRITING, &f);
    if (f.exists) {
        if (!empty_existing) return no_handle(DOS_ERROR_FILE_EXISTS);
        if (f.attr & DOS_ATTR_DIRECTORY) return no_handle(DOS_ERROR_ACCESS_DENIED);
        const int flags = O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        return adopt(system_calls.openat(f.dir_fd, f.host.c_str(), flags, 0));
    }
    // No name a new file may get here (not an 8.3 name, or no place for it).
    if (f.host.empty()) return no_handle(DOS_ERROR_ACCESS_DENIED);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const int fd = system_calls.openat(f.dir_fd, f.host.c_str(), flags, f.create_mode);
    if (fd < 0) return no_handle(dos_file_error_for(errno));
    // A file this call made and cannot hand out is no one's: it goes again,
    // also when the handles find no room for it.
    struct Made {
        int dir_fd;
        const char* name;
        bool handed;
        ~Made() {
            if (!handed) system_calls.unlinkat(dir_fd, name, 0);
        }
    } made = {f.dir_fd, f.host.c_str(), false};
    const int handle = adopt(fd);
    made.handed = handle >= 0;
    return handle;
}

}  // namespace

int dos_open_read(const char* path) {
    return dos_service(-1, [&] { return open_read(path); });
}

int dos_create(const char* path) {
    return dos_service(-1, [&] { return create_file(path, true); });
}

int dos_create_new(const char* path) {
    return dos_service(-1, [&] { return create_file(path, false); });
}

namespace {

// A read or write that failed, with its DOS error: -1.
int32_t io_failed(uint16_t code) {
    dos_failed(code);
    return -1;
}

}  // namespace

int32_t dos_read(int handle, void* buffer, uint16_t count) {
    if (!is_own(handle)) return io_failed(DOS_ERROR_INVALID_HANDLE);
    if (buffer == nullptr && count > 0) return io_failed(DOS_ERROR_GENERAL_FAILURE);
    size_t done = 0;
    while (done < count) {
        ssize_t n = system_calls.read(handle, (char*)buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // Fewer bytes than asked tell the end of the file: a read that fails
        // part-way delivers none.
        if (n < 0) return io_failed(dos_error_for(errno));
        if (n == 0) break;
        done += (size_t)n;
    }
    return (int32_t)done;
}

int32_t dos_write(int handle, const void* buffer, uint16_t count) {
    if (!is_own(handle)) return io_failed(DOS_ERROR_INVALID_HANDLE);
    if (buffer == nullptr && count > 0) return io_failed(DOS_ERROR_GENERAL_FAILURE);
    files.own_handles[handle] = WRITTEN;
    ssize_t n = write_fully(handle, buffer, count, system_calls.write);
    // A full disk is a short count, as DOS reports it; anything else is an
    // error unless some bytes went out.
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) return 0;
    return n < 0 ? io_failed(dos_error_for(errno)) : (int32_t)n;
}

// A file written to reaches the disk before its handle is closed, so that
// once it has been closed it can take another file's place by a rename and
// never stand there short or empty after a power cut. A failed sync is a
// failed close, as when a write-back cache finds the disk full.
int dos_close(int handle) {
    if (!is_own(handle)) return dos_failed(DOS_ERROR_INVALID_HANDLE);
    bool ok = files.own_handles[handle] != WRITTEN || sync_file(handle);
    int error = ok ? 0 : errno;
    files.own_handles[handle] = NOT_OURS;
    if (system_calls.close(handle) != 0 && ok) {
        error = errno;
        ok = false;
    }
    return ok ? 1 : dos_failed(dos_error_for(error));
}

namespace {

int delete_file(const char* path) {
    Resolved dir;
    char name[DOS_NAME_SIZE];
    if (!resolve_file(path, &dir, name)) return 0;
    if (is_tree_file(dir, name)) {
        errno = ENOENT;  // when there was none
        return delete_tree_file(dir) ? 1 : file_failed(errno);  // each copy of it
    }
    HostFile f;
    host_file(dir, name, FOR_WRITING, &f);
    if (!f.exists) return file_failed(ENOENT);
    if (f.attr & DOS_ATTR_DIRECTORY) return file_failed(EACCES);
    return system_calls.unlinkat(f.dir_fd, f.host.c_str(), 0) == 0 ? 1 : file_failed(errno);
}

int rename_file(const char* from, const char* to) {
    Resolved fdir, tdir;
    char fname[DOS_NAME_SIZE], tname[DOS_NAME_SIZE];
    if (!resolve_file(from, &fdir, fname) || !resolve_file(to, &tdir, tname)) return 0;
    if (fdir.drive != tdir.drive) return dos_failed(DOS_ERROR_NOT_SAME_DEVICE);
    HostFile f, t;
    host_file(fdir, fname, FOR_WRITING, &f);
    host_file(tdir, tname, FOR_WRITING, &t);
    if (!f.exists) return file_failed(ENOENT);
    // A name taken, or one no file may get: as DOS, access denied.
    if (t.exists || t.host.empty()) return file_failed(EACCES);
    const char* target = t.host.c_str();
    int r = system_calls.renameat2(f.dir_fd, f.host.c_str(), t.dir_fd, target, RENAME_NOREPLACE);
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without no-replace renames (vfat, some network
        // file systems): look, then rename.
        struct stat st;
        if (system_calls.fstatat(t.dir_fd, target, &st, AT_SYMLINK_NOFOLLOW) == 0) return file_failed(EACCES);
        r = system_calls.renameat(f.dir_fd, f.host.c_str(), t.dir_fd, target);
    }
    if (r != 0) return file_failed(errno == EEXIST ? EACCES : errno);
    // The new name reaches the disk with the directory; the file under it is
    // whole either way, so a failure here changes nothing.
    sync_file(t.dir_fd);
    if (f.dir_fd != t.dir_fd) sync_file(f.dir_fd);
    return 1;
}

}  // namespace

int dos_delete(const char* path) {
    return dos_service(0, [&] { return delete_file(path); });
}

int dos_rename(const char* from, const char* to) {
    return dos_service(0, [&] { return rename_file(from, to); });
}

// The room where the tree store's files of the current drive are made, in
// the file system's blocks: those the user may take (all free ones for
// root). A count past 32 bits is given as the most 32 bits hold, more than
// any tree file needs; so is the room of a file system that counts no
// blocks at all (some FUSE file systems), where only the writes can tell,
// and Linux reports a full disk to them.
int dos_disk_space(DosDiskSpace* space) {
    struct statvfs st;
    if (!tree_store_space(&st)) return dos_failed(DOS_ERROR_GENERAL_FAILURE);
    unsigned long block = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    fsblkcnt_t free_blocks = st.f_blocks == 0 ? UINT32_MAX : geteuid() == 0 ? st.f_bfree : st.f_bavail;
    space->free_clusters = free_blocks > UINT32_MAX ? UINT32_MAX : (uint32_t)free_blocks;
    space->cluster_bytes = block > UINT32_MAX ? UINT32_MAX : (uint32_t)block;
    return 1;
}

// Any name the Linux drives give is one they take back: their names are the
// host's own, long and in either case.
int plat_dir_name_valid(const char*) { return 1; }
