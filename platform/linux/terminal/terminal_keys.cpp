// The terminal byte grammar: characters in UTF-8 or Latin-1, and the escape
// sequences of xterm, VT220, rxvt and the Linux console, read as keys with
// their modifiers; the keys then become PC key presses.
#include "terminal_keys.h"

#include <string.h>

#include "../cp437.h"
#include "pc_keys.h"

namespace {

uint8_t modifier_bits(int param) {
    if (param < 2) return 0;
    int v = param - 1;
    uint8_t m = 0;
    if (v & 1) m |= KEY_SHIFT;
    if (v & 2) m |= KEY_ALT;
    if (v & 4) m |= KEY_CTRL;
    if (v & 8) m |= KEY_ALT;  // Meta
    return m;
}

int tilde_key(int n) {
    switch (n) {
    case 1: case 7: return TK_HOME;
    case 2: return TK_INS;
    case 3: return TK_DEL;
    case 4: case 8: return TK_END;
    case 5: return TK_PGUP;
    case 6: return TK_PGDN;
    case 11: case 12: case 13: case 14: case 15: return TK_F1 + n - 11;
    case 17: case 18: case 19: case 20: case 21: return TK_F1 + 5 + n - 17;
    case 23: case 24: return TK_F1 + 10 + n - 23;
    default: return -1;
    }
}

// The final letters that xterm-like terminals use alike after ESC [ and
// ESC O: arrows, Home, End, the keypad's centre and F1..F4.
int common_final_key(uint8_t c) {
    switch (c) {
    case 'A': return TK_UP;
    case 'B': return TK_DOWN;
    case 'C': return TK_RIGHT;
    case 'D': return TK_LEFT;
    case 'H': return TK_HOME;
    case 'F': return TK_END;
    case 'E': return TK_KP_CENTER;
    case 'P': case 'Q': case 'R': case 'S': return TK_F1 + (c - 'P');
    default: return -1;
    }
}

// rxvt's arrows with a modifier end in a lower-case letter.
const int RXVT_ARROW[4] = {TK_UP, TK_DOWN, TK_RIGHT, TK_LEFT};

// The longest a control sequence may grow before it is taken for noise.
const size_t MAX_SEQUENCE = 64;

// Each parser returns the bytes taken (0: wait for more) and sets *key to a
// TermKey, a character byte, or -1 for bytes that are no key.
size_t decode_char(const uint8_t* p, size_t n, bool final, const KeyOptions& opt, int* key) {
    uint8_t c = p[0];
    if (c < 0x80) {
        *key = c;
        return 1;
    }
    if (!opt.utf8) {
        *key = TK_CHAR + c;  // Latin-1 is the first 256 characters
        return 1;
    }
    uint32_t code;
    int len = utf8_decode(p, n, &code);
    if (len == 0) {
        if (!final) return 0;
        *key = -1;  // cut short by the end
        return n;
    }
    if (len < 0) {
        *key = -1;
        return (size_t)-len;
    }
    // A control character of the upper range types nothing.
    *key = code < 0xA0 ? -1 : TK_CHAR + (int)code;
    return (size_t)len;
}

// ESC [ ... : xterm, VT220, rxvt and Linux console sequences.
size_t parse_csi(const uint8_t* p, size_t n, bool final, int* key, uint8_t* mods) {
    if (n < 3) {
        if (!final) return 0;
        *key = '[';  // Alt-[
        *mods = KEY_ALT;
        return 2;
    }
    if (p[2] == '[') {  // Linux console: ESC [ [ A .. E are F1 .. F5
        if (n < 4) {
            if (!final) return 0;
            *key = -1;
            return 3;
        }
        *key = (p[3] >= 'A' && p[3] <= 'E') ? TK_F1 + (p[3] - 'A') : -1;
        return 4;
    }
    size_t i = 2;
    bool odd = false;  // private marker or intermediate bytes: a report, not a key
    if (p[i] >= 0x3C && p[i] <= 0x3F) {
        odd = true;
        ++i;
    }
    int params[8];
    int count = 0;
    int cur = -1;
    uint8_t fin = 0;
    for (;; ++i) {
        if (i >= n || i >= MAX_SEQUENCE) {
            if (!final && i < MAX_SEQUENCE) return 0;
            *key = -1;
            return i;
        }
        uint8_t c = p[i];
        if (c >= '0' && c <= '9') {
            cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
            if (cur > 99999) cur = 99999;
        } else if (c == ';' || c == ':') {
            if (count < 8) params[count++] = cur;
            cur = -1;
        } else if (c >= 0x20 && c <= 0x2F && c != '$') {
            odd = true;
        } else if ((c >= 0x40 && c <= 0x7E) || c == '$') {  // rxvt ends Shift keys with $
            fin = c;
            break;
        } else {  // a control byte: the sequence was cut; the byte starts the next key
            *key = -1;
            return i;
        }
    }
    if (count < 8) params[count++] = cur;
    size_t used = i + 1;
    *key = -1;
    if (odd) return used;
    int p0 = params[0];
    *mods = modifier_bits(count > 1 ? params[1] : -1);
    *key = common_final_key(fin);
    switch (fin) {
    case 'G': *key = TK_KP_CENTER; break;  // Linux console
    case 'Z': *key = TK_BACKTAB; *mods |= KEY_SHIFT; break;
    case 'a': case 'b': case 'c': case 'd':  // rxvt: Shift with an arrow
        *key = RXVT_ARROW[fin - 'a'];
        *mods |= KEY_SHIFT;
        break;
    case '~': *key = tilde_key(p0); break;
    case '^': *key = tilde_key(p0); *mods |= KEY_CTRL; break;  // rxvt modifiers
    case '$': *key = tilde_key(p0); *mods |= KEY_SHIFT; break;
    case '@': *key = tilde_key(p0); *mods |= KEY_CTRL | KEY_SHIFT; break;
    default: break;
    }
    return used;
}

// ESC O ... : application cursor keys, F1..F4 and the application keypad.
size_t parse_ss3(const uint8_t* p, size_t n, bool final, int* key, uint8_t* mods) {
    size_t i = 2;
    int cur = -1;
    for (;; ++i) {
        if (i >= n) {
            if (!final) return 0;
            if (i == 2) {  // ESC O alone: Alt with Shift-O
                *key = 'O';
                *mods = KEY_ALT;
                return 2;
            }
            *key = -1;
            return i;
        }
        if (p[i] >= '0' && p[i] <= '9') {
            cur = (cur < 0 ? 0 : cur) * 10 + (p[i] - '0');
            if (cur > 99) cur = 99;
        } else if (p[i] == ';') {
            cur = -1;
        } else {
            break;
        }
        if (i >= 16) {
            *key = -1;
            return i;
        }
    }
    uint8_t c = p[i];
    *mods = modifier_bits(cur);
    if (c >= 'p' && c <= 'y') {
        *key = TK_KP_0 + (c - 'p');
        return i + 1;
    }
    *key = common_final_key(c);
    switch (c) {
    case 'M': *key = TK_KP_ENTER; break;
    case 'j': *key = TK_KP_STAR; break;
    case 'k': *key = TK_KP_PLUS; break;
    case 'l': *key = TK_KP_COMMA; break;
    case 'm': *key = TK_KP_MINUS; break;
    case 'n': *key = TK_KP_DOT; break;
    case 'o': *key = TK_KP_SLASH; break;
    case 'X': *key = TK_KP_EQUAL; break;
    case 'a': case 'b': case 'c': case 'd':  // rxvt: Ctrl with an arrow
        *key = RXVT_ARROW[c - 'a'];
        *mods |= KEY_CTRL;
        break;
    default:
        if (c < 0x20) return i;  // cut short: the control byte is the next key
        break;
    }
    return i + 1;
}

size_t decode_term(const uint8_t* p, size_t n, bool final, const KeyOptions& opt, int* key,
                   uint8_t* mods) {
    *mods = 0;
    // The terminal's own key strings first, the longest that matches.
    size_t best = 0;
    bool longer = false;
    for (const KeyString& s : opt.strings) {
        size_t len = s.bytes.size();
        if (len == 0) continue;
        if (len <= n) {
            if (len > best && memcmp(p, s.bytes.data(), len) == 0) {
                best = len;
                *key = s.key;
            }
        } else if (memcmp(p, s.bytes.data(), n) == 0) {
            longer = true;
        }
    }
    if (longer && !final) return 0;
    if (best) return best;

    if (p[0] != 0x1B) return decode_char(p, n, final, opt, key);
    if (n == 1) {
        if (!final) return 0;
        *key = 0x1B;
        return 1;
    }
    if (p[1] == '[') return parse_csi(p, n, final, key, mods);
    if (p[1] == 'O') return parse_ss3(p, n, final, key, mods);
    if (p[1] == 0x1B) {
        // ESC ESC [ ... : Alt with a special key (rxvt); otherwise Esc on its
        // own, and the second ESC starts the next key.
        if (n == 2 && !final) return 0;
        if (n >= 3 && (p[2] == '[' || p[2] == 'O')) {
            size_t used = decode_term(p + 1, n - 1, final, opt, key, mods);
            if (used == 0) return 0;
            if (*key >= 256) *mods |= KEY_ALT;
            else *key = -1;
            return used + 1;
        }
        *key = 0x1B;
        return 1;
    }
    // ESC and a character: Alt with that key.
    size_t used = decode_char(p + 1, n - 1, final, opt, key);
    if (used == 0) return 0;
    *mods = KEY_ALT;
    return used + 1;
}

}  // namespace

