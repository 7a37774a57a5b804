#include "system_calls.h"

#include <fcntl.h>
#include <stdio.h>

const SystemCalls real_system_calls = {
    ::renameat2,
};

SystemCalls system_calls = real_system_calls;
