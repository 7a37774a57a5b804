// Terminal keys to PC key presses: the scan code and character byte that an
// enhanced keyboard's BIOS reports for each key, with the US layout.
#include "pc_keys.h"

#include "../../common/us_keys.h"

namespace {

// The cursor block in TK_UP .. TK_DEL order.
const uint8_t CURSOR_PLAIN[10] = {0x48, 0x50, 0x4B, 0x4D, 0x47, 0x4F, 0x49, 0x51, 0x52, 0x53};
const uint8_t CURSOR_CTRL[10] = {0x8D, 0x91, 0x73, 0x74, 0x77, 0x75, 0x84, 0x76, 0x92, 0x93};
const uint8_t CURSOR_ALT[10] = {0x98, 0xA0, 0x9B, 0x9D, 0x97, 0x9F, 0x99, 0xA1, 0xA2, 0xA3};
// Keypad 7, 9, 5, 1, 3 with Num Lock off, plain and with Ctrl.
const uint8_t KEYPAD_PLAIN[5] = {0x47, 0x49, 0x4C, 0x4F, 0x51};
const uint8_t KEYPAD_CTRL[5] = {0x77, 0x84, 0x8F, 0x75, 0x76};
// The keys of keypad digits 0..9: Ins, End, Down, PgDn, Left, the centre,
// Right, Home, Up, PgUp.
const uint8_t KEYPAD_DIGIT[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

KeyPress make(uint8_t scan, uint8_t ch, uint8_t mods) {
    KeyPress k = {scan, ch, mods, ""};
    return k;
}

KeyPress character_key(uint8_t c, uint8_t mods) {
    bool alt = (mods & KEY_ALT) != 0;
    switch (c) {
    case 0x1B: return make(0x01, alt ? 0 : 0x1B, mods);
    case 0x0D: return make(0x1C, alt ? 0 : 0x0D, mods);
    case 0x0A: return make(0x1C, alt ? 0 : 0x0A, mods);  // Ctrl-J / Ctrl-Enter
    case 0x09: return alt ? make(0xA5, 0, mods) : make(0x0F, 0x09, mods);
    case 0x08:
    case 0x7F: return make(0x0E, alt ? 0 : 0x08, mods);
    case 0x00: return make(0x03, 0, (uint8_t)(mods | KEY_CTRL));  // Ctrl-@
    default: break;
    }
    if (c < 0x20) {  // Ctrl with a letter, or with one of \ ] ^ _ (1Ch..1Fh)
        uint8_t scan = us_scan_code((uint8_t)(c <= 26 ? c + 0x60 : c + 0x40));
        return make(scan, alt ? 0 : c, (uint8_t)(mods | KEY_CTRL));
    }
    if (c < 0x7F) {
        uint8_t scan = us_scan_code(c);
        if (!alt || c == ' ') return make(scan, c, mods);
        // Alt with the top row's digits, - and = has codes of its own.
        if (scan >= 0x02 && scan <= 0x0D) scan = (uint8_t)(scan + 0x76);
        return make(scan, 0, mods);
    }
    // A code page 437 character that no key of the US layout types.
    return make(0, c, mods);
}

}  // namespace

KeyPress pc_key(int key, uint8_t mods) {
    if (key < 256) return character_key((uint8_t)key, mods);
    bool alt = (mods & KEY_ALT) != 0, ctrl = (mods & KEY_CTRL) != 0;
    bool shift = (mods & KEY_SHIFT) != 0;
    if (key >= TK_UP && key <= TK_DEL) {
        int i = key - TK_UP;
        if (alt) return make(CURSOR_ALT[i], 0, mods);
        return make(ctrl ? CURSOR_CTRL[i] : CURSOR_PLAIN[i], 0xE0, mods);
    }
    if (key >= TK_F1 && key <= TK_F12) {
        int i = key - TK_F1;
        uint8_t base = i < 10 ? 0x3B : 0x85 - 10;
        if (alt) base = i < 10 ? 0x68 : 0x8B - 10;
        else if (ctrl) base = i < 10 ? 0x5E : 0x89 - 10;
        else if (shift) base = i < 10 ? 0x54 : 0x87 - 10;
        return make((uint8_t)(base + i), 0, mods);
    }
    if (key >= TK_KP_HOME && key <= TK_KP_PGDN) {
        int i = key - TK_KP_HOME;
        return make(ctrl ? KEYPAD_CTRL[i] : KEYPAD_PLAIN[i], 0, mods);
    }
    if (key >= TK_KP_0 && key <= TK_KP_9) {
        int d = key - TK_KP_0;
        return make(KEYPAD_DIGIT[d], 0, mods);
    }
    switch (key) {
    case TK_KP_DOT: return make(0x53, 0, mods);  // Del
    case TK_KP_ENTER:
        if (alt) return make(0xA6, 0, mods);
        return make(0xE0, ctrl ? 0x0A : 0x0D, mods);
    case TK_KP_SLASH: return make(0xE0, '/', mods);
    case TK_KP_STAR: return make(0x37, '*', mods);
    case TK_KP_MINUS: return make(0x4A, '-', mods);
    case TK_KP_PLUS: return make(0x4E, '+', mods);
    case TK_KP_EQUAL: return make(0x0D, '=', mods);
    case TK_KP_COMMA: return make(0x33, ',', mods);
    case TK_BACKTAB: return make(0x0F, 0, mods);
    default: return make(0, 0, mods);
    }
}
