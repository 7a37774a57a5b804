// Moving the highlight: every key action with its guard, the one-line
// scrolls, the redraws, pages of 23 and the level shifts.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace {

// Root and n entries of level 1.
std::vector<int> flat(int n) {
    // Entry indices run from 0 (the root) to n, so flat(40) ends at index 40 and a case that lands
    // there is on the last entry.
    std::vector<int> v = {0};
    v.insert(v.end(), n, 1);
    return v;
}

// Root; F1..F8 (1); A (1, index 9) with a1..a4 (2); B (1, index 14); C (1,
// index 15) with c1..c30 (2, indices 16..45); D (1, index 46).
std::vector<int> families() {
    std::vector<int> v = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1};
    v.insert(v.end(), 30, 2);
    v.push_back(1);
    return v;
}

// Root and a chain of levels 1..20.
std::vector<int> chain(int depth) {
    // Index and level are the same number here, so moving from entry 15 to entry 16 is also the
    // step from level 15 to level 16.
    std::vector<int> v;
    for (int l = 0; l <= depth; l++) v.push_back(l);
    return v;
}

// How much of the screen a move may touch. NOTHING demands an unchanged screen and BAR_ONLY
// confines changes to the old and new bar rows. FULL makes the test plant stale cells that the
// redraw has to replace. SCROLLED is told apart by the scroll counts in its case.
enum Redraw { NOTHING, BAR_ONLY, SCROLLED, FULL };

// One move: the window's first entry and the highlighted entry as indices before and after. The
// window has 22 rows starting at screen row 2, so row_after is always 2 + cur_after - top_after,
// as in 2 + 46 - 25 = 23. The trailing fields default to no scrolls and no shift; offset_after
// comes before offset_before in the initialisers.
struct MoveCase {
    const char* what;
    std::vector<int> levels;
    long top, cur;
    void (*action)();
    long top_after, cur_after;
    int row_after;
    Redraw redraw;
    int scrolls_up = 0, scrolls_down = 0;
    uint16_t offset_after = 0;
    uint16_t offset_before = 0;
};

// Guards are covered from both sides: inside the window, exactly at its edge, beyond it, and at
// either end of the tree. In families(), Down from a4 (13) lands on c1 (16), since the next entry
// of the same level counts even under another parent. From c30 (45), with no later level-2 entry,
// Down moves one entry on, to D (46). A page at the window's edge moves 23 entries, 21 to 44, or
// fewer when the tree ends first, 35 to 40.
std::vector<MoveCase> move_cases() {
    return {
        {"Space at row 23 scrolls up", flat(40), 0, 21, go_next_entry, 1, 22, 23, SCROLLED, 1, 0},
        {"Space inside the window", flat(40), 0, 3, go_next_entry, 0, 4, 6, BAR_ONLY},
        {"Space at row 22 reaches row 23", flat(40), 0, 20, go_next_entry, 0, 21, 23, BAR_ONLY},
        {"Up at row 3 reaches row 2", flat(40), 10, 11, go_prev_same_level, 10, 10, 2, BAR_ONLY},
        {"Up at row 2 scrolls down", flat(40), 10, 10, go_prev_same_level, 9, 9, 2, SCROLLED, 0, 1},
        {"Up inside the window", flat(40), 10, 12, go_prev_same_level, 10, 11, 3, BAR_ONLY},
        {"Down 5 on from row 10", families(), 1, 9, go_next_same_level, 1, 14, 15, BAR_ONLY},
        {"Down beyond row 23", families(), 1, 15, go_next_same_level, 25, 46, 23, FULL},
        {"Down into the next subtree", families(), 1, 13, go_next_same_level, 1, 16, 17, BAR_ONLY},
        {"Down without a later sibling", families(), 30, 45, go_next_same_level, 30, 46, 18,
         BAR_ONLY},
        {"Down without a later sibling at row 23", families(), 24, 45, go_next_same_level, 25,
         46, 23, SCROLLED, 1, 0},
        {"Up to the previous sibling directly above", families(), 1, 15, go_prev_same_level, 1,
         14, 15, BAR_ONLY},
        {"Up to the previous sibling over a subtree", families(), 30, 46, go_prev_same_level, 15,
         15, 2, FULL},
        {"Up without an earlier sibling", families(), 1, 10, go_prev_same_level, 1, 9, 10,
         BAR_ONLY},
        {"Left to a parent on screen", families(), 1, 12, go_parent, 1, 9, 10, BAR_ONLY},
        {"Left to a parent above the window", families(), 30, 45, go_parent, 15, 15, 2, FULL},
        {"Left on a level-1 entry goes to the root", families(), 0, 14, go_parent, 0, 0, 2,
         BAR_ONLY},
        {"Left on the root", flat(5), 0, 0, go_parent, 0, 0, 2, NOTHING},
        {"Up on the root", flat(5), 0, 0, go_prev_same_level, 0, 0, 2, NOTHING},
        {"PgUp on the root", flat(5), 0, 0, page_up, 0, 0, 2, NOTHING},
        {"Space on the last entry", flat(5), 0, 5, go_next_entry, 0, 5, 7, NOTHING},
        {"Down on the last entry", flat(5), 0, 5, go_next_same_level, 0, 5, 7, NOTHING},
        {"PgDn on the last entry", flat(5), 0, 5, page_down, 0, 5, 7, NOTHING},
        {"PgDn from row 5 with 3 entries after", flat(40), 34, 37, page_down, 34, 40, 8,
         BAR_ONLY},
        {"PgDn inside a full window", flat(100), 0, 3, page_down, 0, 21, 23, BAR_ONLY},
        {"PgDn at row 23 with 5 entries after", flat(40), 14, 35, page_down, 19, 40, 23, FULL},
        {"PgDn at row 23 moves 23 entries", flat(100), 0, 21, page_down, 23, 44, 23, FULL},
        {"PgUp at row 2 with top 10 after the head", flat(40), 10, 10, page_up, 0, 0, 2, FULL},
        {"PgUp at row 2 moves 23 entries", flat(100), 50, 50, page_up, 27, 27, 2, FULL},
        {"PgUp inside the window", flat(40), 5, 12, page_up, 5, 5, 2, BAR_ONLY},
        {"Space onto level 16 shifts by 15", chain(20), 0, 15, go_next_entry, 0, 16, 18, FULL,
         0, 0, 15},
        {"Left back to level 15 keeps the shift", chain(20), 0, 16, go_parent, 0, 15, 17,
         BAR_ONLY, 0, 0, 15, 15},
    };
}

