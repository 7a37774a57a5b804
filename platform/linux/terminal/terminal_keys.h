// Key presses of a terminal as the PC keyboard BIOS reports them: bytes the
// terminal sends become (scan code, character) pairs of an enhanced keyboard.
#ifndef QV_LINUX_KEYS_H
#define QV_LINUX_KEYS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Shift-state bits of int 16h function 12h that a terminal can report.
enum {
    KEY_SHIFT = 0x02,  // reported as the left Shift key: a terminal cannot tell which
    KEY_CTRL = 0x04,
    KEY_ALT = 0x08
};

struct KeyPress {
    uint8_t scan;   // PC scan code
    uint8_t ch;     // character byte: ASCII, 00h or E0h; a character beyond
                    // ASCII gives its first UTF-8 byte
    uint8_t shift;  // KEY_SHIFT / KEY_CTRL / KEY_ALT held with it, as far as known
    char text[5];   // a character beyond ASCII in UTF-8; "" for any other key
};

// The keys a terminal sequence can stand for, besides characters. A
// character beyond ASCII is TK_CHAR plus its code.
enum TermKey {
    // The separate cursor and editing block.
    TK_UP = 256, TK_DOWN, TK_LEFT, TK_RIGHT, TK_HOME, TK_END, TK_PGUP, TK_PGDN, TK_INS, TK_DEL,
    // F1..F12: TK_F1 + n - 1.
    TK_F1, TK_F12 = TK_F1 + 11,
    // Keypad keys with Num Lock off (no character): 7, 9, 5, 1, 3.
    TK_KP_HOME, TK_KP_PGUP, TK_KP_CENTER, TK_KP_END, TK_KP_PGDN,
    // Keys of the application keypad: the digit keys 0..9 (TK_KP_0 + n) and
    // its full stop, which the terminal sends apart from the cursor block and
    // which act as the PC keypad does with Num Lock off; the operators and
    // Enter.
    TK_KP_0, TK_KP_9 = TK_KP_0 + 9,
    TK_KP_DOT, TK_KP_ENTER, TK_KP_SLASH, TK_KP_STAR, TK_KP_MINUS, TK_KP_PLUS, TK_KP_EQUAL,
    TK_KP_COMMA,
    TK_BACKTAB,
    TK_CHAR = 0x1000
};

// A key string of the terminal's own description (terminfo), tried before
// the sequences every xterm-like terminal sends.
struct KeyString {
    std::string bytes;
    int key;  // TermKey or a character byte
};

struct KeyOptions {
    bool utf8 = true;               // input is UTF-8 (else one byte a character, Latin-1)
    std::vector<KeyString> strings;  // the terminal's key strings
};

// Decodes the key at the start of bytes[0..n). Returns the number of bytes it
// takes, or 0 when the bytes so far are the beginning of a longer sequence
// and more may follow (never when final is set: after the Esc delay, what
// has come is all there is). *got is false when the bytes taken are no key
// (an unknown or malformed sequence, which is dropped whole).
size_t decode_key(const uint8_t* bytes, size_t n, bool final, const KeyOptions& options,
                  KeyPress* out, bool* got);

// Every key of a complete byte string, as after the Esc delay.
std::vector<KeyPress> decode_keys(const std::string& bytes, const KeyOptions& options);

#endif
