// Small string and memory helpers for the freestanding program code. They
// lie below every module of it, so that the screen, the tree store and the
// browser each use them without depending on one another.
#ifndef QV_STRINGS_H
#define QV_STRINGS_H

#include <stddef.h>
#include <stdint.h>

inline size_t str_len(const char* s) {
    size_t n = 0;
    while (s[n] != 0) n++;
    return n;
}

// 1 when both strings are equal byte for byte.
inline int str_eq(const char* a, const char* b) {
    while (*a != 0 && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// Copies src into dst of size bytes. 1 when it fits with its zero byte;
// 0 when it does not, and dst is then left empty (never a cut copy).
inline int str_copy(char* dst, size_t size, const char* src) {
    size_t n = str_len(src);
    if (n + 1 > size) {
        if (size > 0) dst[0] = 0;
        return 0;
    }
    for (size_t i = 0; i <= n; i++) dst[i] = src[i];
    return 1;
}

// Appends src to the string in dst of size bytes. 1 when it fits; 0 when it
// does not, and dst is then unchanged.
inline int str_append(char* dst, size_t size, const char* src) {
    size_t used = str_len(dst);
    return str_copy(dst + used, size - used, src) || (dst[used] = 0, 0);
}

// Copies src into dst of size bytes, cut to what fits: at most size - 1
// characters, always terminated. Reads no further than that, so src may be a
// fixed field without a zero byte.
inline void str_copy_cut(char* dst, size_t size, const char* src) {
    size_t n = 0;
    for (; n + 1 < size && src[n] != 0; n++) dst[n] = src[n];
    dst[n] = 0;
}

inline void mem_copy(void* dst, const void* src, size_t n) {
    uint8_t* d = (uint8_t*)dst;
    const uint8_t* s = (const uint8_t*)src;
    for (size_t i = 0; i < n; i++) d[i] = s[i];
}

inline void mem_set(void* dst, uint8_t value, size_t n) {
    uint8_t* d = (uint8_t*)dst;
    for (size_t i = 0; i < n; i++) d[i] = value;
}

#endif
