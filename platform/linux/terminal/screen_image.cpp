// Video BIOS and screen memory of the Linux target, on the screen image.
#include "screen_image.h"

#include "../../common/text_console.h"
#include "../../common/window_scroll.h"
#include "../../platform.h"

uint8_t screen_image[SCREEN_BYTES];
bool video_bright_backgrounds = false;

void video_reset() {
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        screen_image[i] = 0x20;
        screen_image[i + 1] = 0x07;
    }
    video_bright_backgrounds = false;
}

uint8_t* plat_screen_memory(uint16_t) { return screen_image; }

uint8_t* console_screen(void) { return screen_image; }

void bios_video(BiosRegs* r) {
    switch (reg_hi(r->ax)) {
    case 0x0F:  // current mode: 80-column colour text, page 0
        r->ax = reg_pair(SCREEN_COLS, 3);
        r->bx = reg_pair(0, reg_lo(r->bx));
        break;
    case 0x10:
        if (reg_lo(r->ax) == 0x03) {
            uint8_t bl = reg_lo(r->bx);
            if (bl == 0) video_bright_backgrounds = true;
            if (bl == 1) video_bright_backgrounds = false;
        }
        break;
    case 0x06:
        scroll_text_window(screen_image, *r, true);
        break;
    case 0x07:
        scroll_text_window(screen_image, *r, false);
        break;
    default:
        break;
    }
}
