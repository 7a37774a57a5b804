// Writing a whole buffer to a file descriptor, for the terminal (its
// restore from a signal handler) and the drives (files, the hand-off).
#ifndef QV_LINUX_WRITE_FULLY_H
#define QV_LINUX_WRITE_FULLY_H

#include <errno.h>
#include <stddef.h>
#include <sys/types.h>
#include <unistd.h>

// Writes the n bytes at data to fd, again after an interrupted or partial
// write. The count written, short when the file stops taking bytes; -1 when
// the very first write failed (errno says why). Calls only put, write(2)
// unless told, so a signal handler may use it.
inline ssize_t write_fully(int fd, const void* data, size_t n,
                           ssize_t (*put)(int, const void*, size_t) = ::write) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = put(fd, (const char*)data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return done > 0 ? (ssize_t)done : -1;
        if (w == 0) break;
        done += (size_t)w;
    }
    return (ssize_t)done;
}

#endif
