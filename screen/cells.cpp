// Screen cells and text: the video mode, the attribute rule, single cells,
// strings with and without colour markup, recolouring, the whole-screen
// operations and console output at the cursor.
#include "screen.h"
#include "../base/strings.h"

#include "../platform/platform.h"

uint8_t* video_base;
uint8_t mono_display;
ScreenSize screen_size;

// The screen's size and its memory are taken together, so that every cell
// operation keeps to the memory it writes.
uint8_t detect_video(void) {
    BiosRegs r = {0x0F00, 0, 0, 0};
    bios_video(&r);
    mono_display = reg_lo(r.ax) == 7 ? 1 : 0;
    int16_t cols, rows;
    plat_screen_size(&cols, &rows);
    video_base = plat_screen_memory(mono_display ? 0xB000 : 0xB800);
    screen_size.cols = cols;
    screen_size.rows = rows;
    screen_size.cells = video_base != 0 ? (int32_t)cols * rows : 0;
    return 0;
}

int screen_size_changed(void) {
    int16_t cols, rows;
    plat_screen_size(&cols, &rows);
    return cols != screen_size.cols || rows != screen_size.rows;
}

void set_blinking(uint8_t mode) {
    if (mono_display) return;
    BiosRegs r = {0x1003, mode, 0, 0};
    bios_video(&r);
}

uint8_t blink_bit(uint16_t colour) { return colour > 7 ? 0x80 : 0; }

uint8_t text_attr(uint8_t fg, uint8_t bg) {
    return (uint8_t)(((bg * 16) & 0xFF) | blink_bit(bg) | fg);
}

// Background and foreground without the bright-background bit: the form the
// BIOS scroll and the whole-screen fill use.
static uint8_t plain_attr(uint8_t fg, uint8_t bg) { return (uint8_t)(bg * 16 + fg); }

void fill_screen(uint8_t bg, uint8_t fg) {
    uint8_t attr = plain_attr(fg, bg);
    uint8_t* at = video_base;
    for (int i = 0; i < screen_size.cells; i++, at += 2) store_cell(at, 0x20, attr);
}

void put_cell(int16_t x, int16_t y, uint8_t fg, uint8_t bg, uint8_t ch) {
    int32_t cell = cell_index(x, y);
    if (!cell_on_screen(cell)) return;
    store_cell(video_base + cell * 2, ch, text_attr(fg, bg));
}

void put_text(int16_t x, int16_t y, uint8_t fg, uint8_t bg, const char* text) {
    uint8_t attr = text_attr(fg, bg);
    int32_t cell = cell_index(x, y);
    // A run that would go past the last cell stops there.
    for (; *text != 0 && cell < screen_size.cells; text++, cell++) {
        if (cell >= 0) store_cell(video_base + cell * 2, (uint8_t)*text, attr);
    }
}

void put_hot_text(int16_t x, int16_t y, uint8_t fg, uint8_t bg, const char* text) {
    uint8_t attr = text_attr(fg, bg);
    uint8_t back = text_attr(0, bg);  // the marked characters keep the background
    int32_t cell = cell_index(x, y);
    while (*text != 0 && cell < screen_size.cells) {
        uint8_t ch = (uint8_t)*text++;
        uint8_t cell_attr = attr;
        if (ch == '~' || ch == '`' || ch == '$') {
            cell_attr = (uint8_t)(back | (ch == '~' ? 12 : ch == '`' ? 8 : 14));
            ch = (uint8_t)*text;
            // A marker at the very end of the string colours nothing.
            if (ch == 0) break;
            text++;
        }
        if (cell >= 0) store_cell(video_base + cell * 2, ch, cell_attr);
        cell++;
    }
}

// Attribute bytes of count cells from (x, y) on, limited to the screen.
// Returns the number of cells and sets *first to the first attribute byte.
static int32_t attr_run(int16_t x, int16_t count, int16_t y, uint8_t** first) {
    int32_t cell = cell_index(x, y);
    int32_t end = cell + count;
    if (cell < 0) cell = 0;
    if (end > screen_size.cells) end = screen_size.cells;
    *first = video_base + cell * 2 + 1;
    return end > cell ? end - cell : 0;
}

void set_cell_backgrounds(int16_t x, int16_t count, int16_t y, uint8_t bg) {
    uint8_t* at;
    uint8_t back = (uint8_t)(bg * 16);
    for (int32_t n = attr_run(x, count, y, &at); n > 0; n--, at += 2) {
        *at = (uint8_t)(back + (*at & 0x0F));
    }
}

void set_cell_foregrounds(int16_t x, int16_t count, int16_t y, uint8_t fg) {
    uint8_t* at;
    for (int32_t n = attr_run(x, count, y, &at); n > 0; n--, at += 2) {
        *at = (uint8_t)((*at & 0xF0) + fg);
    }
}

// The buffer holds the whole screen: screen_size.cells cells of two bytes.
void save_screen(uint8_t* buffer) { mem_copy(buffer, video_base, (size_t)screen_size.cells * 2); }

void restore_screen(const uint8_t* buffer) {
    mem_copy(video_base, buffer, (size_t)screen_size.cells * 2);
}

void write_at(int16_t x, int16_t y, uint8_t fg, uint8_t bg, const char* text) {
    con_goto(x, y);
    // The console keeps only three background bits; the fourth reaches the
    // attribute as the blink bit of the foreground.
    con_set_fg((uint8_t)(fg + blink_bit(bg)));
    con_set_bg(bg);
    con_write(text);
}

void write_clipped(int16_t x, int16_t y, uint8_t fg, uint8_t bg, const char* text, int16_t last_x) {
    // Written in parts through a small buffer, whole characters each: the
    // text itself stays as it is.
    enum { PART = 64 };
    char part[PART + 1];
    int32_t at = x;
    uint16_t width;
    while (*text != 0 && at < 1) {
        text += plat_char_span(text, &width);
        at += width;
    }
    while (*text != 0 && at <= last_x) {
        int32_t n = 0, cells = 0;
        for (;;) {
            if (text[n] == 0) break;
            const uint16_t len = plat_char_span(text + n, &width);
            if (n + len > PART || at + cells + width - 1 > last_x) break;
            for (uint16_t i = 0; i < len; i++) part[n + i] = text[n + i];
            n += len;
            cells += width;
        }
        if (n == 0) break;
        part[n] = 0;
        write_at((int16_t)at, y, fg, bg, part);
        text += n;
        at += cells;
    }
}

uint16_t text_width(const char* text) { return (uint16_t)(str_len(text) + 1); }

int32_t text_cells(const char* text) {
    int32_t used;
    text_fit(text, INT32_MAX, &used);
    return used;
}

size_t text_fit(const char* text, int32_t cells, int32_t* used) {
    size_t at = 0;
    *used = 0;
    while (text[at] != 0) {
        uint16_t width;
        const uint16_t len = plat_char_span(text + at, &width);
        if (*used + width > cells) break;
        *used += width;
        at += len;
    }
    return at;
}