// The window as a clean drawing from top with the bar on cur would show it.
std::vector<uint8_t> reference_window(TreeNode* top, TreeNode* cur, int row, int prev_level) {
    // Drawing the reference overwrites the live screen and prev_row_level, so both are saved here
    // and put back before returning. The caller passes the level from before the action, so that
    // the reference drawing starts from the same state as the move did.
    auto saved = bt::screen_image();
    int32_t saved_prev = prev_row_level;
    prev_row_level = prev_level;
    clear_tree_window();
    draw_tree_window(top, 0);
    draw_tree_row((int16_t)row, cur, ROW_BAR);
    // A row takes 160 bytes, 80 cells of character and attribute, so this range is rows 2 to 23
    // without the title line, status line or key bar.
    std::vector<uint8_t> window(tp::screen() + 160, tp::screen() + 23 * 160);
    std::copy(saved.begin(), saved.end(), tp::screen());
    prev_row_level = saved_prev;
    return window;
}

TEST(CursorMoves, KeyActions) {
    for (const MoveCase& c : move_cases()) {
        SCOPED_TRACE(c.what);
        fresh_program();
        bt::make_levels(c.levels);
        // Set before show_tree, so that the starting position is set up with the case's shift
        // already in force.
        level_offset = c.offset_before;
        bt::show_tree(c.top, c.cur);
        int old_row = cur_row;
        int prev_level = prev_row_level;
        // Plants a stray character in column 80 of each window row. A move that should redraw
        // everything but leaves a row alone keeps it and fails the comparison with the reference
        // window. This comes before the snapshot, so the planted cells do not count as changes.
        if (c.redraw == FULL)
            for (int y = 2; y <= 23; y++) tp::screen()[(y - 1) * 160 + 158] = 0xFA;
        auto before = bt::screen_image();
        // Drops the calls made during setup, so only the action's own scrolls are counted.
        tp::bios_calls.clear();
        // A nonzero value shows that the action itself clears the key, even when it has nowhere to
        // move.
        last_ascii = 'Q';

        c.action();

        EXPECT_EQ(last_ascii, 0);
        EXPECT_EQ(bt::index_of(top_node), c.top_after);
        EXPECT_EQ(bt::index_of(cur_node), c.cur_after);
        EXPECT_EQ(cur_row, c.row_after);
        EXPECT_EQ(level_offset, c.offset_after);
        auto ups = tp::video_calls(0x06), downs = tp::video_calls(0x07);
        EXPECT_EQ(ups.size(), (size_t)c.scrolls_up);
        EXPECT_EQ(downs.size(), (size_t)c.scrolls_down);
        for (auto* calls : {&ups, &downs})
            for (const tp::BiosCall& call : *calls) {
                EXPECT_EQ(reg_lo(call.in.ax), 1);        // one line
                EXPECT_EQ(call.in.bx >> 8, 0x3F);        // white on the window colour
                EXPECT_EQ(call.in.cx, 0x0100);           // row 2, column 1
                // The BIOS counts rows and columns from 0: 0x16 is 22, screen row 23, and 0x4F is
                // 79, column 80.
                EXPECT_EQ(call.in.dx, 0x164F);           // row 23, column 80
            }
        std::vector<int> changed = bt::rows_changed(before);
        if (c.redraw == NOTHING) {
            EXPECT_TRUE(changed.empty());
            continue;
        }
        if (c.redraw == BAR_ONLY) {
            for (int y : changed) EXPECT_TRUE(y == old_row || y == c.row_after) << "row " << y;
        }
        std::vector<uint8_t> window(tp::screen() + 160, tp::screen() + 23 * 160);
        // Compares characters and attributes, so a leftover bar, a wrong connecting line or a
        // badly filled scrolled row fails even if the indices are right.
        EXPECT_EQ(window, reference_window(top_node, cur_node, cur_row, prev_level));
    }
}

