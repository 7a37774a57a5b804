// Screen cells and text: video detection, the two attribute forms, cells,
// strings and markup, recolouring, whole-screen operations and the console
// path of write_at.
#include <gtest/gtest.h>

#include <string>

#include "../../screen/screen.h"
#include "../support/fresh.h"
#include "screen_diff.h"

using namespace screen_test;

namespace {

// The tests on this fixture write to the screen and then compare changes(), the cells that differ
// from the snapshot held in before, with a complete map. A stray write anywhere on the screen
// therefore fails a test just as a missing one does.
class CellsAndText : public ScreenDiffTest {};

// ------------------------------------------------------------- video ----

struct ModeCase {
    // Put in tp::video_mode before detect_video runs, which is when the mode is asked for. Of the
    // modes tried here, only 7 counts as monochrome.
    uint8_t mode;
    bool mono;
};

class DetectVideo : public ::testing::TestWithParam<ModeCase> {};

// The single logged call must be interrupt 10h with 0Fh in the high half of AX, the query for the
// current mode. The count of one also needs fresh_program to leave the call log empty.
TEST_P(DetectVideo, ChoosesScreenMemoryFromTheMode) {
    fresh_program();
    tp::video_mode = GetParam().mode;
    EXPECT_EQ(detect_video(), 0);
    EXPECT_EQ(video_base, GetParam().mono ? tp::mono_memory.data() : tp::colour_memory.data());
    EXPECT_EQ(mono_display, GetParam().mono ? 1 : 0);
    ASSERT_EQ(tp::bios_calls.size(), 1u);
    EXPECT_EQ(tp::bios_calls[0].interrupt, 0x10);
    EXPECT_EQ(reg_hi(tp::bios_calls[0].in.ax), 0x0F);

    // The cells land in the memory of that mode.
    put_cell(1, 1, 15, 1, 'Q');
    EXPECT_EQ(tp::screen()[0], 'Q');
    // White 15 on blue 1 gives 1 * 16 + 15 = 0x1F. The character is the even byte of a cell and
    // the attribute the odd one.
    EXPECT_EQ(tp::screen()[1], 0x1F);
}

INSTANTIATE_TEST_SUITE_P(Modes, DetectVideo,
                         ::testing::Values(ModeCase{3, false}, ModeCase{7, true},
                                           ModeCase{2, false}, ModeCase{1, false}));

// The mode goes to the BIOS in the low half of BX and means the reverse of bright backgrounds: 0
// turns them on, 1 brings blinking back. Each log is cleared after detect_video, whose own query
// would otherwise be counted.
TEST(SetBlinking, ColourDisplayAsksTheBiosMonoDoesNot) {
    for (uint8_t mode : {0, 1}) {
        fresh_program();
        tp::video_mode = 3;
        detect_video();
        tp::bios_calls.clear();
        set_blinking(mode);
        auto calls = tp::video_calls(0x10);
        ASSERT_EQ(calls.size(), 1u) << "mode " << int(mode);
        EXPECT_EQ(calls[0].in.ax, 0x1003);
        EXPECT_EQ(reg_lo(calls[0].in.bx), mode);
        EXPECT_EQ(tp::bright_backgrounds, mode == 0 ? 1 : 0);
    }
    fresh_program();
    tp::video_mode = 7;
    detect_video();
    tp::bios_calls.clear();
    set_blinking(0);
    EXPECT_TRUE(tp::bios_calls.empty());
    // Still the value from before any call set it, so the monochrome path touched neither setting.
    EXPECT_EQ(tp::bright_backgrounds, -1);
}

// --------------------------------------------------------- attributes ----

TEST(BlinkBit, SetAboveSevenOnly) {
    // Sixteen bits wide on purpose: 0x100 has a low byte of 0 and still must give 0x80, so the
    // comparison may not be narrowed to a byte, and 0xFFFF must not be taken as negative.
    const struct {
        uint16_t colour;
        uint8_t bit;
    } cases[] = {{0, 0}, {7, 0}, {8, 0x80}, {15, 0x80}, {0xFE, 0x80}, {0x100, 0x80}, {0xFFFF, 0x80}};
    for (auto c : cases) EXPECT_EQ(blink_bit(c.colour), c.bit) << "colour " << c.colour;
}

// The text attribute, reached by the cell path (put_cell) and the console
// path (write_at); both must agree.
struct AttrCase {
    // The attribute is the low three bits of bg times 16, plus 0x80 when bg is above 7, plus fg.
    // For fg 5 on bg 0xFE: 6 * 16 = 0x60, with 0x80 it is 0xE0, with fg 0xE5.
    uint8_t fg, bg, attr;
};

class TextAttribute : public CellsAndText, public ::testing::WithParamInterface<AttrCase> {};

TEST_P(TextAttribute, CellAndConsolePathsAgree) {
    const AttrCase c = GetParam();
    EXPECT_EQ(text_attr(c.fg, c.bg), c.attr);

    put_cell(5, 3, c.fg, c.bg, 'x');
    EXPECT_EQ(tp::cell_char(5, 3), 'x');
    EXPECT_EQ(tp::cell_attr(5, 3), c.attr);

    write_at(34, 13, c.fg, c.bg, "NAME");
    EXPECT_EQ(tp::console_attr(), c.attr);
    EXPECT_EQ(tp::row_text(13, 34, 37), "NAME");
    for (int x = 34; x <= 37; x++) EXPECT_EQ(tp::cell_attr(x, 13), c.attr) << "x " << x;
}

INSTANTIATE_TEST_SUITE_P(
    Colours, TextAttribute,
    ::testing::Values(AttrCase{0, 15, 0xF0},   // scan box name: black on white
                      AttrCase{15, 7, 0x7F},   // no bright bit below 8
                      AttrCase{0, 8, 0x80},    // background 8 only via the bright bit
                      AttrCase{5, 8, 0x85},
                      AttrCase{15, 3, 0x3F},
                      AttrCase{5, 0xFE, 0xE5}, // FEh behaves as 14
                      AttrCase{5, 14, 0xE5},
                      AttrCase{1, 0x17, 0xF1}, // bits 0-2 of bg, bit 7 since > 7
                      AttrCase{0, 0, 0x00}));

// Three characters from column 10 leave the cursor at column 13 of the same row.
TEST_F(CellsAndText, WriteAtLeavesCursorAfterTextAndAttributeSet) {
    write_at(10, 24, 15, 3, "ABC");
    EXPECT_EQ(tp::cursor_x(), 13);
    EXPECT_EQ(tp::cursor_y(), 24);
    EXPECT_EQ(tp::console_attr(), 0x3F);
    Cells want;
    add_text(want, 10, 24, "ABC", 0x3F);
    EXPECT_EQ(changes(), want);
}

// The plain form (no bright bit) of fill_screen and set_cell_backgrounds
// differs from the text attribute only for background bytes above 15.
TEST_F(CellsAndText, FillScreenUsesThePlainAttribute) {
    const struct {
        uint8_t bg, fg, attr;
    } cases[] = {{3, 15, 0x3F}, {15, 3, 0xF3}, {0x17, 1, 0x71}, {0, 0, 0x00}};
    for (auto c : cases) {
        // Scribbled anew for each case, so that a cell fill_screen misses cannot pass on what an
        // earlier fill left.
        tp::scribble_screen();
        fill_screen(c.bg, c.fg);
        for (int i = 0; i < 2000; i++) {
            ASSERT_EQ(tp::screen()[i * 2], 0x20) << "cell " << i;
            ASSERT_EQ(tp::screen()[i * 2 + 1], c.attr) << "cell " << i << " bg " << int(c.bg);
        }
    }
}

// -------------------------------------------------------- cells, text ----

TEST_F(CellsAndText, PutCellLastCellIsLastTwoBytes) {
    // Cell index 24 * 80 + 79 = 1999, so byte offset 3998.
    put_cell(80, 25, 14, 1, 'Z');
    EXPECT_EQ(tp::screen()[3998], 'Z');
    EXPECT_EQ(tp::screen()[3999], 0x1E);
    EXPECT_EQ(changes().size(), 1u);
}

// Each position falls outside cell indexes 0 to 1999 when counted linearly: (1, 26) and (81, 25)
// both give 2000, (0, 1) gives -1. A column past the end of an earlier row is not covered here.
TEST_F(CellsAndText, PutCellOffTheScreenMemoryWritesNothing) {
    put_cell(1, 26, 15, 1, 'a');
    put_cell(0, 1, 15, 1, 'b');
    put_cell(-5, -5, 15, 1, 'c');
    put_cell(81, 25, 15, 1, 'd');
    EXPECT_TRUE(changes().empty());
}

TEST_F(CellsAndText, PutTextRunsLinearlyAcrossRowEnds) {
    put_text(79, 1, 0, 7, "abc");
    Cells want = {{{79, 1}, {'a', 0x70}}, {{80, 1}, {'b', 0x70}}, {{1, 2}, {'c', 0x70}}};
    EXPECT_EQ(changes(), want);
}

TEST_F(CellsAndText, PutTextStopsAtTheLastCell) {
    put_text(79, 25, 0, 7, "abcdef");
    Cells want = {{{79, 25}, {'a', 0x70}}, {{80, 25}, {'b', 0x70}}};
    EXPECT_EQ(changes(), want);
}

TEST_F(CellsAndText, PutTextEmptyStringWritesNothing) {
    put_text(1, 1, 0, 7, "");
    EXPECT_TRUE(changes().empty());
}

// ------------------------------------------------------- put_hot_text ----

struct HotCase {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    uint8_t fg, bg;
    const char* text;
    std::string chars;          // cells from (1, 1) on
    std::vector<uint8_t> attrs; // one per cell
};

class HotText : public CellsAndText, public ::testing::WithParamInterface<HotCase> {};

// A marker takes no cell itself; it replaces the foreground of the next character and leaves the
// background: ~ gives 12, ` gives 8 and $ gives 14. In "a~b`c$d" on background 7, b becomes 0x7C,
// c 0x78 and d 0x7E.
TEST_P(HotText, MarkersColourTheNextCharacter) {
    const HotCase& c = GetParam();
    put_hot_text(1, 1, c.fg, c.bg, c.text);
    Cells want;
    for (size_t i = 0; i < c.chars.size(); i++) {
        want[{int(i) + 1, 1}] = {uint8_t(c.chars[i]), c.attrs[i]};
    }
    EXPECT_EQ(changes(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, HotText,
    ::testing::Values(
        HotCase{"bracket", 0, 11, "[~-]", "[-]", {0xB0, 0xBC, 0xB0}},
        HotCase{"three_markers", 1, 7, "a~b`c$d", "abcd", {0x71, 0x7C, 0x78, 0x7E}},
        // A marker after a marker shows as a character in the first one's colour.
        HotCase{"marker_as_char", 0, 7, "~~`$$`", "~$`", {0x7C, 0x78, 0x7E}},
        // A marked character keeps the bright background bit.
        HotCase{"bright_bg", 0, 9, "~x", "x", {0x9C}},
        HotCase{"fg_replaced", 15, 1, "~x", "x", {0x1C}},
        // A marker ending the string colours nothing and reads no further.
        HotCase{"marker_last", 0, 7, "ab~", "ab", {0x70, 0x70}},
        HotCase{"only_marker", 0, 7, "$", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CellsAndText, KeyBarShowsEightyCellsWithRedFunctionKeys) {
    const char* bar =
        " ~F~1 Help\xB3~F~2 Rescan\xB3~F~3 DRIVE\xB3~F~4 Move\xB3~F~5 Copy\xB3~F~6 Ren\xB3"
        "~F~7 Make\xB3~F~8 Del\xB3~F~9 Size\xB3~F~A QCD";
    put_hot_text(1, 25, 8, 15, bar);
    std::string shown;
    for (const char* p = bar; *p; p++)
        if (*p != '~') shown += *p;
    // Must stop the test on failure, since the loop below indexes shown up to 79.
    ASSERT_EQ(shown.size(), 80u);
    EXPECT_EQ(tp::row_text(25), shown);
    int red = 0;
    for (int x = 1; x <= 80; x++) {
        char ch = shown[x - 1];
        // Red are each F and the character after it, ten keys of two cells each. This works only
        // while no label holds a capital F of its own.
        bool marked = ch == 'F' || (x > 1 && shown[x - 2] == 'F');
        EXPECT_EQ(tp::cell_attr(x, 25), marked ? 0xFC : 0xF8) << "x " << x << " '" << ch << "'";
        red += marked;
    }
    EXPECT_EQ(red, 20);
    EXPECT_EQ(tp::cell_char(80, 25), 'D');
    EXPECT_EQ(changes().size(), 80u);  // row 24 and the rest untouched
}

TEST_F(CellsAndText, HotTextStopsAtTheLastCell) {
    put_hot_text(80, 25, 0, 7, "~ab~c");
    Cells want = {{{80, 25}, {'a', 0x7C}}};
    EXPECT_EQ(changes(), want);
}

// ------------------------------------------------------- recolouring ----

struct RecolourCase {
    const char* name;
    bool background;
    int16_t x, count, y;
    uint8_t colour;
    uint8_t old_attr, new_attr;
    // Cells really changed, which is less than count when the run is clipped: 10 cells from (79,
    // 25) leave 2. With 0 cells new_attr plays no part; otherwise it must differ from old_attr, or
    // changes() would not show the cell.
    int cells;
};

class Recolour : public CellsAndText, public ::testing::WithParamInterface<RecolourCase> {};

// A background replaces the high four bits and a foreground the low four: background 3 over 0xF0
// gives 0x30, foreground 4 over 0xF0 gives 0xF4.
TEST_P(Recolour, ChangesOneHalfOfCountCells) {
    const RecolourCase& c = GetParam();
    tp::scribble_screen('q', c.old_attr);
    // The scribbling changed the whole screen, so the snapshot is taken again; otherwise changes()
    // would report those cells too.
    before = snapshot();
    if (c.background)
        set_cell_backgrounds(c.x, c.count, c.y, c.colour);
    else
        set_cell_foregrounds(c.x, c.count, c.y, c.colour);
    Cells want;
    add_run(want, c.x, c.y, c.cells, 'q', c.new_attr);
    EXPECT_EQ(changes(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Recolour,
    ::testing::Values(
        RecolourCase{"bg_across_row_end", true, 79, 3, 1, 1, 0x4E, 0x1E, 3},
        RecolourCase{"bg_drops_bright_bit", true, 10, 2, 5, 3, 0xF0, 0x30, 2},
        RecolourCase{"bg_plain_form", true, 10, 2, 5, 0x17, 0x0E, 0x7E, 2},
        RecolourCase{"bg_bright", true, 1, 1, 1, 14, 0x1A, 0xEA, 1},
        RecolourCase{"fg_keeps_bit7", false, 10, 4, 5, 4, 0xF0, 0xF4, 4},
        RecolourCase{"fg_across_row_end", false, 80, 2, 3, 9, 0x31, 0x39, 2},
        // Runs past the last cell stop there; a count of 0 changes nothing.
        RecolourCase{"bg_clipped_at_end", true, 79, 10, 25, 2, 0x4E, 0x2E, 2},
        RecolourCase{"fg_clipped_at_end", false, 80, 5, 25, 2, 0x40, 0x42, 1},
        RecolourCase{"count_zero", true, 10, 0, 5, 2, 0x4E, 0x2E, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------ whole screen ----

TEST_F(CellsAndText, SaveDrawRestoreGivesBackEveryByte) {
    // The i / 13 term shifts the pattern, which would otherwise repeat every 256 bytes, so that
    // bytes restored to the wrong place show up.
    for (int i = 0; i < 4000; i++) tp::screen()[i] = uint8_t(i * 7 + i / 13);
    std::vector<uint8_t> image = snapshot();
    std::vector<uint8_t> buffer(4000, 0);
    save_screen(buffer.data());
    EXPECT_EQ(buffer, image);

    fill_screen(1, 15);
    put_text(1, 1, 0, 7, "over");
    write_at(5, 5, 15, 3, "console");
    // Read after the last write_at, which moved the cursor to column 12 and set attribute 0x3F,
    // and before the restore, which must leave both alone.
    int cx = tp::cursor_x(), cy = tp::cursor_y();
    uint8_t attr = tp::console_attr();
    restore_screen(buffer.data());
    EXPECT_EQ(snapshot(), image);
    // The cursor and console attribute are not part of the image.
    EXPECT_EQ(tp::cursor_x(), cx);
    EXPECT_EQ(tp::cursor_y(), cy);
    EXPECT_EQ(tp::console_attr(), attr);
}

}  // namespace
