/*
 * The changeable table of file calls starts as a copy of the constant one.
 */
#include "system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

const SystemCalls real_system_calls = {
    ::write, ::fsync, ::close, ::unlinkat, ::renameat2, ::renameat, ::statx,
};

SystemCalls system_calls = real_system_calls;
