// The screen on DOS: the program draws into an image of the text screen
// memory of the video mode's size in the data segment, and the image is
// copied to the real screen memory (B800h, or B000h in mode 7) whenever the
// user can look: before each wait for a key, around each video BIOS call,
// before the program's first search of the disk (the walk's), after each
// console output (which is how the walk shows each name) and at exit.
#include "dos.h"

#include "../common/text_console.h"

struct DosScreen {
    // cols x rows cells, taken from the heap once, before the program runs.
    uint8_t* image;
    int16_t cols, rows;
    // The screen memory shown: B800h, or B000h in mode 7; set before the
    // first drawing (screen_load).
    uint16_t segment;
    // Where the hardware cursor was last put; 0 before the first time (the
    // console counts from 1).
    int16_t cursor_x, cursor_y;
    // Set once the image was shown for a search.
    uint8_t shown_for_search;
};
static DosScreen screen;

// Copies words between the data segment and another segment.
static void far_copy_out(uint16_t segment, uint16_t offset, const void* from, uint16_t words) {
    uint32_t si = (uint16_t)(uintptr_t)from, di = offset, cx = words;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsw\n\tpopw %%es"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(segment)
                 : "memory");
}

static void far_copy_in(void* to, uint16_t segment, uint16_t offset, uint16_t words) {
    uint32_t si = offset, di = (uint16_t)(uintptr_t)to, cx = words;
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsw\n\tpopw %%ds"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(segment)
                 : "memory");
}

static uint16_t image_words(void) { return (uint16_t)(screen.cols * screen.rows); }

int screen_take(int16_t cols, int16_t rows) {
    plat_free(screen.image);
    screen.image = (uint8_t*)plat_alloc((size_t)cols * rows * 2);
    screen.cols = screen.image != 0 ? cols : 0;
    screen.rows = screen.image != 0 ? rows : 0;
    return screen.image != 0;
}

void screen_load(uint16_t segment) {
    screen.segment = segment;
    far_copy_in(screen.image, segment, 0, image_words());
}

static void show_rows(int first, int last) {
    uint16_t at = (uint16_t)(first * screen.cols * 2);
    far_copy_out(screen.segment, at, screen.image + at, (uint16_t)((last - first + 1) * screen.cols));
}

static void show_cursor(void) {
    if (console_state.x == screen.cursor_x && console_state.y == screen.cursor_y) return;
    screen.cursor_x = console_state.x;
    screen.cursor_y = console_state.y;
    BiosRegs r = {0x0200, 0, 0, reg_pair((uint8_t)(screen.cursor_y - 1), (uint8_t)(screen.cursor_x - 1))};
    video_call(&r);
}

void screen_present(void) {
    if (screen.image == 0) return;
    show_rows(0, screen.rows - 1);
    show_cursor();
}

// The walk searches the disk for seconds: the main screen and the progress
// box are shown before its first search. From then on the names it shows
// reach the screen through the console, a row at a time; copying the whole
// image for each would cost a real 386 with its slow video memory far more.
void screen_before_search(void) {
    if (screen.shown_for_search) return;
    screen.shown_for_search = 1;
    screen_present();
}

// The console wrote cells first..end - 1: show the rows they lie on, whole,
// so that what was drawn around the text on those rows shows with it.
void console_wrote(int first_cell, int end_cell) {
    if (end_cell <= first_cell) return;
    show_rows(first_cell / screen.cols, (end_cell - 1) / screen.cols);
}

// A character of code page 437 is its byte.
void console_store(uint8_t* image, int cell, const char* text, uint16_t, uint16_t, uint8_t attr) {
    image[cell * 2] = (uint8_t)text[0];
    image[cell * 2 + 1] = attr;
}

ConsoleScreen console_screen(void) { return ConsoleScreen{screen.image, screen.cols, screen.rows}; }

// The video mode's size, which does not change while the program runs.
void plat_screen_size(int16_t* cols, int16_t* rows) {
    *cols = screen.cols;
    *rows = screen.rows;
}

uint8_t* plat_screen_memory(uint16_t segment) {
    if (segment != 0xB800 && segment != 0xB000) return 0;
    screen.segment = segment;
    return screen.image;
}

// Screen memory is the display: every drawing is seen as it is made.
int plat_screen_due(void) { return 1; }
void plat_screen_done(void) {}

void bios_video(BiosRegs* r) {
    uint8_t function = reg_hi(r->ax);
    screen_present();
    video_call(r);
    // The BIOS scrolls the real screen: take the result back into the image.
    if (function == 0x06 || function == 0x07) far_copy_in(screen.image, screen.segment, 0, image_words());
}
