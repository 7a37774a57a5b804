// The console over text screen memory: a hardware cursor and a current text
// attribute, and output that stores characters into the cells of the screen
// the target supplies.
#include "text_console.h"

#include "../platform.h"

enum { CON_COLS = 80, CON_ROWS = 25, CON_CELLS = CON_COLS * CON_ROWS };

ConsoleState console_state = {1, 1, 0x07};

static int on_console(int16_t x, int16_t y) {
    return x >= 1 && x <= CON_COLS && y >= 1 && y <= CON_ROWS;
}

void console_start(int16_t x, int16_t y) {
    if (!on_console(x, y)) {
        x = 1;
        y = 1;
    }
    console_state.x = x;
    console_state.y = y;
    uint8_t* screen = console_screen();
    uint8_t attr = 0x07;
    if (screen) attr = screen[((y - 1) * CON_COLS + (x - 1)) * 2 + 1];
    console_state.attr = (uint8_t)(attr & 0x7F);
}

__attribute__((weak)) void console_wrote(int, int) {}

void con_goto(int16_t x, int16_t y) {
    if (!on_console(x, y)) return;
    console_state.x = x;
    console_state.y = y;
}

void con_set_fg(uint8_t c) {
    console_state.attr = (uint8_t)((console_state.attr & 0x70) | (c & 0x8F));
}

void con_set_bg(uint8_t c) {
    console_state.attr = (uint8_t)((console_state.attr & 0x8F) | ((c & 0x07) << 4));
}

// Characters are stored as they are, control characters included. Output
// runs on across row ends and stops at the last cell of the screen: nothing
// is written past it, and the cursor then stays on that last cell.
void con_write(const char* text) {
    uint8_t* screen = console_screen();
    if (!text || !screen) return;
    int cell = (console_state.y - 1) * CON_COLS + (console_state.x - 1);
    int first = cell;
    for (const char* p = text; *p && cell < CON_CELLS; ++p, ++cell) {
        screen[cell * 2] = (uint8_t)*p;
        screen[cell * 2 + 1] = console_state.attr;
    }
    console_wrote(first, cell);
    if (cell >= CON_CELLS) cell = CON_CELLS - 1;
    console_state.x = (int16_t)(cell % CON_COLS + 1);
    console_state.y = (int16_t)(cell / CON_COLS + 1);
}

void con_clear(void) {
    uint8_t* screen = console_screen();
    if (screen) {
        for (int cell = 0; cell < CON_CELLS; ++cell) {
            screen[cell * 2] = 0x20;
            screen[cell * 2 + 1] = console_state.attr;
        }
        console_wrote(0, CON_CELLS);
    }
    console_state.x = 1;
    console_state.y = 1;
}
