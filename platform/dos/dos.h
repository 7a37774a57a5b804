// Internal interface of the DOS target: software interrupts at register
// level, far memory, the screen image and the program segment.
#ifndef QV_DOS_H
#define QV_DOS_H

#include <stddef.h>
#include <stdint.h>

#include "../platform.h"

// Segment of the program segment prefix (set by the start-up code).
extern uint16_t dos_psp;

// Registers of an int 21h call, in and out. DS and ES hold the data segment,
// so every pointer argument is a plain pointer.
struct DosRegs {
    uint16_t ax, bx, cx, dx, si, di;
};

// int 21h; 1 when DOS returned with the carry flag clear (success).
inline int dos_call(DosRegs* r) {
    uint32_t a = r->ax, b = r->bx, c = r->cx, d = r->dx, s = r->si, i = r->di;
    uint8_t failed;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(a), "+b"(b), "+c"(c), "+d"(d), "+S"(s), "+D"(i)
                 :
                 : "memory");
    r->ax = (uint16_t)a;
    r->bx = (uint16_t)b;
    r->cx = (uint16_t)c;
    r->dx = (uint16_t)d;
    r->si = (uint16_t)s;
    r->di = (uint16_t)i;
    return !failed;
}

// int 10h. BP is saved around the call: some video BIOSes change it.
inline void video_call(BiosRegs* r) {
    uint32_t a = r->ax, b = r->bx, c = r->cx, d = r->dx;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(a), "+b"(b), "+c"(c), "+d"(d)
                 :
                 : "esi", "edi", "memory", "cc");
    r->ax = (uint16_t)a;
    r->bx = (uint16_t)b;
    r->cx = (uint16_t)c;
    r->dx = (uint16_t)d;
}

// A byte and a word of memory outside the data segment.
inline uint8_t far_byte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    uint32_t at = offset;
    asm volatile("pushw %%es\n\tmovw %w2, %%es\n\tmovb %%es:(%w1), %0\n\tpopw %%es"
                 : "=q"(value)
                 : "b"(at), "r"(segment)
                 : "memory");
    return value;
}

inline uint16_t far_word(uint16_t segment, uint16_t offset) {
    uint16_t value;
    uint32_t at = offset;
    asm volatile("pushw %%es\n\tmovw %w2, %%es\n\tmovw %%es:(%w1), %0\n\tpopw %%es"
                 : "=r"(value)
                 : "b"(at), "r"(segment)
                 : "memory");
    return value;
}

// ----------------------------------------------------------- the screen ----

// The program draws into an image of screen memory in the data segment (a
// near pointer cannot reach screen memory); these make it visible.

// Takes the image for a screen of cols x rows from the heap, in place of any
// taken before: 1, or 0 when the heap has no room for it (there is then no
// image).
int screen_take(int16_t cols, int16_t rows);
// Loads the image from the real screen memory of the segment.
void screen_load(uint16_t segment);
// Copies the whole image to the real screen and puts the hardware cursor
// where the console's cursor is.
void screen_present(void);
// Called by find first, before DOS searches the disk.
void screen_before_search(void);

#endif
