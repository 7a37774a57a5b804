// The texts of a screen image's cells, and the console's store of each
// character into them.
#include "cell_text.h"

#include <string.h>

#include "text_console.h"
#include "video_bios.h"

// Keeps a grid of texts parallel to screen memory, one CellText for each two-byte cell, under the
// same cell index. console_store writes a character to the screen and, when it has several bytes,
// its text to the grid; cell_text_of reads that text back only while the screen byte is still
// TEXT_CELL. cell_texts_reset has to size the grid first: until then scrolls do nothing and no
// text is kept.
CellTexts cell_texts;

void cell_texts_reset(int cols, int rows) {
    cell_texts.cols = cols;
    cell_texts.rows = rows;
    cell_texts.cells.assign((size_t)cols * rows, CellText());
    cell_texts.changed_rows.assign((size_t)rows, 1);
}

void cell_texts_scroll(const BiosRegs& r) {
    const uint8_t function = reg_hi(r.ax);
    if ((function != 0x06 && function != 0x07) || cell_texts.cells.empty()) return;
    WindowScroll w;
    if (!scroll_rows((uint8_t*)cell_texts.cells.data(), sizeof(CellText), cell_texts.cols, cell_texts.rows, r,
                     function == 0x06, &w))
        return;
    // The lines the scroll opened up get empty texts, so no earlier character stays attached to
    // them.
    for (int row = w.first_blank; row < w.first_blank + w.lines; ++row)
        for (int col = w.left; col <= w.right; ++col) cell_texts.cells[(size_t)row * cell_texts.cols + col] = CellText();
    for (uint8_t& c : cell_texts.changed_rows) c = 1;
}

namespace {

void store_text(uint8_t* screen, int cell, const char* text, size_t len, uint8_t wide_rest, uint8_t attr) {
    screen[cell * 2] = TEXT_CELL;
    screen[cell * 2 + 1] = attr;
    if ((size_t)cell >= cell_texts.cells.size()) return;
    CellText& t = cell_texts.cells[(size_t)cell];
    // Marks beyond the room are dropped; the character stays.
    if (len >= CELL_TEXT_SIZE) len = CELL_TEXT_SIZE - 1;
    memcpy(t.text, text, len);
    t.text[len] = 0;
    t.wide_rest = wide_rest;
    cell_texts.changed_rows[(size_t)(cell / cell_texts.cols)] = 1;
}

}  // namespace

// A byte that is no character of the target shows as \xHH in four cells; a
// character of one byte as itself.
void console_store(uint8_t* screen, int cell, const char* text, uint16_t len, uint16_t cells, uint8_t attr) {
    if (len == 1 && cells == 4) {
        static const char hex[] = "0123456789ABCDEF";
        const uint8_t b = (uint8_t)text[0];
        // Byte 0xE9 becomes \xE9: b >> 4 is 14, which picks E, and b & 15 is 9.
        const char shown[4] = {'\\', 'x', hex[b >> 4], hex[b & 15]};
        for (int i = 0; i < 4; i++) {
            screen[(cell + i) * 2] = (uint8_t)shown[i];
            screen[(cell + i) * 2 + 1] = attr;
        }
        return;
    }
    if (len == 1) {
        screen[cell * 2] = (uint8_t)text[0];
        screen[cell * 2 + 1] = attr;
        return;
    }
    store_text(screen, cell, text, len, 0, attr);
    if (cells == 2) store_text(screen, cell + 1, "", 0, 1, attr);
}

const char* cell_text_of(const uint8_t* screen, int cell, int* cells) {
    if (screen[cell * 2] != TEXT_CELL || (size_t)cell >= cell_texts.cells.size()) return nullptr;
    const CellText& t = cell_texts.cells[(size_t)cell];
    // Tested before the empty text below, because a wide character's second cell has an empty text
    // too and would otherwise return null.
    if (t.wide_rest) {
        *cells = 0;
        return "";
    }
    // TEXT_CELL is 0, so a plain zero byte in screen memory also gets here; without a stored text
    // it counts as an ordinary byte.
    if (t.text[0] == 0) return nullptr;
    uint16_t width;
    plat_char_span(t.text, &width);
    *cells = width == 2 ? 2 : 1;
    return t.text;
}
