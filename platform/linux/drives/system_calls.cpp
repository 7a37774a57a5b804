#include "system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// openat without its optional mode, which opening a directory never needs.
int open_at(int dir, const char* name, int flags) { return ::openat(dir, name, flags); }

}  // namespace

const SystemCalls real_system_calls = {
    ::read,     ::write,   ::fsync,       ::close,   ::unlinkat,       ::renameat2,
    ::renameat, ::fstatvfs, open_at,      ::getdents64, ::fstatat,     ::pthread_create,
    ::statx,
};

SystemCalls system_calls = real_system_calls;
