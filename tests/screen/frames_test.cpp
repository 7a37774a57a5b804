// Frames, lines, shadows and scrolling: every cell each drawing touches, and
// that nothing else changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../screen/screen.h"
#include "../support/fresh.h"
#include "screen_diff.h"

using namespace screen_test;

namespace {

const int OLD = 0xFA;   // character the fixture scribbles on every cell
const int SHADE = 0x08;

// Tests on this class build the expected picture from runs, rectangles and shadow cells, and
// changes() must equal it. A test that repaints the screen between calls takes `before` again
// first, since changes() counts differences from that snapshot.
class FramesAndScrolls : public ScreenDiffTest {};

// Shadow cells keep their character; only the attribute becomes 08h.
void add_shade(Cells& cells, int x, int y) { cells[{x, y}] = {OLD, SHADE}; }

// ------------------------------------------------------------ shade_cell ----

TEST_F(FramesAndScrolls, ShadeCellClipsOnlyPastTheRightAndBottomEdges) {
    // (81, 1) and (82, 24) lie inside screen memory when counted linearly, as cells 80 and 1921,
    // so only a check of the column itself keeps them unshaded. (0, 1) and (-3, -3) fall before
    // cell 0, and (1, 26) is cell 2000, just past the last.
    const struct {
        int16_t x, y;
        bool shaded;
    } cases[] = {{1, 1, true},   {80, 25, true}, {80, 1, true},
                 {81, 1, false},  // would be (1, 2) in the linear layout
                 {1, 26, false},  {82, 24, false}, {0, 1, false}, {-3, -3, false}};
    for (auto c : cases) {
        tp::scribble_screen(OLD, 0x5A);
        before = snapshot();
        shade_cell(c.x, c.y);
        Cells want;
        if (c.shaded) add_shade(want, c.x, c.y);
        EXPECT_EQ(changes(), want) << "(" << c.x << ", " << c.y << ")";
    }
}

// ------------------------------------------------------------- draw_line ----

struct LineCase {
    const char* name;
    // from and to are the ends along the line, both drawn; fixed is the row of a LINE_ACROSS line
    // and the column of a LINE_DOWN one.
    int16_t from, to, fixed;
    uint8_t direction, fg, bg, style;
    bool drawn;
    int glyph, attr;
};

class DrawLine : public FramesAndScrolls, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DrawLine, GlyphRunOrNothing) {
    const LineCase& c = GetParam();
    draw_line(c.from, c.to, c.fixed, c.direction, c.fg, c.bg, c.style);
    Cells want;
    if (c.drawn) {
        for (int i = c.from; i <= c.to; i++) {
            if (c.direction == LINE_ACROSS)
                want[{i, c.fixed}] = {c.glyph, c.attr};
            else
                want[{c.fixed, i}] = {c.glyph, c.attr};
        }
    }
    EXPECT_EQ(changes(), want);
}

