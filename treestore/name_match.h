// How the tree store matches a name against a search text: letters in
// either case, every other byte as it is. Shared by the walk and the tree
// index, whose name filters note each name's first characters with the two
// cases of a letter as one.
#ifndef QV_TREESTORE_NAME_MATCH_H
#define QV_TREESTORE_NAME_MATCH_H

#include <stdint.h>

// The letters of code page 437 beyond ASCII that have both cases there,
// each small letter before its capital: çÇ üÜ éÉ äÄ åÅ æÆ öÖ ñÑ. The other
// accented letters have no capital in it, and its Greek letters are signs.
inline constexpr uint8_t cp437_letter_pairs[16] = {0x87, 0x80, 0x81, 0x9A, 0x82, 0x90, 0x84, 0x8E,
                                                   0x86, 0x8F, 0x91, 0x92, 0x94, 0x99, 0xA4, 0xA5};

// The same letter in the other case; c itself when it has no other case.
constexpr uint8_t other_case(uint8_t c) {
    if ((uint8_t)((c & ~0x20) - 'A') < 26) return (uint8_t)(c ^ 0x20);
    if (c < 0x80) return c;
    for (int i = 0; i < 16; i++)
        if (cp437_letter_pairs[i] == c) return cp437_letter_pairs[i ^ 1];
    return c;
}

// c as the name filters note it, the same for both cases of a letter: the
// lower of the two bytes (for a..z, A..Z).
constexpr uint8_t fold_case(uint8_t c) {
    const uint8_t other = other_case(c);
    return other < c ? other : c;
}

enum { SEARCH_TEXT_MAX = 12 };  // a name's characters at most

// A search text in the two forms a name's byte may take at each place: the
// byte typed and the same letter in the other case (for any other byte, the
// byte twice).
struct CasedText {
    int32_t count;  // 1..SEARCH_TEXT_MAX
    uint8_t typed[SEARCH_TEXT_MAX];
    uint8_t other[SEARCH_TEXT_MAX];
};

// The count characters of text (count at most SEARCH_TEXT_MAX) in both
// forms; 0 when one of them is a zero byte, which no name holds.
inline int cased_text(const char* text, int32_t count, CasedText* out) {
    out->count = count;
    for (int32_t i = 0; i < count; i++) {
        if (text[i] == 0) return 0;
        out->typed[i] = (uint8_t)text[i];
        out->other[i] = other_case((uint8_t)text[i]);
    }
    return 1;
}

// 1 when name begins with the text. The text holds no zero byte, so a name
// that ends first differs at its zero byte.
inline int name_begins_with(const char* name, const CasedText& text) {
    for (int32_t i = 0; i < text.count; i++) {
        const uint8_t c = (uint8_t)name[i];
        if (c != text.typed[i] && c != text.other[i]) return 0;
    }
    return 1;
}

#endif
