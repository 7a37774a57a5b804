// Formatted standard output of the Linux target.
#include <cstdarg>
#include <cstdio>

#include "../platform.h"

int plat_printf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    int n = std::vprintf(format, args);
    va_end(args);
    return n;
}
