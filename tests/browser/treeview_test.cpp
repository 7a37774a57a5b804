// The tree window: connectors, markers, vertical lines, the 15-level shifts,
// the bar, and the open-levels list.
#include <gtest/gtest.h>

#include <map>

#include "tree_fixture.h"

using bt::Tree;

namespace {

// A row picture from (column, text) pieces on blanks.
std::string row(std::initializer_list<std::pair<int, std::string>> pieces) {
    // Columns count from 1, as on the screen: a piece at 6 begins at r[5]. Trailing blanks are cut
    // as picture() cuts them, so the two compare equal.
    std::string r(80, ' ');
    for (const auto& p : pieces) r.replace(p.first - 1, p.second.size(), p.second);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

std::vector<std::string> rows_then_blank(std::vector<std::string> rows) {
    // Rows 2..23 make 22; the added empty strings equal the picture of a blank row.
    rows.resize(22);
    return rows;
}

// Drawn from the root, entry i lands on row i + 2: ARCADE on row 5, OLD on row 7, TOOLS on row 8.
// The tests below rely on these rows.
const Tree kGames = {{0, "\\"},    {1, "DOS"},   {1, "GAMES"}, {2, "ARCADE"},
                     {2, "CHESS"}, {3, "OLD"},   {1, "TOOLS"}};

// Root, a chain E1..E14 of levels 1..14, then under E14: A, B (with C at 16),
// D; then F at level 14 with its only child G.
Tree deep_tree() {
    // Positions used by the tests: root 0, E1..E14 at 1..14, A 15, B 16, C 17, D 18, F 19, G 20.
    Tree t = {{0, "\\"}};
    for (int l = 1; l <= 14; l++) t.push_back({l, "E" + std::to_string(l)});
    Tree rest = {{15, "A"}, {15, "B"}, {16, "C"}, {15, "D"}, {14, "F"}, {15, "G"}};
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

class TreeView : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs once per test, not once per case; tests that loop over cases call both functions
        // again so that no list, offset or previous row level carries over.
        fresh_program();
        detect_video();
    }
    // Draws in full mode with the entry at top on row 2. The tree must exist and level_offset be
    // set beforehand. The window is cleared first because drawing does not blank the cells it
    // leaves out.
    void draw_from(long top) {
        top_node = bt::node_at(top);
        cur_node = top_node;
        clear_tree_window();
        draw_tree_window(top_node, 0);
    }
};

struct WindowCase {
    const char* what;
    Tree tree;
    uint16_t offset;
    long top;
    int prev_level;  // prev_row_level before the drawing
    std::vector<std::string> rows;  // rows 2.. as pictures; the rest blank
};

Tree level_sixteen_tree() {
    Tree t = {{0, "\\"}};
    for (int l = 1; l <= 17; l++) t.push_back({l, "E" + std::to_string(l)});
    // A second level-1 entry at the end means E1 is not the last of its level, so the line in
    // column 6 runs down through all the deeper rows.
    t.push_back({1, "LAST"});
    return t;
}

std::vector<WindowCase> window_cases() {
    std::vector<WindowCase> cases;
    cases.push_back({"connectors and lines at offset 0", kGames, 0, 0, 0,
                     {row({{6, "\\"}}), row({{6, "+---DOS"}}), row({{6, "+---GAMES"}}),
                      row({{6, "|   +---ARCADE"}}), row({{6, "|   `---CHESS"}}),
                      row({{6, "|       `---OLD"}}), row({{6, "`---TOOLS"}})}});
    {
        std::vector<std::string> rows = {row({{6, "\\"}})};
        // The connector of level l stands in column 4 * l + 2 and the name four further on: level
        // 1 has them at 6 and 10, level 15 at 62 and 66. From level 2 on, the line of level 1 is
        // drawn as well.
        for (int l = 1; l <= 15; l++) {
            std::string conn = "`---E" + std::to_string(l);
            if (l == 1) conn = "+---E1";
            rows.push_back(l == 1 ? row({{6, conn}}) : row({{6, "|"}, {4 * l + 2, conn}}));
        }
        rows.push_back(row({{6, "|"}, {66, "`--->"}}));  // level 16: marker, no name
        rows.push_back(row({{6, "|"}}));                 // level 17: lines only
        rows.push_back(row({{6, "`---LAST"}}));
        cases.push_back({"level 16 shows the right marker", level_sixteen_tree(), 0, 0, 0, rows});
    }
    {
        std::vector<std::string> rows(15, "");  // root and E1..E14: below the span
        // At offset 15, level 15 moves to the left edge. A follows E14, which is left of the span,
        // so it gets the left marker; its T shows that more entries of its level follow.
        rows.push_back(row({{1, "<T---A"}}));
        rows.push_back(row({{2, "+---B"}}));
        rows.push_back(row({{2, "|   `---C"}}));
        rows.push_back(row({{2, "`---D"}}));
        rows.push_back("");  // F, level 14
        // The marker comes back because F, the row before, is left of the span. G is an only
        // child, hence '-' where A has 'T'.
        rows.push_back(row({{1, "<----G"}}));
        cases.push_back({"offset 15: entering from the left", deep_tree(), 15, 0, 0, rows});
    }
    // Row 2 of a new drawing: its connector depends on the entry processed
    // last before the drawing, not on the entry above the window.
    cases.push_back({"row 2 after a row left of the span", deep_tree(), 15, 15, 14,
                     {row({{1, "<T---A"}}), row({{2, "+---B"}}), row({{2, "|   `---C"}}),
                      row({{2, "`---D"}}), "", row({{1, "<----G"}})}});
    // The same window as in the case before, but a previous level of 20 is not left of offset 15,
    // so A starts with a plain '+' in place of "<T". G keeps its marker, as F still precedes it.
    cases.push_back({"row 2 after a row inside the span", deep_tree(), 15, 15, 20,
                     {row({{2, "+---A"}}), row({{2, "+---B"}}), row({{2, "|   `---C"}}),
                      row({{2, "`---D"}}), "", row({{1, "<----G"}})}});
    return cases;
}

TEST_F(TreeView, WindowPictures) {
    for (const WindowCase& c : window_cases()) {
        SCOPED_TRACE(c.what);
        fresh_program();
        detect_video();
        bt::make_tree(c.tree);
        // Both values go in after the fresh start and before the drawing, which reads the offset
        // and overwrites prev_row_level.
        level_offset = c.offset;
        prev_row_level = c.prev_level;
        draw_from(c.top);
        EXPECT_EQ(bt::window_picture(), rows_then_blank(c.rows));
    }
}

TEST_F(TreeView, PrevRowLevelIsTheLastEntryDrawnInFullMode) {
    bt::make_tree(deep_tree());
    level_offset = 15;
    draw_from(0);
    EXPECT_EQ(prev_row_level, 15);  // G, the bottom row
    // The 15 left by G carries over into this drawing, so B gets a connector without the left
    // marker.
    draw_from(16);                  // B on row 2, drawn after G
    EXPECT_EQ(bt::picture(2), row({{2, "+---B"}}));
}

TEST_F(TreeView, CellsCarryTheWindowColours) {
    bt::make_tree(kGames);
    win_fg = 14;  // names in win_fg, everything else in 15
    draw_from(0);
    for (int x = 1; x <= 80; x++) {
        // ARCADE has level 2, so its name starts at 4 * 2 + 6 = 14 and fills six cells. The high
        // four bits of the attribute are the background, 3; the low four are win_fg, 14, or 15
        // elsewhere.
        uint8_t want = (x >= 14 && x <= 19) ? 0x3E : 0x3F;  // ARCADE from column 14
        EXPECT_EQ(tp::cell_attr(x, 5), want) << "column " << x;
    }
    EXPECT_EQ(tp::cell_char(10, 5), 0xC3);
    EXPECT_EQ(tp::cell_char(6, 5), 0xB3);
}

TEST_F(TreeView, RowsBelowTheLastEntryKeepTheirContent) {
    bt::make_tree(kGames);
    tp::scribble_screen();
    auto before = bt::screen_image();
    // Set by hand instead of through draw_from, which would clear the window and wipe the filler.
    cur_node = tree_head;
    draw_tree_window(tree_head, 0);
    // Seven entries fill rows 2..8; the other rows must stay byte for byte the same.
    EXPECT_EQ(bt::rows_changed(before), (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    // Full mode does not blank the row: cells it does not draw keep theirs.
    EXPECT_EQ(tp::cell_char(1, 2), 0xFA);
    EXPECT_EQ(tp::cell_char(80, 3), 0xFA);
}

TEST_F(TreeView, LocateSetsTheRowOnlyWhenTheEntryIsDrawn) {
    bt::make_levels(std::vector<int>(40, 1));  // root and 39 entries
    struct Case { long top, cur; int row_before, row_after; };
    // The window holds 22 entries. From top 10 the last is 31, on row 2 + 21 = 23; 32 lies just
    // below and 3 above, so cur_row stays at 9 for both.
    for (const Case& c : {Case{0, 5, 9, 7}, Case{10, 31, 20, 23}, Case{10, 32, 9, 9},
                          Case{10, 3, 9, 9}}) {
        cur_node = bt::node_at(c.cur);
        cur_row = (int16_t)c.row_before;
        draw_tree_window(bt::node_at(c.top), 1);
        EXPECT_EQ(cur_row, c.row_after) << "top " << c.top << " cur " << c.cur;
    }
}

TEST_F(TreeView, OpenLevelsList) {
    auto levels = [] {
        std::vector<int> v;
        for (LevelMark* m = open_levels; m; m = m->next) v.push_back(m->level);
        return v;
    };
    // Level 0 never gets a mark.
    open_level_add(0);
    EXPECT_EQ(levels(), std::vector<int>{});
    open_level_add(3);
    open_level_add(5);
    // A level already in the list is neither added again nor moved; new levels go to the front.
    open_level_add(3);
    EXPECT_EQ(levels(), (std::vector<int>{5, 3}));
    open_level_add(7);
    // Dropping a level that is not in the list changes nothing.
    open_level_drop(4);
    EXPECT_EQ(levels(), (std::vector<int>{7, 5, 3}));
    open_level_drop(5);  // from the middle
    EXPECT_EQ(levels(), (std::vector<int>{7, 3}));
    // Three marks were allocated and one dropped, so the dropped one has been freed.
    EXPECT_EQ(tp::heap_blocks, 2);
    open_levels_free();
    EXPECT_EQ(open_levels, nullptr);
    EXPECT_EQ(tp::heap_blocks, 0);
}

TEST_F(TreeView, NoMemoryForALevelLosesOnlyItsLine) {
    bt::make_tree(kGames);
    // Set after make_tree, since the list itself needs memory; from here on allocations fail.
    tp::heap_fail_after = 0;
    draw_from(0);
    EXPECT_EQ(bt::picture(5), row({{10, "+---ARCADE"}}));  // no line of level 1
    EXPECT_EQ(bt::picture(8), row({{6, "`---TOOLS"}}));
}

// result is 1 when the level already fits and nothing is drawn, 0 when the offset moved and the
// window was drawn anew.
struct FitCase {
    uint16_t offset;
    int level;
    uint16_t new_offset;
    int result;
};

TEST_F(TreeView, FitLevelOffsetShiftsBy15) {
    // A level fits from the offset to offset + 15; otherwise the offset moves by 15 until it does.
    // Level 31 from offset 0 passes 15, which shows 15..30, and stops at 30; level 14 from offset
    // 30 goes down to 0. For 65535 the offset is 65520, whose span ends exactly at the largest
    // 16-bit value.
    const FitCase cases[] = {{0, 31, 30, 0},  {30, 14, 0, 0},    {15, 15, 15, 1}, {15, 30, 15, 1},
                             {0, 16, 15, 0},  {15, 14, 0, 0},    {0, 15, 0, 1},   {0, 0, 0, 1},
                             {0, 65535, 65520, 0}, {65520, 0, 0, 0}};
    for (const FitCase& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " level " + std::to_string(c.level));
        fresh_program();
        detect_video();
        bt::make_tree({{0, "\\"}, {c.level, "DEEP"}});
        level_offset = c.offset;
        top_node = tree_head;
        cur_node = c.level == 0 ? tree_head : tree_head->next;
        cur_row = c.level == 0 ? 2 : 3;
        tp::scribble_screen();
        auto before = bt::screen_image();
        EXPECT_EQ(fit_level_offset(), c.result);
        EXPECT_EQ(level_offset, c.new_offset);
        EXPECT_EQ(cur_row, c.level == 0 ? 2 : 3);
        if (c.result == 1) {
            EXPECT_TRUE(bt::rows_changed(before).empty());
        } else {
            // The filler differs from both blanks and tree text, so a full redraw shows up as a
            // change on each of rows 2..23.
            std::vector<int> window;
            for (int y = 2; y <= 23; y++) window.push_back(y);
            EXPECT_EQ(bt::rows_changed(before), window);
            // Levels from the left edge of the span. The name is in column 4 * d + 6, index 4 * d
            // + 5 in the string: level 31 at offset 30 gives d = 1 and index 9.
            int d = (c.level == 0 ? 0 : c.level) - c.new_offset;
            EXPECT_EQ(bt::picture(cur_row).substr(4 * d + 5), c.level == 0 ? "\\" : "DEEP");
        }
    }
}

struct BarCase {
    const char* what;
    int level;
    uint16_t offset;
    int name_col;
};

TEST_F(TreeView, BarThenNormalRestoresThe13Cells) {
    // name_col is 4 * (level - offset) + 6. At the right edge that is 66, so the 13 cells end at
    // column 78, still inside the row.
    const BarCase cases[] = {{"root", 0, 0, 6},
                             {"level 1", 1, 0, 10},
                             {"level 15 at offset 0", 15, 0, 66},
                             {"level 15 at offset 15", 15, 15, 6},
                             {"level 30 at offset 15", 30, 15, 66}};
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_program();
        detect_video();
        bt::make_tree({{0, "\\"}, {c.level, "ABCDEFGH.XYZ"}, {c.level, "X"}});
        TreeNode* node = c.level == 0 ? tree_head : tree_head->next;
        level_offset = c.offset;
        draw_from(0);
        int y = c.level == 0 ? 2 : 3;
        auto before = bt::screen_image();
        draw_tree_row((int16_t)y, node, ROW_BAR);
        std::map<int, std::pair<int, int>> changed;
        // Collects the cells that differ from the image, in which a cell is its character followed
        // by its attribute. Cells outside the bar must not be among them.
        for (int x = 1; x <= 80; x++)
            if (tp::cell_char(x, y) != before[((y - 1) * 80 + x - 1) * 2] ||
                tp::cell_attr(x, y) != before[((y - 1) * 80 + x - 1) * 2 + 1])
                changed[x] = {tp::cell_char(x, y), tp::cell_attr(x, y)};
        EXPECT_EQ(bt::rows_changed(before), std::vector<int>{y});
        std::string name = tree_name(node);
        for (int x = c.name_col; x < c.name_col + 13; x++) {
            // The bar is 13 cells wide whatever the name's length: the 12-character name leaves
            // one blank, the root's name twelve.
            size_t i = (size_t)(x - c.name_col);
            EXPECT_EQ(tp::cell_char(x, y), i < name.size() ? (uint8_t)name[i] : ' ') << x;
            EXPECT_EQ(tp::cell_attr(x, y), 0xE0) << x;
        }
        for (const auto& cell : changed)
            EXPECT_TRUE(cell.first >= c.name_col && cell.first < c.name_col + 13) << cell.first;
        draw_tree_row((int16_t)y, node, ROW_NORMAL);
        EXPECT_TRUE(bt::rows_changed(before).empty());
    }
}

struct OutsideCase {
    int level;
    uint16_t offset;
};

// Entries whose level lies outside the levels shown: the bar and its removal
// stay on their own row and inside the screen.
TEST_F(TreeView, BarOutsideTheSpanStaysInItsRow) {
    // By the column rule, level 17 at offset 0 would put its name in columns 74..86, running into
    // the next row, and level 0 at offset 15 would start at -54. The values near 65535 test the
    // same arithmetic at the 16-bit limit.
    const OutsideCase cases[] = {{0, 15}, {14, 15}, {31, 15}, {17, 0}, {20, 0}, {65535, 0},
                                 {0, 65520}, {65535, 65520}, {65535, 65505}};
    for (const OutsideCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " offset " + std::to_string(c.offset));
        fresh_program();
        detect_video();
        bt::make_tree({{0, "\\"}, {c.level, "ABCDEFGH.XYZ"}});
        TreeNode* node = c.level == 0 ? tree_head : tree_head->next;
        level_offset = c.offset;
        draw_from(0);
        for (uint8_t mode : {ROW_BAR, ROW_NORMAL}) {
            // The first, a middle and the last row of the window. Drawing nothing is accepted, as
            // is a change confined to row y.
            for (int y : {2, 12, 23}) {
                tp::scribble_screen();
                auto before = bt::screen_image();
                draw_tree_row((int16_t)y, node, mode);
                std::vector<int> changed = bt::rows_changed(before);
                EXPECT_TRUE(changed.empty() || changed == std::vector<int>{y})
                    << "mode " << (int)mode << " row " << y;
            }
        }
    }
}

TEST_F(TreeView, ClearTreeWindowBlanksRows2To23Only) {
    tp::scribble_screen();
    // Differs from the 3 used by the other tests, so the attribute 0x1F shows that clearing takes
    // the background from win_bg, with 15 as foreground. Rows 1, 24 and 25 must keep the filler's
    // character and attribute.
    win_bg = 1;
    clear_tree_window();
    for (int y = 1; y <= 25; y++)
        for (int x = 1; x <= 80; x++) {
            bool inside = y >= 2 && y <= 23;
            EXPECT_EQ(tp::cell_char(x, y), inside ? 0x20 : 0xFA);
            EXPECT_EQ(tp::cell_attr(x, y), inside ? 0x1F : 0x5A);
        }
}

}  // namespace
