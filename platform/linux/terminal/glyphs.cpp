// The terminal's characters for the code page 437 bytes.
#include "glyphs.h"

#include "../cp437.h"

wchar_t cell_glyph(uint8_t byte, bool in_utf8) {
    if (in_utf8) {
        wchar_t wc = (wchar_t)cp437_unicode(byte);
        // Another width, such as 2 or -1, would misalign the row's later cells.
        if (wcwidth(wc) == 1) return wc;
    }
    return (wchar_t)(unsigned char)cp437_ascii(byte);
}

void fill_glyph_table(GlyphTable* table, bool utf8) {
    // The counter is an int, since a uint8_t would wrap after 255 and loop forever.
    for (int b = 0; b < 256; ++b) table->of[b] = cell_glyph((uint8_t)b, utf8);
}
