// Frames, lines, shadows and scrolling: glyph runs, filled and framed boxes
// with drop shadows, one-line scrolls through the video BIOS, one-column
// shifts in screen memory, and the button and label widgets.
#include "screen.h"

#include "../platform/platform.h"

// Two sets of six glyphs each: top-left, top-right, bottom-left and
// bottom-right corner, vertical edge, horizontal edge.
const uint8_t frame_chars_single[12] = {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4,
                                        0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
// Both sets are the same here, so frame_set changes only the single frames.
const uint8_t frame_chars_double[12] = {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD,
                                        0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD};
uint8_t frame_set;

// The values are offsets into a set of six glyphs, so their order must match that of the tables.
enum { TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT, VERTICAL, HORIZONTAL };

// With frame_set 1, VERTICAL (4) reads entry 6 + 4 = 10, which is 0x05 in the single table.
static uint8_t frame_glyph(const uint8_t* table, int position) {
    // Only sets 0 and 1 exist; any other selector shows set 0 rather than
    // reading past the table.
    return table[(frame_set == 1 ? 6 : 0) + position];
}

void shade_cell(int16_t x, int16_t y) {
    if (x > screen_size.cols || y > screen_size.rows) return;
    int32_t cell = cell_index(x, y);
    if (!cell_on_screen(cell)) return;
    video_base[cell * 2 + 1] = 0x08;
}

void draw_line(int16_t from, int16_t to, int16_t fixed, uint8_t direction, uint8_t fg,
               uint8_t bg, uint8_t style) {
    // Equal ends draw nothing either; the shortest line has two cells.
    if (from >= to) return;
    // A style other than the three named ones is itself the character to draw.
    uint8_t glyph = style;
    int position = direction == LINE_DOWN ? VERTICAL : HORIZONTAL;
    if (style == LINE_BLANK) {
        glyph = 0x20;
    } else if (style == LINE_SINGLE) {
        glyph = frame_glyph(frame_chars_single, position);
    } else if (style == LINE_DOUBLE) {
        glyph = frame_glyph(frame_chars_double, position);
    }
    if (direction != LINE_ACROSS && direction != LINE_DOWN) return;
    // from < to, so the run ends at to without stepping past it.
    for (int16_t i = from;; i++) {
        if (direction == LINE_ACROSS)
            put_cell(i, fixed, fg, bg, glyph);
        else
            put_cell(fixed, i, fg, bg, glyph);
        if (i == to) break;
    }
}

uint8_t draw_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
                 uint8_t style, uint8_t no_shadow) {
    uint8_t attr = text_attr(fg, bg);

    // Styles 5..127 neither fill nor frame: only the shadow is drawn.
    if ((int8_t)style <= BOX_BLANK_DOUBLE && style != BOX_SINGLE && style != BOX_DOUBLE) {
        uint8_t fill = style > BOX_BLANK_DOUBLE ? style : 0x20;
        for (int32_t y = y1; y <= y2; y++) {
            int32_t first = cell_index(x1, (int16_t)y);
            int32_t end = first + ((int32_t)x2 - x1 + 1);
            if (first < 0) first = 0;
            if (end > screen_size.cells) end = screen_size.cells;
            for (int32_t c = first; c < end; c++) store_cell(video_base + c * 2, fill, attr);
        }
    }

    if (style >= BOX_SINGLE && style <= BOX_BLANK_DOUBLE) {
        uint8_t line = (style == BOX_SINGLE || style == BOX_BLANK_SINGLE) ? LINE_SINGLE : LINE_DOUBLE;
        const uint8_t* table = line == LINE_SINGLE ? frame_chars_single : frame_chars_double;
        draw_line(x1 + 1, x2 - 1, y1, LINE_ACROSS, fg, bg, line);
        draw_line(x1 + 1, x2 - 1, y2, LINE_ACROSS, fg, bg, line);
        draw_line(y1 + 1, y2 - 1, x1, LINE_DOWN, fg, bg, line);
        draw_line(y1 + 1, y2 - 1, x2, LINE_DOWN, fg, bg, line);
        put_cell(x1, y1, fg, bg, frame_glyph(table, TOP_LEFT));
        put_cell(x1, y2, fg, bg, frame_glyph(table, BOTTOM_LEFT));
        put_cell(x2, y1, fg, bg, frame_glyph(table, TOP_RIGHT));
        put_cell(x2, y2, fg, bg, frame_glyph(table, BOTTOM_RIGHT));
    }

    if (no_shadow != NO_SHADOW) {
        for (int32_t i = x1 + 1; i <= x2 + 1; i++) shade_cell((int16_t)i, y2 + 1);
        for (int32_t i = y1 + 1; i <= y2 + 1; i++) {
            shade_cell(x2 + 1, (int16_t)i);
            shade_cell(x2 + 2, (int16_t)i);
        }
    }
    return 0;
}

