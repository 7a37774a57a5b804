// Keyboard and character helpers: key presses and the shift state through
// the enhanced-keyboard functions of the keyboard BIOS, and upper-casing.
#include "screen.h"

#include "../platform/platform.h"

uint8_t last_ascii;

uint8_t read_key(void) {
    BiosRegs r = {0x1000, 0, 0, 0};
    bios_keyboard(&r);
    last_ascii = reg_lo(r.ax);
    return reg_hi(r.ax);
}

// 1 when the given bit of the enhanced shift state is set at this moment.
static uint8_t shift_bit(uint8_t bit) {
    BiosRegs r = {0x1200, 0, 0, 0};
    bios_keyboard(&r);
    return (uint8_t)((reg_lo(r.ax) >> bit) & 1);
}

uint8_t alt_down(void) { return shift_bit(3); }
uint8_t ctrl_down(void) { return shift_bit(2); }
uint8_t left_shift_down(void) { return shift_bit(1); }
uint8_t right_shift_down(void) { return shift_bit(0); }

uint8_t shift_down(void) {
    if (left_shift_down()) return 1;
    return right_shift_down();
}

uint8_t to_upper(uint8_t ch) { return ch >= 0x61 && ch <= 0x7A ? (uint8_t)(ch - 0x20) : ch; }
