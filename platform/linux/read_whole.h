// Reading a small file whole (the kernel's tables under /proc), through the
// system-call table.
#ifndef QV_LINUX_READ_WHOLE_H
#define QV_LINUX_READ_WHOLE_H

#include <errno.h>
#include <fcntl.h>

#include <string>

#include "drives/system_calls.h"

// The bytes of the file at path in out; false, with errno, when it cannot be
// opened or read to its end.
inline bool read_whole_file(const char* path, std::string* out) {
    out->clear();
    int fd;
    do {
        fd = system_calls.openat(AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t n;
    while ((n = system_calls.read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out->append(buffer, (size_t)n);
    }
    int e = errno;
    system_calls.close(fd);
    errno = e;
    return n == 0;
}

#endif