void bios_scroll(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t bg, uint8_t up) {
    BiosRegs r;
    // AL is the number of lines to scroll; 0 would clear the whole window.
    r.ax = reg_pair(up == SCROLL_UP ? 0x06 : 0x07, 1);
    r.bx = reg_pair((uint8_t)(bg * 16 + 15), 0);
    // The BIOS counts rows and columns from 0, with the row in the high byte: a lower right corner
    // of (80, 25) becomes DX = 0x184F.
    r.cx = reg_pair((uint8_t)(y1 - 1), (uint8_t)(x1 - 1));
    r.dx = reg_pair((uint8_t)(y2 - 1), (uint8_t)(x2 - 1));
    bios_video(&r);
}

static void copy_cell(uint8_t* to, const uint8_t* from) { store_cell(to, from[0], from[1]); }

void shift_cells(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
                 uint8_t left) {
    uint8_t blank = (uint8_t)(bg * 16 + fg);
    int32_t y = y1;
    // The test comes last, so row y1 is shifted even when y2 lies above it.
    do {
        int32_t first = cell_index(x1, (int16_t)y);
        int32_t last = cell_index(x2, (int16_t)y);
        // A row that does not lie within screen memory is left alone.
        if (cell_on_screen(first) && cell_on_screen(last)) {
            uint8_t* row = video_base;
            if (left == SHIFT_LEFT) {
                // Goes in the direction of the shift, so that each cell is read before it is
                // overwritten. The other order would copy one cell along the whole row, which is
                // why the right shift below starts at the end.
                for (int32_t c = first; c < last; c++) copy_cell(row + c * 2, row + c * 2 + 2);
                store_cell(row + last * 2, 0x20, blank);
            } else {
                for (int32_t c = last; c > first; c--) copy_cell(row + c * 2, row + c * 2 - 2);
                store_cell(row + first * 2, 0x20, blank);
            }
        }
        y++;
    } while (y <= y2);
}

// Foreground 15 gives the column freed by a shift the same attribute, bg * 16 + 15, that
// bios_scroll asks for on a freed line. An unknown direction does nothing.
void scroll_area(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t bg, uint8_t direction) {
    switch (direction) {
    case AREA_UP: bios_scroll(x1, y1, x2, y2, bg, SCROLL_UP); break;
    case AREA_DOWN: bios_scroll(x1, y1, x2, y2, bg, SCROLL_DOWN); break;
    case AREA_LEFT: shift_cells(x1, y1, x2, y2, 15, bg, SHIFT_LEFT); break;
    case AREA_RIGHT: shift_cells(x1, y1, x2, y2, 15, bg, SHIFT_RIGHT); break;
    default: break;
    }
}

void draw_button(uint8_t x, uint8_t y, uint8_t fg, uint8_t bg, uint8_t surface_bg,
                 const char* text) {
    // text_width counts one more than the length, so n is the number of characters.
    int16_t n = (int16_t)(text_width(text) - 1);
    put_text(x, y, fg, bg, text);
    // A half-height shadow: lower half block right of the text, then upper half blocks on the row
    // below, one column to the right. Black is the foreground, so surface_bg must be the colour
    // around the button.
    put_cell(x + n, y, 0, surface_bg, 0xDC);
    for (int16_t i = 1; i <= n; i++) put_cell(x + i, y + 1, 0, surface_bg, 0xDF);
}

void draw_label(uint8_t x, uint8_t y, uint8_t fg, uint8_t bg, uint8_t field_bg,
                const char* text) {
    int16_t n = (int16_t)(text_width(text) - 1);
    // The blank field comes first, since it would wipe out the text. For x = 10 and four
    // characters it covers columns 9..17 on two rows, with the text in 11..14.
    draw_line(x - 1, x + n + 3, y, LINE_ACROSS, fg, field_bg, LINE_BLANK);
    draw_line(x - 1, x + n + 3, y + 1, LINE_ACROSS, fg, field_bg, LINE_BLANK);
    put_text(x + 1, y, fg, bg, text);
}
