// What a cell of a screen image shows when it is more than a byte of code
// page 437, for the targets whose screen is a memory image (the Linux
// terminal, and the test machine as its oracle): the console writes names
// and typed text as the target spells them, and a character of several
// bytes (with the marks that join it) leaves the byte TEXT_CELL in screen
// memory and its text here. A wide character's second cell holds TEXT_CELL
// too, and wide_rest. A cell whose byte is anything else shows that byte:
// whatever the program draws over a cell so replaces its text.
#ifndef QV_CELL_TEXT_H
#define QV_CELL_TEXT_H

#include <stdint.h>

#include <vector>

#include "../platform.h"

enum { TEXT_CELL = 0x00, CELL_TEXT_SIZE = 15 };

struct CellText {
    char text[CELL_TEXT_SIZE];  // zero-terminated
    uint8_t wide_rest;          // 1: the second cell of a wide character
};

struct CellTexts {
    std::vector<CellText> cells;
    // Set for a row whose cell texts changed since a target last showed it.
    std::vector<uint8_t> changed_rows;
    int cols = 0, rows = 0;
};
extern CellTexts cell_texts;

// All texts dropped, for a screen of cols x rows cells.
void cell_texts_reset(int cols, int rows);
// A scroll of the video BIOS (int 10h 06h or 07h) moves the texts with
// their cells.
void cell_texts_scroll(const BiosRegs& r);
// The text a cell shows when it has one of its own: its UTF-8 bytes and, in
// *cells, its columns (0 for the second cell of a wide character). Null when
// the cell shows its screen memory byte.
const char* cell_text_of(const uint8_t* screen, int cell, int* cells);

#endif
