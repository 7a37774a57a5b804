// QV.COM: the browser on DOS. Sets up the screen and the break and
// critical-error handling, runs the program and puts everything back.
#include "dos.h"

#include "../../browser/browser.h"
#include "../common/text_console.h"

extern "C" void dos_break_handler(void);
extern "C" void dos_critical_handler(void);

namespace {

// ------------------------------------------------------------ the video ----

// The BIOS data area: columns on the screen, the bytes of a page of screen
// memory, rows on the screen minus one (EGA and later).
enum { BIOS_SEGMENT = 0x40, BIOS_COLS = 0x4A, BIOS_ROWS = 0x84, BIOS_EQUIPMENT = 0x10 };
// The screen taken where the BIOS tells no size that can be used, the
// largest side a BIOS register holds, and the text memory a screen's page
// can take at most (B800h up to the end of the video memory window).
enum { PLAIN_COLS = 80, PLAIN_ROWS = 25, SIDE_MAX = 255, TEXT_MEMORY_BYTES = 0x8000 };

struct VideoState {
    uint8_t mode;     // mode at start, without the "memory kept" bit
    uint8_t page;     // active page at start
    uint16_t rows;    // rows at start
    uint8_t set;      // 1 when the program set a mode of its own
    uint8_t paged;    // 1 when the program showed page 0 instead
};

struct Vector {
    uint16_t offset, segment;
};

// What the program changes for its run, and what was there before: put
// back at the end.
struct Saved {
    VideoState video;
    Vector break_vector, critical_vector;  // int 23h, int 24h
    uint8_t break_check;                   // DOS's Ctrl-C check
};
Saved saved;

// EGA, VGA and later answer int 10h AH=12h BL=10h; older adapters leave BL.
uint8_t ega_or_later(void) {
    BiosRegs r = {0x1200, 0x0010, 0, 0};
    video_call(&r);
    return reg_lo(r.bx) != 0x10;
}

// The program takes the text mode it finds (modes 0 to 3 and 7) at the size
// the BIOS tells, on page 0: columns from 0040:004A, rows from 0040:0084
// plus one (25 before the EGA), each taken as 80 x 25 when it is no size
// (0, or more than a register holds). Its screen memory is that size's page
// at the start of text memory. (The page length at 0040:004C is not asked:
// after the 8 x 8 font made 50 rows, DOSBox's still tells 25 rows'.) A page
// other than 0 is left for page 0 and shown again at exit. Any other mode
// (graphics), a size beyond text memory, or one for which the heap has no
// image, is replaced for the run by mode 3, or by mode 7 on a monochrome
// adapter, and restored at exit.
void video_begin(void) {
    BiosRegs r = {0x0F00, 0, 0, 0};
    video_call(&r);
    saved.video.mode = reg_lo(r.ax) & 0x7F;
    saved.video.page = reg_hi(r.bx);
    saved.video.rows = PLAIN_ROWS;
    if (ega_or_later()) saved.video.rows = (uint16_t)(far_byte(BIOS_SEGMENT, BIOS_ROWS) + 1);
    uint16_t cols = far_word(BIOS_SEGMENT, BIOS_COLS), rows = saved.video.rows;
    if (cols == 0 || cols > SIDE_MAX) cols = PLAIN_COLS;
    if (rows > SIDE_MAX) rows = PLAIN_ROWS;
    uint8_t text = saved.video.mode <= 3 || saved.video.mode == 7;
    uint8_t fits = (uint32_t)cols * rows * 2 <= TEXT_MEMORY_BYTES;
    if (!text || !fits || !screen_take((int16_t)cols, (int16_t)rows)) {
        uint8_t mono = saved.video.mode == 7 || (far_word(BIOS_SEGMENT, BIOS_EQUIPMENT) & 0x30) == 0x30;
        BiosRegs set = {(uint16_t)(mono ? 0x0007 : 0x0003), 0, 0, 0};
        video_call(&set);
        saved.video.set = 1;
        screen_take(PLAIN_COLS, PLAIN_ROWS);
    } else if (saved.video.page != 0) {
        BiosRegs show = {0x0500, 0, 0, 0};
        video_call(&show);
        saved.video.paged = 1;
    }
    // The image starts as what is on the screen, so that the console takes
    // its colours from the cell under the cursor as it would on the screen.
    BiosRegs mode = {0x0F00, 0, 0, 0};
    video_call(&mode);
    screen_load(reg_lo(mode.ax) == 7 ? 0xB000 : 0xB800);
    BiosRegs cursor = {0x0300, 0, 0, 0};
    video_call(&cursor);
    console_start((int16_t)(reg_lo(cursor.dx) + 1), (int16_t)(reg_hi(cursor.dx) + 1));
}

void video_end(void) {
    screen_present();
    if (saved.video.set) {
        BiosRegs set = {saved.video.mode, 0, 0, 0};
        video_call(&set);
        // 43 or 50 rows come from the 8 x 8 font, 28 from the 8 x 14 one.
        if (saved.video.rows > 25) {
            BiosRegs font = {(uint16_t)(saved.video.rows >= 43 ? 0x1112 : 0x1111), 0, 0, 0};
            video_call(&font);
        }
        if (saved.video.page != 0) {
            BiosRegs show = {(uint16_t)(0x0500 | saved.video.page), 0, 0, 0};
            video_call(&show);
        }
    } else if (saved.video.paged) {
        BiosRegs show = {(uint16_t)(0x0500 | saved.video.page), 0, 0, 0};
        video_call(&show);
    }
}

// ------------------------------------------------- break and errors ----


Vector get_vector(uint8_t number) {
    uint32_t a = 0x3500u | number, b = 0, c = 0;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%cx\n\tpopw %%es"
                 : "+a"(a), "+b"(b), "+c"(c)
                 :
                 : "memory", "cc");
    Vector v = {(uint16_t)b, (uint16_t)c};
    return v;
}

void set_vector(uint8_t number, Vector v) {
    uint32_t a = 0x2500u | number, d = v.offset, b = v.segment;
    asm volatile("pushw %%ds\n\tmovw %%bx, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(a), "+d"(d), "+b"(b)
                 :
                 : "memory", "cc");
}

uint16_t code_segment(void) {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// While qv runs, Ctrl-C and Ctrl-Break never end it, and a critical error
// (an empty drive, a write-protected or failing disk) makes the DOS call
// fail instead of asking "Abort, Retry, Fail" over the screen. DOS's own
// Ctrl-C check is turned off, so that a Ctrl-C typed as a key stays in the
// keyboard buffer and is read as an ordinary key.
void breaks_begin(void) {
    saved.break_vector = get_vector(0x23);
    saved.critical_vector = get_vector(0x24);
    Vector on_break = {(uint16_t)(uintptr_t)&dos_break_handler, code_segment()};
    Vector on_critical = {(uint16_t)(uintptr_t)&dos_critical_handler, code_segment()};
    set_vector(0x23, on_break);
    set_vector(0x24, on_critical);
    DosRegs get = {0x3300, 0, 0, 0, 0, 0};
    dos_call(&get);
    saved.break_check = reg_lo(get.dx);
    DosRegs off = {0x3301, 0, 0, 0, 0, 0};
    dos_call(&off);
}

void breaks_end(void) {
    DosRegs check = {0x3301, 0, 0, saved.break_check, 0, 0};
    dos_call(&check);
    set_vector(0x24, saved.critical_vector);
    set_vector(0x23, saved.break_vector);
}

}  // namespace

int main(void) {
    breaks_begin();
    video_begin();
    qv_main();
    video_end();
    breaks_end();
    return 0;
}
