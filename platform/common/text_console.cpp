// The console over text screen memory: a hardware cursor and a current text
// attribute, and output that stores characters into the cells of the screen
// the target supplies, at the size it has.
#include "text_console.h"

#include "../platform.h"

ConsoleState console_state = {1, 1, 0x07};

static int on_console(const ConsoleScreen& screen, int16_t x, int16_t y) {
    return x >= 1 && x <= screen.cols && y >= 1 && y <= screen.rows;
}

void console_start(int16_t x, int16_t y) {
    ConsoleScreen screen = console_screen();
    if (!on_console(screen, x, y)) {
        x = 1;
        y = 1;
    }
    console_state.x = x;
    console_state.y = y;
    uint8_t attr = 0x07;
    if (screen.cells && on_console(screen, x, y))
        attr = screen.cells[((y - 1) * screen.cols + (x - 1)) * 2 + 1];
    console_state.attr = (uint8_t)(attr & 0x7F);
}

__attribute__((weak)) void console_wrote(int, int) {}

void con_goto(int16_t x, int16_t y) {
    if (!on_console(console_screen(), x, y)) return;
    console_state.x = x;
    console_state.y = y;
}

void con_set_fg(uint8_t c) {
    console_state.attr = (uint8_t)((console_state.attr & 0x70) | (c & 0x8F));
}

void con_set_bg(uint8_t c) {
    console_state.attr = (uint8_t)((console_state.attr & 0x8F) | ((c & 0x07) << 4));
}

// Characters are stored as the target spells them (plat_char_span), control
// characters included where they are bytes of their own. Output runs on
// across row ends and stops at the last cell of the screen: nothing is
// written past it, and the cursor then stays on that last cell. A cursor
// left off a screen that has become smaller writes nothing.
void con_write(const char* text) {
    ConsoleScreen screen = console_screen();
    if (!text || !screen.cells || !on_console(screen, console_state.x, console_state.y)) return;
    const int cells = screen.cols * screen.rows;
    int cell = (console_state.y - 1) * screen.cols + (console_state.x - 1);
    int first = cell;
    for (const char* p = text; *p && cell < cells;) {
        uint16_t width;
        const uint16_t len = plat_char_span(p, &width);
        if (cell + width > cells) break;
        console_store(screen.cells, cell, p, len, width, console_state.attr);
        p += len;
        cell += width;
    }
    console_wrote(first, cell);
    if (cell >= cells) cell = cells - 1;
    console_state.x = (int16_t)(cell % screen.cols + 1);
    console_state.y = (int16_t)(cell / screen.cols + 1);
}

void con_clear(void) {
    ConsoleScreen screen = console_screen();
    if (screen.cells) {
        const int cells = screen.cols * screen.rows;
        for (int cell = 0; cell < cells; ++cell) {
            screen.cells[cell * 2] = 0x20;
            screen.cells[cell * 2 + 1] = console_state.attr;
        }
        console_wrote(0, cells);
    }
    console_state.x = 1;
    console_state.y = 1;
}
