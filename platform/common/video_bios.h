// The video BIOS (int 10h) of the targets whose text screen is a memory
// image: the functions the program calls, carried out on that image.
#ifndef QV_VIDEO_BIOS_H
#define QV_VIDEO_BIOS_H

#include <stddef.h>
#include <stdint.h>

#include "../platform.h"

// The screen image: cols x rows cells of two bytes, row by row.
struct ScreenImage {
    uint8_t* cells;
    int cols, rows;
};

// One int 10h call on the screen image of the given video mode:
// - 0Fh: AL the mode, AH the image's columns, BH the active page 0;
// - 1003h: BL 0 sets *bright_backgrounds to 1 (attribute bit 7 selects
//   backgrounds 8..15), BL 1 to 0 (it blinks); another BL changes nothing;
// - 06h, 07h: the rows of the window CH,CL..DH,DL (0-based, inclusive) move
//   AL lines up (06h) or down (07h), and the freed rows become blanks in
//   attribute BH. AL 0, or at least the window's height, blanks the whole
//   window. A corner past the screen's edge is taken as the edge, as the
//   BIOS does; a window whose corners are the wrong way round changes
//   nothing;
// any other function changes nothing.
void image_video_bios(BiosRegs* r, const ScreenImage& screen, uint8_t mode, int* bright_backgrounds);

// The rows a scroll (06h, 07h) frees, once it has moved the others, and the
// window's columns.
struct WindowScroll {
    int first_blank, lines, left, right;
};
// Moves the rows of a cols x rows array of cells of cell_bytes each as scroll
// r does (AH 06h up); false when the window is empty. The freed rows are
// left as they were, for the caller to blank.
bool scroll_rows(uint8_t* cells, size_t cell_bytes, int cols, int rows, const BiosRegs& r, bool up,
                 WindowScroll* out);

#endif
