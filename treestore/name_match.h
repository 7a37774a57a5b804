// How the tree store matches a name against a search text: by the text's
// search key, the spelling the target gives every form of it that the
// quick search takes for the same (plat_search_key: letters in either case,
// on Linux also characters composed or decomposed). Shared by the walk and
// the tree index, whose name filters note the first bytes of each name's
// key.
#ifndef QV_TREESTORE_NAME_MATCH_H
#define QV_TREESTORE_NAME_MATCH_H

#include <stdint.h>

#include "../platform/platform.h"

enum { START_BYTES = 32 };

struct SearchKey {
    int32_t len;                  // 1..NAME_KEY_MAX
    const uint8_t* key_of_byte;   // plat_key_bytes
    char bytes[NAME_KEY_MAX];
};

// The key of the count bytes of text (count 1 or more); 0 when one of them
// is a zero byte, which no name holds, or the key is longer than any name's.
inline int search_key(const char* text, int32_t count, SearchKey* out) {
    for (int32_t i = 0; i < count; i++)
        if (text[i] == 0) return 0;
    out->len = plat_search_key(text, count, out->bytes, NAME_KEY_MAX);
    out->key_of_byte = plat_key_bytes();
    return out->len >= 1 && out->len <= NAME_KEY_MAX;
}

// 1 when name begins with the text. Most names differ from the text in their
// first character or two, and where those are bytes whose key is the byte's
// own (plat_key_bytes) the table tells at once.
inline int name_begins_with(const char* name, const SearchKey& key) {
    const uint8_t k0 = key.key_of_byte[(uint8_t)name[0]];
    if (k0 != 0) {
        if (k0 != (uint8_t)key.bytes[0]) return 0;
        const uint8_t k1 = key.key_of_byte[(uint8_t)name[1]];
        if (k1 != 0 && key.len >= 2 && k1 != (uint8_t)key.bytes[1]) return 0;
    }
    return plat_name_begins(name, key.bytes, key.len);
}

// The first two bytes of a name's key, 0 where it has fewer.
inline void name_key_start(const char* name, const uint8_t* key_of_byte, uint8_t* c0, uint8_t* c1) {
    *c0 = key_of_byte[(uint8_t)name[0]];
    *c1 = *c0 != 0 ? key_of_byte[(uint8_t)name[1]] : 0;
    if ((*c0 != 0 && (*c1 != 0 || name[1] == 0)) || name[0] == 0) return;
    // A character the table cannot tell: the key of the name's first bytes
    // begins the name's, as the first two characters' keys and the marks on
    // them lie there (32 bytes: a character and seven marks).
    int32_t len = 0;
    while (len < START_BYTES && name[len] != 0) len++;
    // Cut at a character's first byte, not inside it.
    if (name[len] != 0)
        while (len > 1 && ((uint8_t)name[len] & 0xC0) == 0x80) len--;
    char start[2] = {0, 0};
    const int32_t whole = plat_search_key(name, len, start, 2);
    *c0 = (uint8_t)start[0];
    *c1 = whole >= 2 ? (uint8_t)start[1] : 0;
}

#endif
