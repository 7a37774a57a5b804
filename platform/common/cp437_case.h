// The two cases of a letter in code page 437, for the text rules of DOS and
// the test machine.
#ifndef QV_CP437_CASE_H
#define QV_CP437_CASE_H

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

// c as the quick search compares it, the same for both cases of a letter:
// the lower of the two bytes.
constexpr uint8_t fold_case(uint8_t c) {
    const uint8_t other = other_case(c);
    return other < c ? other : c;
}

#endif
