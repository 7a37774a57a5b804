// Characters to the keys of a US-layout keyboard.
#include "us_keys.h"

#include <string.h>

uint8_t us_scan_code(uint8_t ch) {
    switch (ch) {
    case 0x1B: return 0x01;
    case 0x08: return 0x0E;
    case 0x09: return 0x0F;
    case 0x0D:
    case 0x0A: return 0x1C;
    // Without this case strchr would match the terminating zero of the first string and give 0x02
    // + 12 = 0x0E, the Backspace code.
    case 0: return 0;
    default: break;
    }
    for (const UsKeyRow& row : US_KEY_ROWS) {
        const char* keys[2] = {row.plain, row.shifted};
        for (const char* k : keys) {
            const char* at = strchr(k, (char)ch);
            // "w" is at index 1 of the row starting at 0x10, so it gives 0x11.
            if (at != nullptr) return (uint8_t)(row.first_scan + (at - k));
        }
    }
    return 0;
}
