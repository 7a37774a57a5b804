// The video BIOS on a screen image, as the test machine and the Linux target
// run it: the scroll of a window exactly as the PC BIOS does it and the mode
// query. Then the test machine's own: its two screens, the record of calls,
// and the key script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../platform/common/video_bios.h"
#include "../../platform/test/testplat.h"
#include "../support/fresh.h"

namespace {

// ------------------------------------------------- int 10h on an image ----
// platform/common's video BIOS, which the test machine and the Linux target
// both run on their screen images.

// An image whose every cell is a different character/attribute pair, so
// that a moved, lost or stray cell shows.
struct Image {
    // Cell n holds n itself, low byte as the character and high byte as the attribute. The
    // largest, 1999, is 07CFh, so no numbered cell can pass for the blank 3F20h that a scroll
    // leaves.
    uint8_t bytes[4000];
    Image() {
        for (int cell = 0; cell < 2000; ++cell) {
            bytes[cell * 2] = (uint8_t)(cell & 0xFF);
            bytes[cell * 2 + 1] = (uint8_t)(cell >> 8);
        }
    }
    // The number of the cell now at (x, y), 1-based.
    int at(int x, int y) const {
        int cell = (y - 1) * 80 + (x - 1);
        return bytes[cell * 2] | (bytes[cell * 2 + 1] << 8);
    }
};

int numbered_cell(int x, int y) { return (y - 1) * 80 + (x - 1); }

struct ScrollCase {
    const char* what;
    // AH is 06h for up and 07h for down, AL the number of lines; CX and DX are the top left and
    // bottom right corners as row and column from 0. CX 0409h is row 4, column 9, hence x1 10 and
    // y1 5.
    uint16_t ax, cx, dx;    // BH is 3Fh
    int x1, y1, x2, y2;     // the window the BIOS moves, 1-based (x1 0: none)
    int shown_lines;        // rows the contents move by; window height = cleared
};

class ImageScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ImageScroll, MovesTheWindowAndBlanksTheFreedLinesOnly) {
    const ScrollCase& c = GetParam();
    Image image;
    // Starts at a value the background setting never takes, so the check at the end shows that a
    // scroll leaves it alone.
    int bright = -1;
    BiosRegs r{c.ax, 0x3F00, c.cx, c.dx};
    image_video_bios(&r, ScreenImage{image.bytes, 80, 25}, 3, &bright);

    bool up = reg_hi(c.ax) == 0x06;
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            bool inside = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
            // The row whose contents should now be at y. With rows 5 to 12 moved up three, y 9
            // shows old row 12, while y 10 would need row 13, which is outside the window, and so
            // must be blank.
            int from_y = up ? y + c.shown_lines : y - c.shown_lines;
            // For the corners the wrong way round the window is all zeros, so each cell counts as
            // outside and the whole image must be unchanged.
            if (!inside) {
                ASSERT_EQ(image.at(x, y), numbered_cell(x, y))
                    << c.what << ": cell outside the window changed at " << x << "," << y;
            } else if (from_y >= c.y1 && from_y <= c.y2) {
                ASSERT_EQ(image.at(x, y), numbered_cell(x, from_y))
                    << c.what << ": wrong contents at " << x << "," << y;
            } else {
                ASSERT_EQ(image.at(x, y), 0x3F20) << c.what << ": not blank at " << x << "," << y;
            }
        }
    EXPECT_EQ(bright, -1);
}

