// The text screen of the Linux target: one 80 x 25 image of character and
// attribute bytes that the program writes and the terminal shows, and the
// state the video BIOS keeps about it.
#ifndef QV_LINUX_SCREEN_IMAGE_H
#define QV_LINUX_SCREEN_IMAGE_H

#include <stdint.h>

enum { SCREEN_COLS = 80, SCREEN_ROWS = 25, SCREEN_BYTES = SCREEN_COLS * SCREEN_ROWS * 2 };

// The screen image, for B800h and B000h alike.
extern uint8_t screen_image[SCREEN_BYTES];
// 1 once int 10h 1003h with BL 0 has made attribute bit 7 select bright
// backgrounds; 0 (blinking) as the PC starts.
extern int video_bright_backgrounds;

// The screen as a fresh DOS session leaves it: blanks, light grey on black,
// blinking mode.
void video_reset();

#endif
