// Drive letters and search patterns of the DOS services.
#include "dos_services.h"

#include <string.h>

namespace {

// A part of a name or pattern: its cells from at, len of them.
struct Part {
    const char* at;
    size_t len;
};

// Cuts s into its stem and its extension at the first dot.
void split(const char* s, Part* stem, Part* ext) {
    size_t len = strlen(s);
    const char* dot = strcmp(s, ".") == 0 || strcmp(s, "..") == 0 ? nullptr : strchr(s, '.');
    size_t stem_len = dot != nullptr ? (size_t)(dot - s) : len;
    *stem = {s, stem_len};
    *ext = dot != nullptr ? Part{dot + 1, len - stem_len - 1} : Part{s + len, 0};
}

bool part_matches(const Part& pattern, const Part& name) {
    for (size_t i = 0; i < pattern.len; i++) {
        uint8_t p = (uint8_t)pattern.at[i];
        if (p == '*') return true;
        if (p == '?') continue;  // a cell, or the end of the part
        if (i >= name.len || dos_upper(p) != dos_upper((uint8_t)name.at[i])) return false;
    }
    // The name may not go on past the pattern.
    return name.len <= pattern.len;
}

}  // namespace

int drive_of_letter(char letter) {
    uint8_t l = dos_upper((uint8_t)letter);
    return l >= 'A' && l <= 'Z' ? l - 'A' : -1;
}

bool dos_pattern_match(const char* pattern, const char* name) {
    // The walk's search: every name, at every entry of every directory.
    if (pattern[0] == '*' && pattern[1] == '.' && pattern[2] == '*' && pattern[3] == 0) return true;
    Part pattern_stem, pattern_ext, name_stem, name_ext;
    split(pattern, &pattern_stem, &pattern_ext);
    split(name, &name_stem, &name_ext);
    return part_matches(pattern_stem, name_stem) && part_matches(pattern_ext, name_ext);
}