// Where the call clears the window, shown_lines is the window's height: rows 3 to 9 give 7, for AL
// 0 and for 30 lines alike. FFFFh in DX is cut to row 25 and column 80.
INSTANTIATE_TEST_SUITE_P(
    Windows, ImageScroll,
    ::testing::Values(
        ScrollCase{"tree window up one line", 0x0601, 0x0100, 0x164F, 1, 2, 80, 23, 1},
        ScrollCase{"tree window down one line", 0x0701, 0x0100, 0x164F, 1, 2, 80, 23, 1},
        ScrollCase{"inner window up three", 0x0603, 0x0409, 0x0B1D, 10, 5, 30, 12, 3},
        ScrollCase{"inner window down two", 0x0702, 0x0409, 0x0B1D, 10, 5, 30, 12, 2},
        ScrollCase{"AL 0 blanks the window", 0x0600, 0x0213, 0x0827, 20, 3, 40, 9, 7},
        ScrollCase{"more lines than rows blank it", 0x071E, 0x0213, 0x0827, 20, 3, 40, 9, 7},
        ScrollCase{"one-row window", 0x0601, 0x1804, 0x184F, 5, 25, 80, 25, 1},
        ScrollCase{"whole screen up", 0x0618, 0x0000, 0x184F, 1, 1, 80, 25, 24},
        ScrollCase{"corners past the edge are the edge", 0x0601, 0x1700, 0xFFFF, 1, 24, 80, 25, 1},
        ScrollCase{"corners the wrong way round", 0x0601, 0x0A0A, 0x0505, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ScrollCase>& info) {
        // A test name may hold only letters, digits and underscores, so other characters become
        // underscores. Two descriptions that come out alike would clash within the suite.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')
                        ? *p
                        : '_';
        return name;
    });

TEST(ImageVideoBios, ModeQueryBackgroundSettingAndNothingElse) {
    struct {
        uint16_t ax, bx;
        uint8_t mode;
        uint16_t ax_after, bx_after;
        int bright_after;  // from -1
    } cases[] = {
        {0x0F00, 0x1234, 3, 0x5003, 0x0034, -1},  // 80 columns, the mode, page 0
        {0x0F00, 0xFFFF, 7, 0x5007, 0x00FF, -1},
        {0x1003, 0x0000, 3, 0x1003, 0x0000, 1},   // bright backgrounds
        {0x1003, 0x0001, 3, 0x1003, 0x0001, 0},   // blinking
        {0x1003, 0x0002, 3, 0x1003, 0x0002, -1},  // not a setting
        {0x1000, 0x0000, 3, 0x1000, 0x0000, -1},  // another function of 10h
        {0x0200, 0x0000, 3, 0x0200, 0x0000, -1},  // the cursor: not the image's
    };
    for (const auto& c : cases) {
        // The image before is not passed to the BIOS; both start out alike, so it stands for the
        // contents to keep.
        Image image, before;
        int bright = -1;
        // CX and DX hold the corners of a real window, so a call wrongly taken for a scroll would
        // change cells.
        BiosRegs r{c.ax, c.bx, 0x0100, 0x164F};
        image_video_bios(&r, ScreenImage{image.bytes, 80, 25}, c.mode, &bright);
        // The mode query puts the page in BH and keeps BL: 1234h becomes 0034h.
        EXPECT_EQ(r.ax, c.ax_after) << std::hex << c.ax;
        EXPECT_EQ(r.bx, c.bx_after) << std::hex << c.ax;
        EXPECT_EQ(r.cx, 0x0100);
        EXPECT_EQ(r.dx, 0x164F);
        EXPECT_EQ(bright, c.bright_after) << std::hex << c.ax << " " << c.bx;
        EXPECT_EQ(memcmp(image.bytes, before.bytes, sizeof image.bytes), 0) << std::hex << c.ax;
    }
}

// ------------------------------------------- the test machine's int 10h ----

void number_cells() {
    // tp::screen() is the memory of the mode set now, so a test sets tp::video_mode before it
    // numbers the cells.
    uint8_t* s = tp::screen();
    for (int cell = 0; cell < 2000; ++cell) {
        s[cell * 2] = (uint8_t)(cell & 0xFF);
        s[cell * 2 + 1] = (uint8_t)(cell >> 8);
    }
}

int cell_number_now(int x, int y) { return tp::cell_char(x, y) | (tp::cell_attr(x, y) << 8); }

void call_video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    BiosRegs r{ax, bx, cx, dx};
    bios_video(&r);
}

TEST(BiosVideo, ScrollsTheScreenOfTheCurrentMode) {
    fresh_program();
    tp::video_mode = 7;
    number_cells();
    call_video(0x0601, 0x0700, 0x0000, 0x184F);
    EXPECT_EQ(cell_number_now(1, 1), numbered_cell(1, 2));
    // Mode 7 has its screen in the mono memory; the colour memory, zero since the reset, must not
    // get a single byte.
    EXPECT_EQ(tp::mono_memory[0], tp::cell_char(1, 1));
    for (int cell = 0; cell < 4000; ++cell) ASSERT_EQ(tp::colour_memory[cell], 0) << cell;
}

