#include "system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The calls whose C forms take their last argument as "...".
int open_at(int dir, const char* name, int flags, mode_t mode) { return ::openat(dir, name, flags, mode); }
int dup_cloexec(int fd, int lowest) { return ::fcntl(fd, F_DUPFD_CLOEXEC, lowest); }

// Each entry by its name, so that two of one type can never change places;
// a constant, so that the table is whole before any code runs.
constexpr SystemCalls shipped_calls() {
    SystemCalls c{};
    c.openat = open_at;
    c.read = ::read;
    c.write = ::write;
    c.fsync = ::fsync;
    c.close = ::close;
    c.dup_cloexec = dup_cloexec;
    c.lseek = ::lseek;
    c.ftruncate = ::ftruncate;
    c.flock = ::flock;
    c.futimens = ::futimens;
    c.getdents64 = ::getdents64;
    c.mkdir = ::mkdir;
    c.unlinkat = ::unlinkat;
    c.renameat2 = ::renameat2;
    c.renameat = ::renameat;
    c.fstat = ::fstat;
    c.fstatat = ::fstatat;
    c.statx = ::statx;
    c.faccessat = ::faccessat;
    c.fstatvfs = ::fstatvfs;
    c.realpath = ::realpath;
    c.getcwd = ::getcwd;
    c.pthread_create = ::pthread_create;
    c.posix_spawn = ::posix_spawn;
    return c;
}

}  // namespace

const SystemCalls real_system_calls = shipped_calls();

SystemCalls system_calls = shipped_calls();
