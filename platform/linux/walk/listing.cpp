// Reading a host directory into a listing: getdents64 until
// it says the end, trusting d_type, so that a disk walk costs little more
// than a directory read per directory. The walk's helper threads read
// directories the same way (helper_threads.cpp).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

#include "../../platform.h"
#include "../drives/system_calls.h"
#include "listing.h"

long Listing::find_exact(const char* name, long hint) const {
    if (hint >= 0 && (size_t)hint < entries.size() && std::strcmp(host(entries[hint]), name) == 0)
        return hint;
    for (size_t i = 0; i < entries.size(); i++)
        if (std::strcmp(host(entries[i]), name) == 0) return (long)i;
    return -1;
}

long Listing::find(const char* name, long hint) const {
    long exact = find_exact(name, hint);
    if (exact >= 0) return exact;
    // DOS gives names in upper case: such a name also stands for the one
    // name spelled alike but for case.
    if (!dos_is_83_name(name)) return -1;
    long found = -1;
    for (size_t i = 0; i < entries.size(); i++) {
        if (dos_same_ignoring_case(host(entries[i]), name)) {
            if (found >= 0) return -1;
            found = (long)i;
        }
    }
    return found;
}

namespace {

// 1 when a directory entry is a directory, 0 when not (or gone since the
// read), -1 (errno set) when that cannot be told.
int entry_is_dir(int dir_fd, const char* name, unsigned char d_type) {
    if (d_type != DT_UNKNOWN) return d_type == DT_DIR;
    // A symbolic link is never a directory: the walk must not loop or leave
    // the drive through one.
    struct stat st;
    int r;
    do {
        r = system_calls.fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return errno == ENOENT ? 0 : -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

}  // namespace

int open_subdir(int parent_fd, const char* host) {
    int fd;
    do {
        fd = system_calls.openat(parent_fd, host, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

// A buffer that is not cleared when made or grown: only what a read writes
// of it takes memory.
struct RawBuffer {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    void resize(size_t n, size_t keep) {
        std::unique_ptr<char[]> grown(new char[n]);
        if (keep != 0) std::memcpy(grown.get(), bytes.get(), keep);
        bytes = std::move(grown);
        size = n;
    }
};

// A thread's buffers, kept for its next directory.
struct Scratch {
    RawBuffer raw;
};

// Each thread's, made at its first read and kept for its life. Held by a
// plain pointer: a thread_local with a destructor has it registered at its
// first use, and glibc ends the program when it has no memory for that.
thread_local Scratch* thread_scratch = nullptr;

// Reads the directory into out; may throw std::bad_alloc.
bool read_all(int fd, Listing* out) {
    out->entries.clear();
    out->names.clear();
    if (thread_scratch == nullptr) thread_scratch = new Scratch;
    Scratch& scratch = *thread_scratch;
    RawBuffer& raw = scratch.raw;
    if (raw.size == 0) raw.resize(32768, 0);

    // The whole directory first, so that the listing is allocated once at
    // its size. A read may end early, with room left, whenever a signal is
    // pending for the thread (one it handles, a stop, a debugger): only a
    // read of nothing is the end.
    size_t used = 0;
    for (;;) {
        // Room for many entries: the longest takes some 280 bytes.
        if (raw.size - used < 16384) raw.resize(raw.size * 2, used);
        ssize_t n = system_calls.getdents64(fd, raw.bytes.get() + used, raw.size - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        used += (size_t)n;
    }
    size_t count = 0, bytes = 0;
    for (size_t at = 0; at < used;) {
        const dirent64* d = (const dirent64*)(raw.bytes.get() + at);
        at += d->d_reclen;
        count++;
        bytes += std::strlen(d->d_name) + 1;
    }
    out->entries.reserve(count);
    out->names.reserve(bytes);

    for (size_t at = 0; at < used;) {
        const dirent64* d = (const dirent64*)(raw.bytes.get() + at);
        at += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        int dir = entry_is_dir(fd, name, d->d_type);
        if (dir < 0) return false;
        size_t len = std::strlen(name);
        ListEntry e;
        e.host_at = (uint32_t)out->names.size();
        e.host_len = (uint32_t)len;
        e.attr = dir ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
        if (name[0] == '.') e.attr |= DOS_ATTR_HIDDEN;
        out->names.append(name, len + 1);
        out->entries.push_back(e);
    }
    if (raw.size > (1u << 20)) raw.resize(32768, 0);

    return true;
}

}  // namespace

bool read_entries(int fd, Listing* out) {
    try {
        return read_all(fd, out);
    } catch (const std::bad_alloc&) {
        *out = Listing();
        errno = ENOMEM;
        return false;
    }
}
