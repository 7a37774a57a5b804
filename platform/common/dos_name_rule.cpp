// The names DOS gives directory entries. Built for the DOS target as well,
// so freestanding.
#include "dos_name_rule.h"

#include <stdint.h>

namespace {

int cell_allowed(uint8_t c) {
    if (c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return 1;
    for (const char* p = "!#$%&'()-@^_`{}~ "; *p != 0; p++)
        if (c == (uint8_t)*p) return 1;
    return 0;
}

// The cells of one part from at, up to a dot or the end; -1 when one is not
// allowed or a blank ends it.
int part_cells(const char* at) {
    int n = 0;
    for (; at[n] != 0 && at[n] != '.'; n++)
        if (!cell_allowed((uint8_t)at[n])) return -1;
    return n > 0 && at[n - 1] == ' ' ? -1 : n;
}

}  // namespace

int dos_name_valid(const char* name) {
    if (name[0] == ' ') return 0;
    int stem = part_cells(name);
    if (stem < 1 || stem > 8) return 0;
    if (name[stem] == 0) return 1;
    int ext = part_cells(name + stem + 1);
    return ext >= 1 && ext <= 3 && name[stem + 1 + ext] == 0;
}
