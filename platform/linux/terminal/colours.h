// How a PC text attribute looks on a terminal: its colours and video
// attributes for the colours the terminal has.
#ifndef QV_LINUX_COLOURS_H
#define QV_LINUX_COLOURS_H

#include <stdint.h>

struct ColourCaps {
    int colours;              // 0: no colours (NO_COLOR, monochrome); 8; 16 or more
    bool bright_backgrounds;  // attribute bit 7 selects backgrounds 8..15 (else blink)
};

struct CellLook {
    int8_t fg, bg;  // curses colour numbers 0..15; -1 with no colours
    bool bold, blink, reverse;
    bool dim;  // dark grey text when there are no colours
};

CellLook cell_look(uint8_t attr, const ColourCaps& caps);

#endif
