// What shows each code page 437 byte of the screen image on the terminal.
#ifndef QV_LINUX_GLYPHS_H
#define QV_LINUX_GLYPHS_H

#include <stdint.h>
#include <wchar.h>

// The character that shows a code page 437 byte: its Unicode character in a
// UTF-8 locale when that takes one column, else the ASCII stand-in.
wchar_t cell_glyph(uint8_t byte, bool utf8);

// The characters of all 256 bytes, looked up once a run rather than at
// every cell drawn.
struct GlyphTable {
    wchar_t of[256];
};
void fill_glyph_table(GlyphTable* table, bool utf8);

#endif
