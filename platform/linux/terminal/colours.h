// How a PC text attribute looks on a terminal: its colours and video
// attributes for the colours the terminal has, and the curses colour pairs
// that show them.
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

// The colours to use: none when NO_COLOR is set and not empty or the
// terminal has none, else 8 or 16.
ColourCaps colour_caps_for(const char* no_color, bool has_colours, int colours,
                           bool bright_backgrounds);

// The curses colour pairs made so far, one for each pair of curses colours
// 0..15 met, numbered as they are first met; 0 for one not made yet.
struct ColourPairs {
    short pair[16][16] = {};
    short next = 1;
};

// Makes the pair of fg on bg; 0 (the terminal's own colours) when curses has
// no room for another.
short new_colour_pair(ColourPairs* pairs, int fg, int bg);

// The colour pair of fg on bg, made at its first use.
inline short colour_pair(ColourPairs* pairs, int fg, int bg) {
    short p = pairs->pair[fg][bg];
    return p != 0 ? p : new_colour_pair(pairs, fg, bg);
}

#endif
