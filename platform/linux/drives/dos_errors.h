// The DOS error codes of the drive services: from host errors, as the
// failing service notes them, and for a want of memory.
#ifndef QV_LINUX_DOS_ERRORS_H
#define QV_LINUX_DOS_ERRORS_H

#include <stdint.h>
#include <new>

#include "../../platform.h"

// The DOS error code for a host errno: path not found (ENOENT, ENOTDIR,
// ELOOP, ENAMETOOLONG), access denied (EACCES, EPERM), too many open files
// (EMFILE, ENFILE), not enough memory (ENOMEM), else general failure.
uint16_t dos_error_for(int host_errno);
// Notes code as the error dos_extended_error gives this thread; returns 0,
// a failing service's result.
int dos_failed(uint16_t code);
// The DOS error code for a host errno of a file's own service (open,
// create, delete, rename): as dos_error_for, but a missing file (ENOENT) is
// "file not found" and a name taken (EEXIST) "file exists".
uint16_t dos_file_error_for(int host_errno);

// Runs the body of a DOS service that allocates (resolving a path does). The
// program is built without exceptions, so nothing may be thrown into it: a
// want of memory ends the service as failed, with "not enough memory" as its
// DOS error, and what the body had opened is closed as it unwinds. failed is
// the service's result for a failure.
template <typename Result, typename Body>
Result dos_service(Result failed, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        dos_failed(DOS_ERROR_NOT_ENOUGH_MEMORY);
        return failed;
    }
}

#endif
