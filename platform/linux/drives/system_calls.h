// The system calls of the Linux target's drive and walk services, through one
// table. The shipped table holds the calls themselves; a test puts a call of
// its own in place of one entry (one that fails, or holds the run at a step)
// and puts the table back afterwards, so that shipped code carries no test
// branches.
#ifndef QV_LINUX_SYSTEM_CALLS_H
#define QV_LINUX_SYSTEM_CALLS_H

#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

struct SystemCalls {
    // ------------------------------------------------------ file services ----
    ssize_t (*read)(int fd, void* data, size_t n);
    ssize_t (*write)(int fd, const void* data, size_t n);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*unlinkat)(int dir, const char* name, int flags);
    int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
    int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
    int (*fstatvfs)(int fd, struct statvfs* out);
    // ------------------------------------------------ directories (any thread) ----
    int (*openat)(int dir, const char* name, int flags);
    ssize_t (*getdents64)(int fd, void* buffer, size_t size);
    int (*fstatat)(int dir, const char* name, struct stat* st, int flags);
    // ------------------------------------------------ the walk's helpers ----
    int (*pthread_create)(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg);
    // ------------------------------------------------------------ mounts ----
    int (*statx)(int dir, const char* path, int flags, unsigned mask, struct statx* out);
};

extern SystemCalls system_calls;
// The table as shipped, for putting it back.
extern const SystemCalls real_system_calls;

#endif
