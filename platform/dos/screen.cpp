// The screen on DOS: the program draws into an image of the 4000 bytes of
// text screen memory in the data segment, and the image is copied to the
// real screen memory (B800h, or B000h in mode 7) whenever the user can look:
// before each wait for a key, around each video BIOS call, before the
// program's first search of the disk (the walk's), after each console
// output (which is how the walk shows each name) and at exit.
#include "dos.h"

#include "../common/text_console.h"

enum { COLS = 80, ROWS = 25, ROW_BYTES = COLS * 2 };

static uint8_t image[SCREEN_IMAGE_BYTES];
static uint16_t segment_shown = 0xB800;
// Where the hardware cursor was last put; -1 before the first time.
static int16_t cursor_x = -1, cursor_y = -1;
// Set once the image was shown for a search.
static uint8_t shown_for_search = 0;

void far_copy_out(uint16_t segment, uint16_t offset, const void* from, uint16_t words) {
    uint32_t si = (uint16_t)(uintptr_t)from, di = offset, cx = words;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsw\n\tpopw %%es"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(segment)
                 : "memory");
}

void far_copy_in(void* to, uint16_t segment, uint16_t offset, uint16_t words) {
    uint32_t si = offset, di = (uint16_t)(uintptr_t)to, cx = words;
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsw\n\tpopw %%ds"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(segment)
                 : "memory");
}

uint16_t screen_segment(void) { return segment_shown; }

void screen_load(uint16_t segment) {
    segment_shown = segment;
    far_copy_in(image, segment, 0, SCREEN_IMAGE_BYTES / 2);
}

static void show_rows(int first, int last) {
    uint16_t at = (uint16_t)(first * ROW_BYTES);
    far_copy_out(segment_shown, at, image + at, (uint16_t)((last - first + 1) * COLS));
}

static void show_cursor(void) {
    if (console_state.x == cursor_x && console_state.y == cursor_y) return;
    cursor_x = console_state.x;
    cursor_y = console_state.y;
    BiosRegs r = {0x0200, 0, 0, reg_pair((uint8_t)(cursor_y - 1), (uint8_t)(cursor_x - 1))};
    video_call(&r);
}

void screen_present(void) {
    show_rows(0, ROWS - 1);
    show_cursor();
}

// The walk searches the disk for seconds: the main screen and the progress
// box are shown before its first search. From then on the names it shows
// reach the screen through the console, a row at a time; copying the whole
// image for each would cost a real 386 with its slow video memory far more.
void screen_before_search(void) {
    if (shown_for_search) return;
    shown_for_search = 1;
    screen_present();
}

// The console wrote cells first..end - 1: show the rows they lie on, whole,
// so that what was drawn around the text on those rows shows with it.
void console_wrote(int first_cell, int end_cell) {
    if (end_cell <= first_cell) return;
    show_rows(first_cell / COLS, (end_cell - 1) / COLS);
}

uint8_t* console_screen(void) { return image; }

uint8_t* plat_screen_memory(uint16_t segment) {
    if (segment != 0xB800 && segment != 0xB000) return 0;
    segment_shown = segment;
    return image;
}

// Screen memory is the display: every drawing is seen as it is made.
int plat_screen_due(void) { return 1; }
void plat_screen_done(void) {}

void bios_video(BiosRegs* r) {
    uint8_t function = reg_hi(r->ax);
    screen_present();
    video_call(r);
    // The BIOS scrolls the real screen: take the result back into the image.
    if (function == 0x06 || function == 0x07) far_copy_in(image, segment_shown, 0, SCREEN_IMAGE_BYTES / 2);
}