// walk_highlight spends its steps on the bar first and moves the window only with the rest. From
// top 0 and entry 5 (row 7), 16 of 20 steps reach row 23 and the other 4 bring top to 4. Backwards
// from row 12, 10 of 20 steps reach row 2 and the other 10 take top from 30 to 20.
TEST(CursorMoves, WalkRunsTheBarToTheEdgeFirst) {
    struct Case { long top, cur; int n; long top_after, cur_after; int row_after; };
    const Case cases[] = {{0, 5, 20, 4, 25, 23}, {0, 5, 10, 0, 15, 17}, {30, 40, -20, 20, 20, 2},
                          {30, 40, -5, 30, 35, 7}, {30, 30, -1, 29, 29, 2}, {0, 21, 1, 1, 22, 23}};
    for (const Case& c : cases) {
        fresh_program();
        bt::make_levels(flat(60));
        top_node = bt::node_at(c.top);
        cur_node = bt::node_at(c.cur);
        // The row has to agree with the two nodes; the state is set directly, as only the state is
        // checked here.
        cur_row = (int16_t)(2 + c.cur - c.top);
        walk_highlight(c.n);
        EXPECT_EQ(bt::index_of(top_node), c.top_after) << c.n;
        EXPECT_EQ(bt::index_of(cur_node), c.cur_after) << c.n;
        EXPECT_EQ(cur_row, c.row_after) << c.n;
    }
}

// Distances of more than 32767 entries are carried whole.
TEST(CursorMoves, FarSiblingsAndParents) {
    fresh_program();
    // Index 1 is a level-1 entry, 2 to 40001 are its children, and 40002 is the next level-1
    // entry. The sibling distance of 40001 would not fit a signed 16-bit integer.
    std::vector<int> levels = {0, 1};
    levels.insert(levels.end(), 40000, 2);
    levels.push_back(1);
    bt::make_levels(levels);
    const long b = 40002;
    EXPECT_EQ(rows_to_next_sibling(bt::node_at(1), 1), 40001);
    EXPECT_EQ(rows_to_prev_sibling(bt::node_at(b), 1), 40001);
    cur_node = bt::node_at(40001);
    EXPECT_EQ(rows_to_parent(), 40000);

    bt::show_tree(0, 1);
    go_next_same_level();
    EXPECT_EQ(bt::index_of(cur_node), b);
    // A far move down puts the target on row 23 with 21 entries above it; the move back up puts it
    // on row 2.
    EXPECT_EQ(bt::index_of(top_node), b - 21);
    EXPECT_EQ(cur_row, 23);
    go_prev_same_level();
    EXPECT_EQ(bt::index_of(cur_node), 1);
    EXPECT_EQ(bt::index_of(top_node), 1);
    EXPECT_EQ(cur_row, 2);

    // Starts with the last child on row 23, so its parent lies far above the window.
    bt::show_tree(40001 - 21, 40001);
    go_parent();
    EXPECT_EQ(bt::index_of(cur_node), 1);
    EXPECT_EQ(cur_row, 2);
}

TEST(CursorMoves, DistancesWithoutAnAnswer) {
    fresh_program();
    // A sibling search without a match gives -1, as from entry 3, which has no later level-2
    // entry. rows_to_parent gives 1 even on the head, so its result alone does not tell the root
    // from an entry directly below its parent.
    bt::make_levels({0, 1, 2, 2, 1, 3});
    EXPECT_EQ(rows_to_next_sibling(bt::node_at(2), 2), 1);
    EXPECT_EQ(rows_to_next_sibling(bt::node_at(3), 2), -1);
    EXPECT_EQ(rows_to_prev_sibling(bt::node_at(1), 1), -1);
    EXPECT_EQ(rows_to_prev_sibling(bt::node_at(4), 1), 3);
    cur_node = tree_head;
    EXPECT_EQ(rows_to_parent(), 1);
    cur_node = bt::node_at(5);  // level 3 after a level-1 entry: the jump's parent
    EXPECT_EQ(rows_to_parent(), 1);
    cur_node = bt::node_at(3);
    EXPECT_EQ(rows_to_parent(), 2);
}

}  // namespace