size_t decode_key(const uint8_t* bytes, size_t n, bool final, const KeyOptions& options,
                  KeyPress* out, bool* got) {
    *got = false;
    if (n == 0) return 0;
    int key = -1;
    uint8_t mods = 0;
    size_t used = decode_term(bytes, n, final, options, &key, &mods);
    if (used == 0) return 0;
    if (key >= TK_CHAR) {
        // Typed text, no key of the PC's: its first byte stands for it.
        *out = KeyPress();
        if (key - TK_CHAR < 0xA0) return used;
        if (!(mods & KEY_ALT)) {
            uint8_t bytes[4];
            int n = utf8_encode((uint32_t)(key - TK_CHAR), bytes);
            for (int i = 0; i < n; i++) out->text[i] = (char)bytes[i];
            out->ch = bytes[0];
        }
        out->shift = mods;
        *got = true;
    } else if (key >= 0) {
        *out = pc_key(key, mods);
        *got = true;
    }
    return used;
}

std::vector<KeyPress> decode_keys(const std::string& bytes, const KeyOptions& options) {
    std::vector<KeyPress> keys;
    const uint8_t* p = (const uint8_t*)bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        KeyPress k;
        bool got;
        size_t used = decode_key(p, n, true, options, &k, &got);
        if (got) keys.push_back(k);
        p += used;
        n -= used;
    }
    return keys;
}
