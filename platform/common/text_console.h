// The console I/O library over text screen memory, shared by the targets
// whose screen is a memory image: con_goto, con_set_fg, con_set_bg,
// con_write and con_clear of platform.h.
#ifndef QV_TEXT_CONSOLE_H
#define QV_TEXT_CONSOLE_H

#include <stdint.h>

struct ConsoleState {
    int16_t x, y;   // hardware cursor, 1-based
    uint8_t attr;   // current text attribute
};
extern ConsoleState console_state;

// The screen memory the console writes (the one of the current video mode)
// and its size; null cells when there is none yet.
struct ConsoleScreen {
    uint8_t* cells;
    int cols, rows;
};
// Supplied by the target.
ConsoleScreen console_screen(void);

// Console start: cursor at (x, y), text attribute that of the cell under it
// with bit 7 cleared.
void console_start(int16_t x, int16_t y);

// Called after each output with the cells it wrote, first_cell up to
// end_cell - 1 (counted from 0 at the top-left corner), so that a target
// whose screen is a copy can show them at once. Targets that need nothing
// of the kind leave it to the empty default.
void console_wrote(int first_cell, int end_cell);

// Supplied by the target: stores one character of text (len bytes,
// plat_char_span) that takes cells cells into the screen from cell on, in the
// attribute attr. On DOS the byte; on the screen images of the other targets
// also what a cell of several bytes shows (cell_text.h).
void console_store(uint8_t* screen, int cell, const char* text, uint16_t len, uint16_t cells, uint8_t attr);

#endif
