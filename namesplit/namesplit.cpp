// Splitting a DOS path into the name part and the extension of its final
// component.
#include "namesplit.h"

#include <stddef.h>

#include "../platform/platform.h"

enum {
    LOOKED_AT = 80,  // characters of the path (after leading blanks) examined
    NAME_MAX = 8,
    EXT_MAX = 4      // the dot and three characters
};

// The final component of a path: its start and length, and where its
// extension (with the dot) starts; ext == len when it has none.
struct Split {
    const char* part;
    size_t len;
    size_t ext;
};

static int is_separator(char c) { return c == '\\' || c == '/'; }

static Split split_path(const char* path) {
    while (*path == ' ') path++;
    size_t n = 0;
    while (n < LOOKED_AT && path[n] != 0) n++;

    size_t start = (n >= 2 && path[1] == ':') ? 2 : 0;
    for (size_t i = start; i < n; i++)
        if (is_separator(path[i])) start = i + 1;

    Split s;
    s.part = path + start;
    s.len = n - start;
    s.ext = s.len;
    // "." and ".." name directories: no name, no extension.
    if ((s.len == 1 && s.part[0] == '.') || (s.len == 2 && s.part[0] == '.' && s.part[1] == '.')) {
        s.len = 0;
        s.ext = 0;
        return s;
    }
    for (size_t i = s.len; i > 0; i--)
        if (s.part[i - 1] == '.') {
            s.ext = i - 1;
            break;
        }
    return s;
}

// A fresh heap copy of the first count characters at text.
static char* heap_copy(const char* text, size_t count) {
    char* copy = (char*)plat_alloc(count + 1);
    if (copy == 0) return 0;
    for (size_t i = 0; i < count; i++) copy[i] = text[i];
    copy[count] = 0;
    return copy;
}

char* fname(const char* path) {
    Split s = split_path(path);
    size_t count = s.ext < (size_t)NAME_MAX ? s.ext : (size_t)NAME_MAX;
    return heap_copy(s.part, count);
}

char* fext(const char* path) {
    Split s = split_path(path);
    size_t ext_len = s.len - s.ext;  // with the dot
    if (ext_len > EXT_MAX) ext_len = EXT_MAX;
    if (ext_len == 0) return heap_copy(s.part, 0);
    return heap_copy(s.part + s.ext + 1, ext_len - 1);
}