TEST(BiosVideo, AnswersTheModeQueryAndRecordsEveryCallWithItsInputs) {
    fresh_program();
    tp::video_mode = 7;
    // Four different values, so a record that mixes up the registers shows.
    BiosRegs r{0x0F00, 0x1234, 0x5678, 0x9ABC};
    bios_video(&r);
    EXPECT_EQ(reg_lo(r.ax), 7);
    EXPECT_EQ(reg_hi(r.ax), 80);

    call_video(0x1003, 0x0000, 0, 0);
    EXPECT_EQ(tp::bright_backgrounds, 1);
    call_video(0x1003, 0x0001, 0, 0);
    EXPECT_EQ(tp::bright_backgrounds, 0);

    BiosRegs k{0x1200, 0, 0, 0};
    bios_keyboard(&k);

    ASSERT_EQ(tp::bios_calls.size(), 4u);
    EXPECT_EQ(tp::bios_calls[0].interrupt, 0x10);
    EXPECT_EQ(tp::bios_calls[0].in.ax, 0x0F00);  // the inputs, not the answer
    EXPECT_EQ(tp::bios_calls[0].in.bx, 0x1234);
    EXPECT_EQ(tp::bios_calls[0].in.dx, 0x9ABC);
    EXPECT_EQ(tp::bios_calls[3].interrupt, 0x16);
    EXPECT_EQ(tp::video_calls(0x10).size(), 2u);
    EXPECT_EQ(tp::video_calls(0x0F).size(), 1u);
    EXPECT_EQ(tp::video_calls(0x06).size(), 0u);
}

// ------------------------------------------------------------------ keys ----

uint16_t next_key() {
    // Function 10h returns the scan code in AH and the character in AL.
    BiosRegs r{0x1000, 0, 0, 0};
    bios_keyboard(&r);
    return r.ax;
}

// The scan code stands for the key, so a and A share 1Eh and differ only in the character byte; a
// newline arrives as Enter, 1C0Dh.
TEST(Keys, PushTextGivesUsLayoutScanCodes) {
    struct {
        char ch;
        uint16_t ax;
    } const cases[] = {
        {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'q', 0x1071}, {'P', 0x1950},
        {'1', 0x0231}, {'0', 0x0B30}, {'!', 0x0221}, {')', 0x0B29}, {'-', 0x0C2D},
        {'_', 0x0C5F}, {'=', 0x0D3D}, {'[', 0x1A5B}, {'}', 0x1B7D}, {';', 0x273B},
        {'"', 0x2822}, {'`', 0x2960}, {'~', 0x297E}, {'\\', 0x2B5C}, {'|', 0x2B7C},
        {',', 0x332C}, {'>', 0x343E}, {'/', 0x352F}, {'?', 0x353F}, {' ', 0x3920},
        {'\r', 0x1C0D}, {'\n', 0x1C0D},
    };
    fresh_program();
    std::string text;
    for (const auto& c : cases) text += c.ch;
    tp::push_text(text);
    ASSERT_EQ(tp::keys_left(), text.size());
    for (const auto& c : cases)
        EXPECT_EQ(next_key(), c.ax) << "character '" << c.ch << "'";
    EXPECT_FALSE(tp::keys_ran_dry);
}

TEST(Keys, ScriptInOrderThenEscWhenDry) {
    fresh_program();
    tp::push_key(0x48, 0xE0);
    tp::push_key(0x50, 0x00);
    // A count this script never has, so the 2 checked below can only come from the hook.
    size_t seen_left = 99;
    int waits = 0;
    tp::on_key_wait = [&] {
        ++waits;
        if (waits == 1) seen_left = tp::keys_left();
    };
    EXPECT_EQ(next_key(), 0x48E0);
    EXPECT_EQ(seen_left, 2u) << "the hook runs before the key is taken";
    EXPECT_EQ(next_key(), 0x5000);
    EXPECT_FALSE(tp::keys_ran_dry);
    // Past the end of the script each read gives Esc, 011Bh, and the hook still runs, hence four
    // waits for two scripted keys.
    EXPECT_EQ(next_key(), 0x011B);
    EXPECT_TRUE(tp::keys_ran_dry);
    EXPECT_EQ(next_key(), 0x011B);
    EXPECT_EQ(waits, 4);

    tp::shift_state = 0x0A;
    BiosRegs r{0x1200, 0, 0, 0};
    bios_keyboard(&r);
    EXPECT_EQ(reg_lo(r.ax), 0x0A);

    // The hook refers to locals of this test, so it must not outlive them; reset drops it with the
    // other settings.
    tp::reset();
    EXPECT_FALSE(tp::keys_ran_dry);
    EXPECT_EQ(tp::shift_state, 0);
    EXPECT_FALSE(tp::on_key_wait);
}

}  // namespace
