// The DOS error of the last failed service, as get extended error gives it,
// mostly from the host's errno. Every service that fails sets it.
#include "dos_errors.h"

#include <errno.h>

#include "../../platform.h"

namespace {

// Each thread that calls the services has its own, as a DOS program has.
thread_local uint16_t last_error = 0;

}  // namespace

uint16_t dos_error_for(int host_errno) {
    switch (host_errno) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:         // a symbolic link where a directory was
    case ENAMETOOLONG:
        return DOS_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return DOS_ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return DOS_ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return DOS_ERROR_NOT_ENOUGH_MEMORY;
    default:            // EIO, ESTALE and the rest
        return DOS_ERROR_GENERAL_FAILURE;
    }
}

uint16_t dos_file_error_for(int host_errno) {
    switch (host_errno) {
    case ENOENT:
        return DOS_ERROR_FILE_NOT_FOUND;
    case EEXIST:        // a new file's name taken meanwhile
        return DOS_ERROR_FILE_EXISTS;
    default:
        return dos_error_for(host_errno);
    }
}

int dos_failed(uint16_t code) {
    last_error = code;
    return 0;
}

uint16_t dos_extended_error(void) { return last_error; }
