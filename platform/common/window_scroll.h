// The video BIOS scroll (int 10h functions 06h and 07h) on a screen image of
// 80 x 25 cells, for the targets whose screen is a memory image.
#ifndef QV_WINDOW_SCROLL_H
#define QV_WINDOW_SCROLL_H

#include <stdint.h>

#include "../platform.h"

// Moves the rows of the window CH,CL..DH,DL (0-based, inclusive) AL lines up
// (up set) or down; the freed rows become blanks in attribute BH. AL 0, or
// at least the window's height, blanks the whole window. A corner past the
// screen's edge is taken as the edge, as the BIOS does; a window whose
// corners are the wrong way round changes nothing.
void scroll_text_window(uint8_t* screen, const BiosRegs& r, bool up);

#endif
