// Every call of the Linux target that reaches the file system or starts a
// thread or a process, through one table. The shipped table holds the calls
// themselves; a test puts a call of its own in place of one entry (one that
// fails, or holds the run at a step) and puts the table back afterwards, so
// that shipped code carries no test branches.
//
// Each entry keeps the call's own contract: -1 and errno for the system
// calls, the error number as the result for posix_spawn and pthread_create,
// a null pointer and errno for realpath and getcwd.
#ifndef QV_LINUX_SYSTEM_CALLS_H
#define QV_LINUX_SYSTEM_CALLS_H

#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>

struct SystemCalls {
    // ------------------------------------------------------- descriptors ----
    // openat(2) with its mode, which only O_CREAT uses; AT_FDCWD for a path.
    int (*openat)(int dir, const char* name, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* data, size_t n);
    ssize_t (*write)(int fd, const void* data, size_t n);
    int (*fsync)(int fd);
    int (*close)(int fd);
    // fcntl(fd, F_DUPFD_CLOEXEC, lowest).
    int (*dup_cloexec)(int fd, int lowest);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*ftruncate)(int fd, off_t size);
    int (*flock)(int fd, int operation);
    int (*futimens)(int fd, const struct timespec times[2]);
    // ------------------------------------------------------- directories ----
    ssize_t (*getdents64)(int fd, void* buffer, size_t size);
    int (*mkdir)(const char* path, mode_t mode);
    int (*unlinkat)(int dir, const char* name, int flags);
    int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
    int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
    // ------------------------------------------------------- looking at ----
    int (*fstat)(int fd, struct stat* st);
    int (*fstatat)(int dir, const char* name, struct stat* st, int flags);
    int (*statx)(int dir, const char* path, int flags, unsigned mask, struct statx* out);
    int (*faccessat)(int dir, const char* name, int mode, int flags);
    int (*fstatvfs)(int fd, struct statvfs* out);
    char* (*realpath)(const char* path, char* resolved);
    char* (*getcwd)(char* buffer, size_t size);
    // ------------------------------------------- threads and processes ----
    int (*pthread_create)(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg);
    int (*posix_spawn)(pid_t* pid, const char* path, const posix_spawn_file_actions_t* files,
                       const posix_spawnattr_t* attrs, char* const argv[], char* const envp[]);
};

extern SystemCalls system_calls;
// The table as shipped, for putting it back.
extern const SystemCalls real_system_calls;

#endif