// The cases pin three rules: from must be less than to, so 5 to 5 draws nothing; a direction other
// than the two constants, such as 0 or 3, draws nothing; and a style that is not one of the named
// line styles, such as B0h, is itself the glyph.
INSTANTIATE_TEST_SUITE_P(
    Lines, DrawLine,
    ::testing::Values(
        LineCase{"title_row", 1, 80, 1, LINE_ACROSS, 3, 15, 0x20, true, 0x20, 0xF3},
        LineCase{"key_bar_row", 1, 80, 25, LINE_ACROSS, 0, 15, 0x20, true, 0x20, 0xF0},
        LineCase{"status_field", 1, 64, 24, LINE_ACROSS, 15, 3, LINE_BLANK, true, 0x20, 0x3F},
        LineCase{"one_cell_is_nothing", 5, 5, 1, LINE_ACROSS, 15, 3, LINE_BLANK, false, 0, 0},
        LineCase{"backwards_is_nothing", 9, 4, 1, LINE_ACROSS, 15, 3, LINE_BLANK, false, 0, 0},
        LineCase{"direction_3_is_nothing", 1, 10, 1, 3, 15, 3, LINE_BLANK, false, 0, 0},
        LineCase{"direction_0_is_nothing", 1, 10, 1, 0, 15, 3, LINE_SINGLE, false, 0, 0},
        LineCase{"two_cells", 7, 8, 2, LINE_ACROSS, 15, 3, LINE_BLANK, true, 0x20, 0x3F},
        LineCase{"single_vertical", 3, 9, 10, LINE_DOWN, 15, 1, LINE_SINGLE, true, 0xB3, 0x1F},
        LineCase{"single_horizontal", 3, 9, 10, LINE_ACROSS, 15, 1, LINE_SINGLE, true, 0xC4, 0x1F},
        LineCase{"double_horizontal", 3, 9, 10, LINE_ACROSS, 15, 1, LINE_DOUBLE, true, 0xCD, 0x1F},
        LineCase{"double_vertical", 3, 9, 10, LINE_DOWN, 15, 1, LINE_DOUBLE, true, 0xBA, 0x1F},
        LineCase{"other_style_is_glyph", 3, 9, 10, LINE_DOWN, 0, 8, 0xB0, true, 0xB0, 0x80}),
    [](const auto& info) { return std::string(info.param.name); });

// No clipping at the row end: the run goes on in the next row.
TEST_F(FramesAndScrolls, LineRunsLinearlyAcrossRowEnds) {
    draw_line(79, 83, 1, LINE_ACROSS, 0, 7, 0x2A);
    Cells want;
    add_run(want, 79, 1, 5, 0x2A, 0x70);
    EXPECT_EQ(changes(), want);
}

TEST_F(FramesAndScrolls, FrameSetOneUsesTheSecondSet) {
    // draw_line takes no set as an argument and depends on this global instead, so it must be set
    // before the calls; the same style then gives 06h across and 05h down.
    frame_set = 1;
    draw_line(1, 3, 1, LINE_ACROSS, 7, 0, LINE_SINGLE);
    draw_line(1, 3, 5, LINE_DOWN, 7, 0, LINE_SINGLE);
    EXPECT_EQ(tp::cell_char(2, 1), 0x06);
    EXPECT_EQ(tp::cell_char(5, 3), 0x05);
}

// -------------------------------------------------------------- draw_box ----

TEST_F(FramesAndScrolls, ScanBoxFillAndShadow) {
    EXPECT_EQ(draw_box(30, 11, 50, 14, 7, 15, BOX_BLANK, WITH_SHADOW), 0);
    Cells want;
    add_rect(want, 30, 11, 50, 14, 0x20, 0xF7);
    // The shadow lies one row below and two columns to the right: row 15 from column 31 to 51,
    // then columns 51 and 52 from row 12 to 15. Cell (51, 15) is in both runs, which does no harm
    // as both enter the same value.
    for (int x = 31; x <= 51; x++) add_shade(want, x, 15);
    for (int y = 12; y <= 15; y++) {
        add_shade(want, 51, y);
        add_shade(want, 52, y);
    }
    EXPECT_EQ(changes(), want);
}

TEST_F(FramesAndScrolls, TreeWindowBoxWithoutShadow) {
    draw_box(1, 2, 80, 23, 15, 3, BOX_BLANK, NO_SHADOW);
    Cells want;
    add_rect(want, 1, 2, 80, 23, 0x20, 0x3F);
    EXPECT_EQ(changes(), want);
}

TEST_F(FramesAndScrolls, AnyNoShadowOtherThanOneDrawsTheShadow) {
    draw_box(10, 5, 12, 6, 15, 1, BOX_BLANK, 2);
    // The box ends at column 12 of row 6, so (11, 7) is the start of the bottom shadow and (14, 6)
    // is in the outer of the two side columns.
    EXPECT_EQ(tp::cell_attr(11, 7), SHADE);
    EXPECT_EQ(tp::cell_attr(14, 6), SHADE);
}

// Boxes at the right and bottom edges: the shadow is clipped there and never
// wraps to column 1 of the next row.
struct EdgeCase {
    const char* name;
    int16_t x1, y1, x2, y2;
};

