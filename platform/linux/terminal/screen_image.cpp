// Video BIOS and screen memory of the Linux target, on the screen image: an
// 80-column colour text mode.
#include "screen_image.h"

#include "../../common/text_console.h"
#include "../../common/video_bios.h"
#include "../../platform.h"

uint8_t screen_image[SCREEN_BYTES];
int video_bright_backgrounds = 0;

void video_reset() {
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        screen_image[i] = 0x20;
        screen_image[i + 1] = 0x07;
    }
    video_bright_backgrounds = 0;
}

uint8_t* plat_screen_memory(uint16_t) { return screen_image; }

uint8_t* console_screen(void) { return screen_image; }

void bios_video(BiosRegs* r) { image_video_bios(r, screen_image, 3, &video_bright_backgrounds); }
