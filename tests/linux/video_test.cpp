// The video BIOS of the Linux target on its screen image.
#include <gtest/gtest.h>

#include "../../platform/common/text_console.h"
#include "../../platform/linux/terminal/screen_image.h"
#include "../../platform/platform.h"

namespace {

// Every cell tells where it came from: character 'A' + row, attribute column.
void fill_pattern() {
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            screen_image[(row * 80 + col) * 2] = (uint8_t)('A' + row);
            screen_image[(row * 80 + col) * 2 + 1] = (uint8_t)col;
        }
}

uint8_t ch(int row, int col) { return screen_image[(row * 80 + col) * 2]; }
uint8_t at(int row, int col) { return screen_image[(row * 80 + col) * 2 + 1]; }

TEST(VideoBios, ModeQueryAndBlinkSetting) {
    video_reset();
    BiosRegs r = {0x0F00, 0x1234, 0, 0};
    bios_video(&r);
    EXPECT_EQ(reg_lo(r.ax), 3);
    EXPECT_EQ(reg_hi(r.ax), 80);
    EXPECT_EQ(reg_hi(r.bx), 0);  // page 0

    EXPECT_FALSE(video_bright_backgrounds);
    r = {0x1003, 0x0000, 0, 0};
    bios_video(&r);
    EXPECT_TRUE(video_bright_backgrounds);
    r = {0x1003, 0x0002, 0, 0};  // not a setting: nothing changes
    bios_video(&r);
    EXPECT_TRUE(video_bright_backgrounds);
    r = {0x1003, 0x0001, 0, 0};
    bios_video(&r);
    EXPECT_FALSE(video_bright_backgrounds);
}

TEST(VideoBios, OneImageForColourAndMonochromeAndTheConsole) {
    video_reset();
    EXPECT_EQ(plat_screen_memory(0xB800), screen_image);
    EXPECT_EQ(plat_screen_memory(0xB000), screen_image);
    EXPECT_EQ(console_screen(), screen_image);
    // A fresh screen is blank in light grey on black, which the console starts with.
    EXPECT_EQ(ch(12, 40), 0x20);
    EXPECT_EQ(at(12, 40), 0x07);
    console_start(1, 1);
    EXPECT_EQ(console_state.attr, 0x07);
}

struct Probe {
    int row, col;
    uint8_t ch, attr;
};

struct ScrollCase {
    const char* what;
    uint16_t ax, bx, cx, dx;
    std::vector<Probe> probes;
};

TEST(VideoBios, ScrollMovesTheWindowOnly) {
    const uint8_t B = 0x20;
    const ScrollCase cases[] = {
        {"tree window up one", 0x0601, 0x3F00, 0x0100, 0x164F,
         {{0, 0, 'A', 0}, {1, 0, 'C', 0}, {21, 79, 'W', 79}, {22, 0, B, 0x3F}, {22, 79, B, 0x3F},
          {23, 5, 'X', 5}}},
        {"tree window down one", 0x0701, 0x3F00, 0x0100, 0x164F,
         {{0, 3, 'A', 3}, {1, 3, B, 0x3F}, {2, 3, 'B', 3}, {22, 79, 'V', 79}, {23, 0, 'X', 0}}},
        {"part of the columns, up three", 0x0603, 0x1E00, 0x050A, 0x0A14,
         {{5, 9, 'F', 9}, {5, 10, 'I', 10}, {5, 20, 'I', 20}, {5, 21, 'F', 21}, {7, 15, 'K', 15},
          {8, 15, B, 0x1E}, {10, 20, B, 0x1E}, {11, 15, 'L', 15}}},
        {"AL 0 blanks the window", 0x0600, 0x7000, 0x0203, 0x0405,
         {{2, 3, B, 0x70}, {4, 5, B, 0x70}, {2, 2, 'C', 2}, {4, 6, 'E', 6}, {5, 3, 'F', 3}}},
        {"more lines than rows blanks it", 0x0709, 0x4700, 0x0000, 0x0301,
         {{0, 0, B, 0x47}, {3, 1, B, 0x47}, {4, 0, 'E', 0}, {0, 2, 'A', 2}}},
        {"corners past the edge are the edge", 0x0601, 0x0800, 0x1700, 0xFFFF,
         {{22, 0, 'W', 0}, {23, 0, 'Y', 0}, {23, 79, 'Y', 79}, {24, 0, B, 0x08}, {24, 79, B, 0x08}}},
        {"corners the wrong way round", 0x0601, 0x0800, 0x0A0A, 0x0505,
         {{5, 5, 'F', 5}, {10, 10, 'K', 10}, {7, 7, 'H', 7}}},
        {"one row window up", 0x0601, 0x5500, 0x0C00, 0x0C4F,
         {{12, 0, B, 0x55}, {11, 0, 'L', 0}, {13, 0, 'N', 0}}},
    };
    for (const ScrollCase& c : cases) {
        fill_pattern();
        BiosRegs r = {c.ax, c.bx, c.cx, c.dx};
        bios_video(&r);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(ch(p.row, p.col), p.ch) << c.what << " at " << p.row << "," << p.col;
            EXPECT_EQ(at(p.row, p.col), p.attr) << c.what << " at " << p.row << "," << p.col;
        }
    }
}

TEST(VideoBios, ScrollOfTheWholeTreeWindowKeepsEveryOtherRow) {
    fill_pattern();
    uint8_t before[SCREEN_BYTES];
    memcpy(before, screen_image, sizeof before);
    BiosRegs r = {0x0601, 0x3F00, 0x0100, 0x164F};
    bios_video(&r);
    EXPECT_EQ(memcmp(before, screen_image, 160), 0) << "title row";
    EXPECT_EQ(memcmp(before + 23 * 160, screen_image + 23 * 160, 2 * 160), 0) << "rows 24, 25";
    EXPECT_EQ(memcmp(before + 2 * 160, screen_image + 160, 21 * 160), 0) << "rows moved up";
}

}  // namespace
