// The keys of a US-layout PC keyboard and the characters they type, for the
// targets that make key presses from characters: the test machine's typed
// text and the Linux terminal's keys. tests/dos/dos_tests.py reads the
// table below as it stands: one row of keys a line, as {first scan code,
// "unshifted", "shifted"}.
#ifndef QV_US_KEYS_H
#define QV_US_KEYS_H

#include <stdint.h>

// A row of keys with consecutive scan codes from first_scan on, and the
// characters they type without and with Shift.
struct UsKeyRow {
    uint8_t first_scan;
    const char* plain;
    const char* shifted;
};

inline constexpr UsKeyRow US_KEY_ROWS[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// The scan code of the key that types the character: a printable ASCII
// character of the rows above, or Esc (1Bh), Backspace (08h), Tab (09h) or
// Enter (0Dh, and 0Ah as Ctrl-Enter gives it). 0 for any other character.
uint8_t us_scan_code(uint8_t ch);

#endif
