// The video BIOS of the Linux target on its screen image: one image for both
// screen segments and the console, and the calls reach the shared video BIOS
// (its every case is tested on the test machine's side, bios_test.cpp) with
// that image and the colour text mode.
#include <gtest/gtest.h>

#include <cstring>

#include "../../platform/common/text_console.h"
#include "../../platform/linux/terminal/screen_image.h"
#include "../../platform/linux/terminal/terminal.h"
#include "../../platform/platform.h"

namespace {

TEST(VideoBios, TheCallsWorkOnTheScreenImageInColourTextMode) {
    video_reset();
    BiosRegs r = {0x0F00, 0x1234, 0, 0};
    bios_video(&r);
    EXPECT_EQ(r.ax, 0x5003);  // 80 columns, mode 3
    EXPECT_EQ(r.bx, 0x0034);  // page 0

    EXPECT_EQ(video_bright_backgrounds, 0) << "blinking, as the PC starts";
    r = {0x1003, 0x0000, 0, 0};
    bios_video(&r);
    EXPECT_EQ(video_bright_backgrounds, 1);
    r = {0x1003, 0x0001, 0, 0};
    bios_video(&r);
    EXPECT_EQ(video_bright_backgrounds, 0);

    // The tree window up one line: row 3 comes to row 2, row 23 is blank.
    for (int row = 0; row < 25; ++row) screen_image[row * 160] = (uint8_t)('A' + row);
    r = {0x0601, 0x3F00, 0x0100, 0x164F};
    bios_video(&r);
    EXPECT_EQ(screen_image[0], 'A');
    EXPECT_EQ(screen_image[1 * 160], 'C');
    EXPECT_EQ(screen_image[22 * 160], ' ');
    EXPECT_EQ(screen_image[22 * 160 + 1], 0x3F);
    EXPECT_EQ(screen_image[23 * 160], 'X');
}

TEST(VideoBios, OneImageForColourAndMonochromeAndTheConsole) {
    video_reset();
    EXPECT_EQ(plat_screen_memory(0xB800), screen_image);
    EXPECT_EQ(plat_screen_memory(0xB000), screen_image);
    EXPECT_EQ(console_screen().cells, screen_image);
    // A fresh screen is blank in light grey on black, which the console starts with.
    EXPECT_EQ(screen_image[(12 * 80 + 40) * 2], 0x20);
    EXPECT_EQ(screen_image[(12 * 80 + 40) * 2 + 1], 0x07);
    console_start(1, 1);
    EXPECT_EQ(console_state.attr, 0x07);
}

// The terminal's size is what the program lays out for, kept to 1..255 a
// side; the image takes it when the program next asks for screen memory,
// and until then a key wait ends at once with no key, so that the program
// draws anew.
TEST(VideoBios, TheImageTakesTheTerminalsSizeWhenAskedFor) {
    struct Case {
        int cols, rows;            // the terminal's
        int16_t want_cols, want_rows;
    } cases[] = {{132, 50, 132, 50}, {60, 15, 60, 15}, {300, 0, 255, 1}, {80, 25, 80, 25}};
    set_terminal_size(80, 25);
    video_reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        set_terminal_size(c.cols, c.rows);
        int16_t cols = 0, rows = 0;
        plat_screen_size(&cols, &rows);
        EXPECT_EQ(cols, c.want_cols);
        EXPECT_EQ(rows, c.want_rows);
        bool changed = image_cols != cols || image_rows != rows;
        EXPECT_EQ(term_present(), changed);
        if (changed) {
            BiosRegs key = {0x1000, 0, 0, 0};
            bios_keyboard(&key);
            EXPECT_EQ(key.ax, 0) << "no key: the screen is to be drawn anew";
        }
        uint8_t* memory = plat_screen_memory(0xB800);
        EXPECT_EQ(image_cols, cols);
        EXPECT_EQ(image_rows, rows);
        EXPECT_FALSE(term_present());
        EXPECT_EQ(console_screen().cols, cols);
        // The whole image is there, blank, and the BIOS scrolls within it.
        EXPECT_EQ(memory[((size_t)cols * rows - 1) * 2], 0x20);
        BiosRegs mode = {0x0F00, 0, 0, 0};
        bios_video(&mode);
        EXPECT_EQ(reg_hi(mode.ax), (uint8_t)cols);
    }
}

}  // namespace