class ShadowEdge : public FramesAndScrolls, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(ShadowEdge, ClippedAtTheScreenEdge) {
    const EdgeCase& c = GetParam();
    draw_box(c.x1, c.y1, c.x2, c.y2, 0, 7, BOX_BLANK, WITH_SHADOW);
    Cells want;
    add_rect(want, c.x1, c.y1, c.x2, c.y2, 0x20, 0x70);
    // Cells past column 80 or row 25 are left out of the expected picture. For right_edge_79 the
    // inner side column is 80 and stays, while the outer one, 81, is dropped.
    auto shade = [&](int x, int y) {
        if (x <= 80 && y <= 25) add_shade(want, x, y);
    };
    for (int x = c.x1 + 1; x <= c.x2 + 1; x++) shade(x, c.y2 + 1);
    for (int y = c.y1 + 1; y <= c.y2 + 1; y++) {
        shade(c.x2 + 1, y);
        shade(c.x2 + 2, y);
    }
    EXPECT_EQ(changes(), want);
}

INSTANTIATE_TEST_SUITE_P(Edges, ShadowEdge,
                         ::testing::Values(EdgeCase{"right_edge_79", 60, 5, 79, 9},
                                           EdgeCase{"right_edge_80", 60, 5, 80, 9},
                                           EdgeCase{"bottom_row_25", 10, 20, 30, 25},
                                           EdgeCase{"bottom_right_corner", 70, 22, 79, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames: the expected picture of a small framed box over old content.
struct BoxCase {
    const char* name;
    int16_t x1, y1, x2, y2;
    uint8_t style;
    std::vector<std::string> rows;  // y1-1 .. y2+1, x1-1 .. x2+2; '.' old, '#' shade
    uint8_t frame_set = 0;
};

// Glyph letters of the pictures.
int glyph_of(char c) {
    // The letters are picture symbols for code page 437 glyphs, with different ones for the single
    // and the double frame. '.' and '#' do not get here because BoxStyle handles them first; a new
    // letter needs a case, or it ends up as -1.
    switch (c) {
    case 'r': return 0xDA;  case '7': return 0xBF;  case 'L': return 0xC0;
    case 'J': return 0xD9;  case '|': return 0xB3;  case '-': return 0xC4;
    case 'R': return 0xC9;  case 'T': return 0xBB;  case 'l': return 0xC8;
    case 'j': return 0xBC;  case 'I': return 0xBA;  case '=': return 0xCD;
    case '_': return 0x20;  case '%': return 0xB0;  case '*': return 0xFF;
    // The second single set: control-character glyphs 01h..06h.
    case 'a': return 0x01;  case 'b': return 0x02;  case 'c': return 0x03;
    // In the pictures a and b are the top corners, c and d the bottom ones, e the sides and f the
    // level edges.
    case 'd': return 0x04;  case 'e': return 0x05;  case 'f': return 0x06;
    default: return -1;
    }
}

class BoxStyle : public FramesAndScrolls, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxStyle, FillFrameAndShadow) {
    const BoxCase& c = GetParam();
    const uint8_t attr = 0x1F;  // 15 on 1
    frame_set = c.frame_set;
    draw_box(c.x1, c.y1, c.x2, c.y2, 15, 1, c.style, WITH_SHADOW);
    Cells want;
    for (size_t r = 0; r < c.rows.size(); r++) {
        for (size_t i = 0; i < c.rows[r].size(); i++) {
            // Row 0 and column 0 of the picture lie one cell outside the box, so with x1 = 10 and
            // y1 = 5 the first character is cell (9, 4).
            int x = c.x1 - 1 + int(i), y = c.y1 - 1 + int(r);
            // A '.' adds nothing to want, so changes() must not contain that cell. Inside a frame
            // it therefore says that the old content is kept.
            char p = c.rows[r][i];
            if (p == '#')
                add_shade(want, x, y);
            else if (p != '.')
                want[{x, y}] = {glyph_of(p), attr};
        }
    }
    EXPECT_EQ(changes(), want);
}

// A full picture has x2 - x1 + 4 columns and y2 - y1 + 3 rows: for columns 10 to 13 and rows 5 to
// 8 that is 7 by 6. A row may be shorter, as in fill_FF; the cells it leaves out count as
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Styles, BoxStyle,
    ::testing::Values(
        BoxCase{"blank_0", 10, 5, 13, 8, BOX_BLANK,
                {".......", ".____..", ".____##", ".____##", ".____##", "..#####"}},
        BoxCase{"single_keeps_inside", 10, 5, 13, 8, BOX_SINGLE,
                {".......", ".r--7..", ".|..|##", ".|..|##", ".L--J##", "..#####"}},
        BoxCase{"double_keeps_inside", 10, 5, 13, 8, BOX_DOUBLE,
                {".......", ".R==T..", ".I..I##", ".I..I##", ".l==j##", "..#####"}},
        BoxCase{"single_blanks_inside", 10, 5, 13, 8, BOX_BLANK_SINGLE,
                {".......", ".r--7..", ".|__|##", ".|__|##", ".L--J##", "..#####"}},
        BoxCase{"double_blanks_inside", 10, 5, 13, 8, BOX_BLANK_DOUBLE,
                {".......", ".R==T..", ".I__I##", ".I__I##", ".l==j##", "..#####"}},
        BoxCase{"shade_fill_B0", 10, 5, 13, 7, 0xB0,
                {".......", ".%%%%..", ".%%%%##", ".%%%%##", "..#####"}},
        BoxCase{"fill_FF", 10, 5, 11, 5, 0xFF, {"....", ".**..", "..###"}},
        // Styles 5..127: neither fill nor frame, only the shadow.
        BoxCase{"style_5_shadow_only", 10, 5, 13, 7, 5,
                {".......", ".......", ".....##", ".....##", "..#####"}},
        BoxCase{"style_7F_shadow_only", 10, 5, 11, 5, 0x7F, {"....", "....", "..###"}},
        // Height 1: the bottom corners come last and win.
        BoxCase{"single_height_1", 10, 5, 14, 5, BOX_SINGLE, {".......", ".L---J..", "..######"}},
        BoxCase{"double_height_1", 10, 5, 14, 5, BOX_BLANK_DOUBLE, {".......", ".l===j..", "..######"}},
        // x2 = x1 + 2 and y2 = y1 + 2: the middle cells get no edge glyph.
        BoxCase{"narrow_filled", 10, 5, 12, 7, BOX_BLANK_SINGLE,
                {"......", ".r_7..", ".___##", ".L_J##", "..####"}},
        BoxCase{"narrow_unfilled", 10, 5, 12, 7, BOX_SINGLE,
                {"......", ".r.7..", "....##", ".L.J##", "..####"}},
        // Width 1: the right corners overwrite the left ones.
        BoxCase{"single_width_1", 10, 5, 10, 8, BOX_SINGLE,
                {"...", ".7..", ".|##", ".|##", ".J##", "..##"}},
        // The second frame set: other glyphs for the single frame, the same
        // ones for the double frame.
        BoxCase{"second_set_single", 10, 5, 13, 8, BOX_SINGLE,
                {".......", ".affb..", ".e..e##", ".e..e##", ".cffd##", "..#####"}, 1},
        BoxCase{"second_set_double", 10, 5, 13, 8, BOX_BLANK_DOUBLE,
                {".......", ".R==T..", ".I__I##", ".I__I##", ".l==j##", "..#####"}, 1},
        // A selector other than 0 and 1 shows the first set.
        BoxCase{"other_set_is_the_first", 10, 5, 13, 8, BOX_SINGLE,
                {".......", ".r--7..", ".|..|##", ".|..|##", ".L--J##", "..#####"}, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ bios_scroll ----

struct ScrollCase {
    int16_t x1, y1, x2, y2;
    // SCROLL_UP asks for BIOS function 06h; another value, such as 2, gives 07h, a scroll down.
    uint8_t bg, up;
    uint16_t ax, bx, cx, dx;
};

class BiosScroll : public FramesAndScrolls, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(BiosScroll, Registers) {
    const ScrollCase& c = GetParam();
    bios_scroll(c.x1, c.y1, c.x2, c.y2, c.bg, c.up);
    ASSERT_EQ(tp::bios_calls.size(), 1u);
    const tp::BiosCall& call = tp::bios_calls[0];
    EXPECT_EQ(call.interrupt, 0x10);
    EXPECT_EQ(call.in.ax, c.ax);
    // Functions 06h and 07h take the attribute of the freed line from BH and do not use BL, so
    // only the high half is compared. It is the plain form with foreground 15: background 17h
    // gives 7Fh.
    EXPECT_EQ(reg_hi(call.in.bx), reg_hi(c.bx));
    // The BIOS counts rows and columns from 0, with the row in the high byte: column 1, row 2
    // becomes 0100h and column 80, row 23 becomes 164Fh.
    EXPECT_EQ(call.in.cx, c.cx);
    EXPECT_EQ(call.in.dx, c.dx);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, BiosScroll,
    ::testing::Values(ScrollCase{1, 2, 80, 23, 3, SCROLL_UP, 0x0601, 0x3F00, 0x0100, 0x164F},
                      ScrollCase{1, 2, 80, 23, 3, SCROLL_DOWN, 0x0701, 0x3F00, 0x0100, 0x164F},
                      ScrollCase{1, 2, 80, 23, 3, 2, 0x0701, 0x3F00, 0x0100, 0x164F},
                      ScrollCase{5, 10, 20, 12, 15, SCROLL_UP, 0x0601, 0xFF00, 0x0904, 0x0B13},
                      ScrollCase{1, 1, 80, 25, 0x17, SCROLL_UP, 0x0601, 0x7F00, 0x0000, 0x184F}));

// ------------------------------------------------------------ shift_cells ----

// Row y of the test picture: column x holds character 'A' + (x + y) % 26
// with attribute x, so moves of whole cells show.
void paint_rows() {
    for (int y = 1; y <= 25; y++)
        for (int x = 1; x <= 80; x++) {
            // The attribute tells which column a cell came from, and neighbours in a row have
            // different letters, so a moved cell differs from the one it replaces and shows up in
            // changes().
            tp::screen()[((y - 1) * 80 + x - 1) * 2] = uint8_t('A' + (x + y) % 26);
            tp::screen()[((y - 1) * 80 + x - 1) * 2 + 1] = uint8_t(x);
        }
}

struct ShiftCase {
    const char* name;
    int16_t x1, y1, x2, y2;
    uint8_t fg, bg, left;
    int rows_done;  // from y1 on
    int blank_attr;
};

class ShiftCells : public FramesAndScrolls, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftCells, MovesWholeCellsOneColumn) {
    const ShiftCase& c = GetParam();
    paint_rows();
    before = snapshot();
    shift_cells(c.x1, c.y1, c.x2, c.y2, c.fg, c.bg, c.left);
    Cells want;
    // Loops over rows_done and not from y1 to y2, because a window whose y2 is above y1 still has
    // its first row shifted.
    for (int y = c.y1; y < c.y1 + c.rows_done; y++) {
        for (int x = c.x1; x <= c.x2; x++) {
            // Column that the cell is copied from. In window_left cell (10, 4) gets column 11:
            // letter 'A' + 15 = 'P' with attribute 11.
            int from = c.left == SHIFT_LEFT ? x + 1 : x - 1;
            // The column with no neighbour inside the window is blanked: x2 for a left shift, x1
            // for a right one. Nothing is pulled in from outside the window.
            bool freed = c.left == SHIFT_LEFT ? x == c.x2 : x == c.x1;
            if (freed)
                want[{x, y}] = {0x20, c.blank_attr};
            else
                want[{x, y}] = {'A' + (from + y) % 26, from};
        }
    }
    EXPECT_EQ(changes(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Shifts, ShiftCells,
    ::testing::Values(ShiftCase{"row_1_left", 1, 1, 80, 1, 15, 3, SHIFT_LEFT, 1, 0x3F},
                      ShiftCase{"row_1_right", 1, 1, 80, 1, 15, 3, SHIFT_RIGHT, 1, 0x3F},
                      ShiftCase{"window_left", 10, 4, 20, 7, 15, 1, SHIFT_LEFT, 4, 0x1F},
                      ShiftCase{"flag_2_is_right", 10, 4, 20, 7, 15, 1, 2, 4, 0x1F},
                      ShiftCase{"y2_above_y1_does_y1", 10, 8, 20, 3, 15, 1, SHIFT_LEFT, 1, 0x1F},
                      ShiftCase{"two_columns", 40, 25, 41, 25, 14, 2, SHIFT_RIGHT, 1, 0x2E},
                      // The blank uses the plain attribute: no bright bit added.
                      ShiftCase{"plain_blank", 5, 2, 9, 2, 15, 0x17, SHIFT_LEFT, 1, 0x7F}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ scroll_area ----

TEST_F(FramesAndScrolls, ScrollAreaDirections) {
    const struct {
        uint8_t direction;
        int bios_ah;      // -1 when no BIOS call
        int freed_x;      // column blanked by a shift, 0 when none
    } cases[] = {{AREA_UP, 0x06, 0}, {AREA_DOWN, 0x07, 0}, {AREA_LEFT, -1, 20}, {AREA_RIGHT, -1, 10},
                 {0, -1, 0},   {5, -1, 0},   {0xFF, -1, 0}};
    for (auto c : cases) {
        paint_rows();
        before = snapshot();
        tp::bios_calls.clear();
        // Up and down go through the BIOS, left and right move the cells in screen memory, and the
        // other directions tried here do neither.
        scroll_area(10, 4, 20, 6, 1, c.direction);
        std::string what = "direction " + std::to_string(c.direction);
        if (c.bios_ah >= 0) {
            ASSERT_EQ(tp::bios_calls.size(), 1u) << what;
            EXPECT_EQ(tp::bios_calls[0].in.ax, reg_pair(uint8_t(c.bios_ah), 1)) << what;
            // scroll_area is given only a background; the freed line gets foreground 15, so
            // background 1 makes 1Fh.
            EXPECT_EQ(tp::bios_calls[0].in.bx, 0x1F00) << what;
            EXPECT_EQ(tp::bios_calls[0].in.cx, 0x0309) << what;
            EXPECT_EQ(tp::bios_calls[0].in.dx, 0x0513) << what;
        } else {
            EXPECT_TRUE(tp::bios_calls.empty()) << what;
        }
        if (c.freed_x) {
            for (int y = 4; y <= 6; y++) {
                EXPECT_EQ(tp::cell_char(c.freed_x, y), 0x20) << what;
                EXPECT_EQ(tp::cell_attr(c.freed_x, y), 0x1F) << what;
            }
            // Three rows of eleven columns, 10 to 20: the ten moved cells of a row and its blank
            // all differ from what paint_rows put there.
            EXPECT_EQ(changes().size(), 33u) << what;
        } else if (c.bios_ah < 0) {
            EXPECT_TRUE(changes().empty()) << what;
        }
    }
}

// --------------------------------------------------------------- widgets ----

// The shadow spans the text: a half block after its last character, upper
// halves under all but its first. Every byte counts as one character.
TEST_F(FramesAndScrolls, ButtonShadowFollowsTheTextWidth) {
    // The third text holds only bytes above 7Fh, which are negative where char is signed; its
    // width must still be 3.
    const struct {
        const char* text;
        int width;
    } cases[] = {{"OKAY", 4}, {"X", 1}, {"\xB3\xDA\xFF", 3}};
    for (auto c : cases) {
        tp::scribble_screen(OLD, 0x5A);
        before = snapshot();
        draw_button(10, 5, 0, 7, 1, c.text);
        Cells want;
        add_text(want, 10, 5, c.text, 0x70);
        // For OKAY the text fills columns 10 to 13, the lower half block stands at 14 and the
        // upper halves run from 11 to 14 in row 6. Attribute 10h draws the half in black on
        // background 1.
        want[{10 + c.width, 5}] = {0xDC, 0x10};
        for (int x = 11; x <= 10 + c.width; x++) want[{x, 6}] = {0xDF, 0x10};
        EXPECT_EQ(changes(), want) << "text \"" << c.text << "\"";
    }
}

// The field runs from column x - 1 to x + length + 3 on rows y and y + 1.
TEST_F(FramesAndScrolls, LabelOnTwoRowField) {
    const struct {
        uint8_t x, y, field_bg;
        const char* text;
        // Text length plus 5, the width from x - 1 to x + length + 3. An empty text still gets its
        // five cells, and x = 2 puts the start of the field at column 1.
        int field_cells;
    } cases[] = {{10, 5, 1, "NAME", 9}, {2, 1, 4, "", 5}};
    for (auto c : cases) {
        tp::scribble_screen(OLD, 0x5A);
        before = snapshot();
        draw_label(c.x, c.y, 0, 7, c.field_bg, c.text);
        Cells want;
        add_run(want, c.x - 1, c.y, c.field_cells, 0x20, c.field_bg * 16);
        add_run(want, c.x - 1, c.y + 1, c.field_cells, 0x20, c.field_bg * 16);
        add_text(want, c.x + 1, c.y, c.text, 0x70);
        EXPECT_EQ(changes(), want) << "text \"" << c.text << "\"";
    }
}

// ------------------------------------------------- outside the limits ----

// Calls past the edges of screen memory store only the cells that lie in it.
TEST_F(FramesAndScrolls, NothingIsWrittenOutsideScreenMemory) {
    // One line case ends at 32767, the largest int16_t, where a 16-bit counter compared with <=
    // could never pass the end; the call must still return.
    const struct {
        const char* what;
        // Held as a function so that the loop can scribble the screen and take `before` ahead of
        // each call.
        std::function<void()> call;
        // Counts cells whose content differs, not cells stored. In the shift case the cells of row
        // 25 get a neighbour with the same content, so only the blank at column 80 counts. The
        // button case keeps six letters, columns 75 to 80; its shadow falls outside.
        size_t cells_changed;
    } cases[] = {
        {"text below the screen", [] { put_text(1, 26, 0, 7, "abc"); }, 0},
        {"text starting before it", [] { put_text(-1, 1, 0, 7, "abc"); }, 1},
        {"hot text starting before it", [] { put_hot_text(0, 1, 0, 7, "~ab"); }, 1},
        {"backgrounds below", [] { set_cell_backgrounds(1, 5, 26, 2); }, 0},
        {"foregrounds from before", [] { set_cell_foregrounds(-3, 5, 1, 2); }, 1},
        {"line at the top of the range", [] { draw_line(32760, 32767, 1, LINE_ACROSS, 0, 7, LINE_BLANK); }, 0},
        {"line at the bottom of the range",
         [] { draw_line(-32768, -32760, 1, LINE_DOWN, 0, 7, LINE_BLANK); }, 0},
        // Rows 24 and 25 linearly: 70..80 and 1..10 of row 25, then 70..80.
        {"box over the bottom edge", [] { draw_box(70, 24, 90, 30, 0, 7, BOX_BLANK, NO_SHADOW); }, 32},
        {"shift over the bottom edge", [] { shift_cells(1, 25, 80, 27, 15, 1, SHIFT_LEFT); }, 1},
        {"shade far off", [] { shade_cell(-100, -100); }, 0},
        {"button at the last cells", [] { draw_button(75, 25, 0, 7, 1, "ABCDEFGH"); }, 6},
    };
    for (const auto& c : cases) {
        tp::scribble_screen(OLD, 0x5A);
        before = snapshot();
        c.call();
        EXPECT_EQ(changes().size(), c.cells_changed) << c.what;
    }
}

}  // namespace
