// The text screen of the Linux target: one image of character and attribute
// bytes that the program writes and the terminal shows, as large as the
// terminal, and the state the video BIOS keeps about it.
#ifndef QV_LINUX_SCREEN_IMAGE_H
#define QV_LINUX_SCREEN_IMAGE_H

#include <stdint.h>

// The screen image, for B800h and B000h alike: image_cols x image_rows
// cells, row by row.
extern uint8_t* screen_image;
extern int image_cols, image_rows;
// 1 once int 10h 1003h with BL 0 has made attribute bit 7 select bright
// backgrounds; 0 (blinking) as the PC starts.
extern int video_bright_backgrounds;

// The terminal's size, which the program lays its screen out for: 80 x 25
// until the terminal tells another. Sizes are kept to 1..255 (a BIOS
// register holds a row or a column in a byte); a terminal larger than that
// shows the screen in its top-left corner.
void set_terminal_size(int cols, int rows);
void terminal_size(int* cols, int* rows);

// The screen as a fresh DOS session leaves it, at the terminal's size:
// blanks, light grey on black, blinking mode.
void video_reset();

#endif
