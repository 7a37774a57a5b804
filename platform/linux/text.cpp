// Text on Linux: names are the file system's bytes, shown as UTF-8. A byte
// that is no part of a character, or a control character, shows as \xHH,
// so that every name can be told apart, and is searched for as that text.
// The quick search compares keys made with utf8proc: each character folded
// by Unicode's simple case folding, then decomposed (NFD), so that a name
// copied decomposed is found by the composed character typed, and the other
// way round.
#include <string.h>
#include <utf8proc.h>

#include "../platform.h"
#include "cp437.h"
#include "drives/dos_names.h"

namespace {

// The character at p[0..n): its code and length, or 0 when the bytes there
// are no character the screen shows as itself.
int shown_char(const uint8_t* p, size_t n, uint32_t* code) {
    int len = utf8_decode(p, n, code);
    if (len <= 0) return 0;
    const utf8proc_category_t cat = utf8proc_category((utf8proc_int32_t)*code);
    if (cat == UTF8PROC_CATEGORY_CC || cat == UTF8PROC_CATEGORY_CS) return 0;
    return len;
}

// Whether a character joins the one before it on screen and in a search: a
// mark, or a character of no width that is no control.
bool joins(uint32_t code) {
    const utf8proc_category_t cat = utf8proc_category((utf8proc_int32_t)code);
    return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME ||
           (cat == UTF8PROC_CATEGORY_CF && utf8proc_charwidth((utf8proc_int32_t)code) == 0);
}

const char HEX_DIGITS[] = "0123456789abcdef";

// The longest key of one character with the marks on it that a name may
// hold and the search compares.
enum { CHAR_KEY_MAX = 64 };

// Unicode's simple case folding, as utf8proc's case mappings give it: the
// lower case of the upper case, so that ς and σ, and Σ, are one.
utf8proc_int32_t simple_fold(utf8proc_int32_t code, void*) {
    return utf8proc_tolower(utf8proc_toupper(code));
}

// Appends the key of the valid characters at p[0..n) to key[at..size); the
// new length of the whole key, counted on past size.
int32_t key_of_run(const uint8_t* p, size_t n, char* key, int32_t at, int32_t size) {
    enum { ROOM = NAME_KEY_MAX };
    utf8proc_int32_t codes[ROOM];
    utf8proc_ssize_t count = utf8proc_decompose_custom(p, (utf8proc_ssize_t)n, codes, ROOM,
                                                        UTF8PROC_DECOMPOSE, simple_fold, nullptr);
    if (count < 0 || count > ROOM) return at + ROOM * 4;  // longer than any key kept
    for (utf8proc_ssize_t i = 0; i < count; i++) {
        utf8proc_uint8_t bytes[4];
        utf8proc_ssize_t len = utf8proc_encode_char(codes[i], bytes);
        for (utf8proc_ssize_t b = 0; b < len; b++, at++)
            if (at < size) key[at] = (char)bytes[b];
    }
    return at;
}

// The key bytes of every byte that is a character alone: ASCII, small letters
// for capitals; no mark changes them, as none composes with them in NFD.
struct KeyBytes {
    uint8_t of[256];
};
constexpr KeyBytes make_key_bytes() {
    KeyBytes t = {};
    for (int c = 0x20; c < 0x7F; c++) t.of[c] = (uint8_t)(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    return t;
}
constexpr KeyBytes key_bytes = make_key_bytes();

}  // namespace

uint16_t plat_char_span(const char* text, uint16_t* cells) {
    const uint8_t* p = (const uint8_t*)text;
    const size_t n = strlen(text);
    uint32_t code;
    int len = shown_char(p, n, &code);
    if (len == 0) {
        *cells = 4;  // \xHH
        return 1;
    }
    int width = utf8proc_charwidth((utf8proc_int32_t)code);
    *cells = (uint16_t)(width == 2 ? 2 : 1);
    size_t at = (size_t)len;
    for (uint32_t next; at < n;) {
        int more = shown_char(p + at, n - at, &next);
        if (more == 0 || !joins(next)) break;
        at += (size_t)more;
    }
    return (uint16_t)at;
}

const char* plat_cut_mark(void) { return "\xE2\x80\xA6"; }  // …

int32_t plat_search_key(const char* text, int32_t len, char* key, int32_t size) {
    const uint8_t* p = (const uint8_t*)text;
    int32_t at = 0;
    for (int32_t i = 0; i < len;) {
        // The longest run of characters, then one byte that is none.
        int32_t run = i;
        uint32_t code;
        for (int step; run < len && (step = shown_char(p + run, (size_t)(len - run), &code)) > 0;)
            run += step;
        if (run > i) at = key_of_run(p + i, (size_t)(run - i), key, at, size);
        if (run >= len) break;
        const char escape[4] = {'\\', 'x', HEX_DIGITS[p[run] >> 4], HEX_DIGITS[p[run] & 15]};
        for (int b = 0; b < 4; b++, at++)
            if (at < size) key[at] = escape[b];
        i = run + 1;
    }
    return at;
}

int plat_name_begins(const char* name, const char* key, int32_t len) {
    // Character by character, each with the marks on it, so that most names
    // are told apart by their first character's key alone; ASCII byte by
    // byte.
    int32_t at = 0;
    while (at < len) {
        const uint8_t k = key_bytes.of[(uint8_t)*name];
        if (k != 0 && ((uint8_t)name[1] < 0x80 || name[1] == 0)) {
            if (k != (uint8_t)key[at]) return 0;
            at++;
            name++;
            continue;
        }
        if (*name == 0) return 0;
        uint16_t cells;
        const uint16_t span = plat_char_span(name, &cells);
        char own[CHAR_KEY_MAX];
        const int32_t n = plat_search_key(name, span, own, CHAR_KEY_MAX);
        // A text that ends inside a character's key ends on part of it: a
        // letter typed is not that letter with a mark. A byte shown as \xHH
        // is four characters, any first of which may end the text.
        const bool shown_as_bytes = span == 1 && cells == 4;
        if ((n > len - at && !shown_as_bytes) || n > CHAR_KEY_MAX) return 0;
        for (int32_t i = 0; i < n && at + i < len; i++)
            if (own[i] != key[at + i]) return 0;
        at += n;
        name += span;
    }
    return 1;
}

const uint8_t* plat_key_bytes(void) { return key_bytes.of; }

// Earlier builds gave a name that did not fit 12 cells of code page 437 a
// short form with a tag, and wrote the others in code page 437: a name that
// is not UTF-8 throughout may be one of those.
int plat_name_maybe_old_form(const char* name) {
    if (dos_is_shortened(name)) return 1;
    const uint8_t* p = (const uint8_t*)name;
    const size_t n = strlen(name);
    for (size_t at = 0; at < n;) {
        uint32_t code;
        int len = utf8_decode(p + at, n - at, &code);
        if (len <= 0) return 1;
        at += (size_t)len;
    }
    return 0;
}
