// The keyboard BIOS on DOS. Before each wait for a key the screen image is
// shown, so that the user sees every cell drawn so far.
#include "dos.h"

void bios_keyboard(BiosRegs* r) {
    uint8_t function = reg_hi(r->ax);
    if (function == 0x10) screen_present();
    uint32_t a = r->ax, b = r->bx, c = r->cx, d = r->dx;
    asm volatile("int $0x16" : "+a"(a), "+b"(b), "+c"(c), "+d"(d) : : "memory", "cc");
    r->ax = (uint16_t)a;
    r->bx = (uint16_t)b;
    r->cx = (uint16_t)c;
    r->dx = (uint16_t)d;
}

// A key types one byte of code page 437, in AL.
const char* plat_typed_text(void) { return ""; }
