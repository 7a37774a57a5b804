// Video BIOS and screen memory of the Linux target, on the screen image: a
// colour text mode of the terminal's size.
#include "screen_image.h"

#include <vector>

#include "../../common/cell_text.h"
#include "../../common/text_console.h"
#include "../../common/video_bios.h"
#include "../../platform.h"

namespace {

enum { SIDE_MAX = 255, DEFAULT_COLS = 80, DEFAULT_ROWS = 25 };

struct ImageState {
    std::vector<uint8_t> cells;
    int terminal_cols = DEFAULT_COLS, terminal_rows = DEFAULT_ROWS;
};
ImageState image;

int side(int n) { return n < 1 ? 1 : n > SIDE_MAX ? SIDE_MAX : n; }

// The image made again at the terminal's size, blank.
void make_image() {
    image_cols = image.terminal_cols;
    image_rows = image.terminal_rows;
    image.cells.assign((size_t)image_cols * image_rows * 2, 0);
    for (size_t i = 0; i < image.cells.size(); i += 2) {
        image.cells[i] = 0x20;
        image.cells[i + 1] = 0x07;
    }
    screen_image = image.cells.data();
    cell_texts_reset(image_cols, image_rows);
}

}  // namespace

uint8_t* screen_image = nullptr;
int image_cols = 0, image_rows = 0;
int video_bright_backgrounds = 0;

void set_terminal_size(int cols, int rows) {
    image.terminal_cols = side(cols);
    image.terminal_rows = side(rows);
}

void terminal_size(int* cols, int* rows) {
    *cols = image.terminal_cols;
    *rows = image.terminal_rows;
}

void video_reset() {
    make_image();
    video_bright_backgrounds = 0;
}

void plat_screen_size(int16_t* cols, int16_t* rows) {
    *cols = (int16_t)image.terminal_cols;
    *rows = (int16_t)image.terminal_rows;
}

// An image of a size the terminal no longer has is made again at its size.
uint8_t* plat_screen_memory(uint16_t) {
    if (image_cols != image.terminal_cols || image_rows != image.terminal_rows || !screen_image)
        make_image();
    return screen_image;
}

ConsoleScreen console_screen(void) { return ConsoleScreen{screen_image, image_cols, image_rows}; }

void bios_video(BiosRegs* r) {
    cell_texts_scroll(*r);
    image_video_bios(r, ScreenImage{screen_image, image_cols, image_rows}, 3, &video_bright_backgrounds);
}
