// Text on DOS and on the test machine: one byte of code page 437 a
// character and a cell. The quick search takes the two cases of a letter as
// one, the accented letters that have both cases in code page 437 too.
#include "../platform.h"
#include "cp437_case.h"

namespace {

// A byte's key: the lower of the two bytes of a letter's cases.
struct KeyBytes {
    uint8_t of[256];
};
constexpr KeyBytes make_key_bytes() {
    KeyBytes t = {};
    for (int c = 0; c < 256; c++) t.of[c] = fold_case((uint8_t)c);
    return t;
}
constexpr KeyBytes key_bytes = make_key_bytes();

}  // namespace

uint16_t plat_char_span(const char*, uint16_t* cells) {
    *cells = 1;
    return 1;
}

// Code page 437 has no ellipsis; its closing guillemet points on.
const char* plat_cut_mark(void) { return "\xAF"; }

int32_t plat_search_key(const char* text, int32_t len, char* key, int32_t size) {
    for (int32_t i = 0; i < len && i < size; i++) key[i] = (char)key_bytes.of[(uint8_t)text[i]];
    return len;
}

int plat_name_begins(const char* name, const char* key, int32_t len) {
    // The key holds no zero byte, so a name that ends first differs there.
    for (int32_t i = 0; i < len; i++)
        if (key_bytes.of[(uint8_t)name[i]] != (uint8_t)key[i]) return 0;
    return 1;
}

const uint8_t* plat_key_bytes(void) { return key_bytes.of; }

// DOS's names are its own in every build.
int plat_name_maybe_old_form(const char*) { return 0; }
