// The DOS error of the last failed change of directory or search, as get
// extended error gives it, from the host's errno. The other services do not
// set it: the program asks only after those two.
#include <errno.h>

#include "../../platform.h"
#include "drives.h"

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

int dos_failed(uint16_t code) {
    last_error = code;
    return 0;
}

uint16_t dos_extended_error(void) { return last_error; }
